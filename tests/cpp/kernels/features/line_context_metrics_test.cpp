#include "kernels/features/line_context_metrics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appender_harness.hpp"

namespace quillbramble {
namespace {

using harness::append_rows;
using harness::Rows;

// The row from its parts: the five leading columns, the shapes of the
// previous and the next line, and the seven flags that follow them.
std::vector<float> context_row(std::vector<float> head, std::string_view previous,
                               std::string_view next, std::vector<float> tail) {
    const CompactLineShape a = compact_line_shape(previous);
    const CompactLineShape b = compact_line_shape(next);
    std::vector<float> row = std::move(head);
    for (size_t v = 0; v < a.size(); ++v) {
        row.push_back(a[v]);
        row.push_back(b[v]);
    }
    row.insert(row.end(), tail.begin(), tail.end());
    return row;
}

TEST(LineContextMetricsAppenderTest, RowOfTheLineAroundThePosition) {
    struct Case {
        std::string_view text;
        uint32_t position;
        std::vector<float> row;
    };
    const Case cases[] = {
        {"Hello", 0, context_row({1, 1, 0, 0, 0}, "", "", {0, 0, 0, 0, 0, 0, 1})},
        // The empty line before «Body» is skipped; two breaks stand before it.
        {"Title:\n\nBody", 8,
         context_row({0, 1, 8.0f / 12.0f, 1, 0}, "Title:", "", {1, 0, 0, 0, 1, 0, 1})},
        // A line of spaces is not skipped, and it is blank once trimmed.
        {"A\n   \nB", 6, context_row({0, 1, 6.0f / 7.0f, 1, 0}, "   ", "", {0, 0, 0, 0, 0, 0, 1})},
        // CR LF: two breaks on both sides, and the next line is the empty one.
        {"a\r\nb\r\nc", 3, context_row({0, 0, 3.0f / 7.0f, 1, 1}, "a", "", {0, 0, 0, 0, 0, 0, 1})},
        {"a\nb\nc", 2, context_row({0, 0, 2.0f / 5.0f, 0, 0}, "a", "c", {0, 0, 0, 0, 0, 0, 0})},
        {"x\n# Notes: 1", 0,
         context_row({1, 0, 0, 0, 0}, "", "# Notes: 1", {0, 1, 0, 0, 0, 1, 1})},
        {"- a\n\n\nIntro", 6, context_row({0, 1, 6.0f / 11.0f, 1, 0}, "- a", "", {0, 0, 1, 0, 0, 0, 1})},
        {"", 0, context_row({1, 1, 0, 0, 0}, "", "", {0, 0, 0, 0, 0, 0, 1})},
        {"ab\ncd", 99, context_row({0, 1, 1, 0, 0}, "ab", "", {0, 0, 0, 0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)) + " at " +
                     std::to_string(c.position));
        EXPECT_EQ(append_rows(LineContextMetricsAppender(), c.text, {c.position}), Rows{c.row});
    }
}

}  // namespace
}  // namespace quillbramble
