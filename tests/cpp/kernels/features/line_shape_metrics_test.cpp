/*
 * Checks the appender that writes a row of shape metrics for the line around each position. Fixed
 * rows are built with length_score and per, and CR LF lines are shown to give the same rows as LF
 * lines.
 */
#include "kernels/features/line_shape_metrics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appender_harness.hpp"
#include "kernels/line_helpers.hpp"

namespace quillbramble {
namespace {

using harness::append_rows;
using harness::Rows;

// Gives count/denominator as a float, matching how the expected ratios are written.
float per(int count, int denominator) {
    return static_cast<float>(count) / static_cast<float>(denominator);
}

TEST(LineShapeMetricsAppenderTest, RowOfTheLineAroundThePosition) {
    // Seventy spaces of indent come before one letter. Here the third column reads 1, where two
    // and three spaces give per(2, 64) and per(3, 64).
    const std::string deep = std::string(70, ' ') + "x";
    struct Case {
        std::string_view text;
        uint32_t position;
        std::vector<float> row;
    };
    const Case cases[] = {
        {"Hello, World:", 0,
         {length_score(13), length_score(13), 0, per(10, 13), 0, per(1, 13), per(2, 13),
          per(2, 13), per(2, 10), per(8, 10), 0, 1, 0, 0}},
        {"  - ITEM ONE.", 5,
         {length_score(13), length_score(11), per(2, 64), per(7, 13), 0, per(4, 13), per(2, 13),
          per(2, 13), 1, 0, 0, 0, 1, 1}},
        {"\xE2\x80\x9CYes,\xE2\x80\x9D he said; 42", 0,
         {length_score(22), length_score(22), 0, per(9, 18), per(2, 18), per(3, 18), per(2, 18),
          per(2, 18), per(1, 9), per(8, 9), per(2, 18), 0, 0, 0}},
        {"", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"a\n\nb", 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"x\n   ", 9, {0.2f, 0, per(3, 64), 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}},  // beyond the end
        {deep, 0, {length_score(71), length_score(1), 1, per(1, 71), 0, per(70, 71), 0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)) + " at " +
                     std::to_string(c.position));
        EXPECT_EQ(append_rows(LineShapeMetricsAppender(), c.text, {c.position}), Rows{c.row});
    }
}

TEST(LineShapeMetricsAppenderTest, CrLfLinesEqualLfLines) {
    const LineShapeMetricsAppender appender;
    // The positions pair up: CR at 9 with LF at 8, and LF at 10 with position 9, the empty last
    // line. The LF of a pair thus sees an empty line.
    const auto crlf = append_rows(appender, "Ab, c\r\nDE\r\n", {0, 4, 7, 9, 10});
    const auto lf = append_rows(appender, "Ab, c\nDE\n", {0, 4, 6, 8, 9});
    EXPECT_EQ(crlf, lf);
    // On the LF of a CR LF pair: the empty line between CR and LF.
    EXPECT_EQ(append_rows(appender, "Ab\r\nc", {3}), append_rows(appender, "", {0}));
}

}  // namespace
}  // namespace quillbramble
