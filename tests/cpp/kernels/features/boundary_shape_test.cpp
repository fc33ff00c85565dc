/*
 * Table test for the boundary-shape appender. Each case gives a text and one position, and lists
 * the columns of its row that must be 1; all other columns must be 0. Rows are built at the
 * appender's fixed width, and each case runs a fresh appender through the shared harness. A case
 * therefore checks the whole row, so an extra column set to 1 fails it just as a missing one does.
 */
#include "kernels/features/boundary_shape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appender_harness.hpp"

namespace quillbramble {
namespace {

using harness::append_rows;
using harness::Rows;

// Indices must be below kWidth; each listed column becomes 1 and the rest stay 0.
std::vector<float> ones_at(const std::vector<size_t>& columns) {
    std::vector<float> row(BoundaryShapeAppender::kWidth, 0.0f);
    for (size_t c : columns) row[c] = 1.0f;
    return row;
}

TEST(BoundaryShapeAppenderTest, ColumnsThatAreSet) {
    struct Case {
        std::string_view text;
        uint32_t position;
        std::vector<size_t> ones;
    };
    // A position at or past the end still gets a row; "Hi." at 3 and at 7 give the same columns.
    const Case cases[] = {
        {"Hi. Next", 2, {0, 1, 7}},
        {"(Stop.) Then", 5, {0, 1, 7, 14}},                 // the closer is stepped over
        {"End.)\xE2\x80\x9D next", 3, {0, 1, 8, 14}},        // both closers are
        {"End.\n\nNext", 3, {0, 1, 7, 15}},                 // next line empty
        {"End.\nNext", 3, {0, 1, 7}},
        {"End.\r\nNext", 3, {0, 1, 7, 15}},                 // CR LF is two breaks
        {"A.\n\nB", 4, {6, 13, 16}},
        {"A.\nB", 3, {6, 13}},
        {"B", 0, {13}},
        {"Hi.", 3, {6, 13}},                                // at the end
        {"Hi.", 7, {6, 13}},                                // beyond it
        {"Wait\xE2\x80\xA6 no", 4, {0, 8}},                 // the ellipsis is only terminal
        {"a; b", 1, {4, 8}},
        {"a: b", 1, {4, 8, 19}},
        {"Hey! Why? ok", 3, {0, 2, 7}},
        {"Hey! Why? ok", 8, {0, 3, 8}},
        {"Go. \xE2\x80\x9CYes\xE2\x80\x9D", 2, {0, 1, 10}},
        {"Go. \xE2\x80\x9Dx", 2, {0, 1}},                   // a closer after white space
        {"a. \xC3\x89t\xC3\xA9", 1, {0, 1, 7}},
        {". \xE2\x80\xA2x", 0, {0, 1, 12}},
        {"\"a\"", 2, {5, 13}},
        {"# Notes", 0, {7, 17}},
        {"12) x", 0, {9, 18}},
        {"Author: Ann", 0, {8, 17, 19}},
        {"x\n# H", 0, {11, 20}},
        {"x\n- y", 0, {12, 21}},
        {"x.\xE2\x80\xA8Y", 1, {0, 1, 7}},                  // U+2028 ends no line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)) + " at " +
                     std::to_string(c.position));
        // append_rows returns the error message instead of rows on failure, so a failing call
        // shows up as a mismatch, not a crash.
        EXPECT_EQ(append_rows(BoundaryShapeAppender(), c.text, {c.position}),
                  Rows{ones_at(c.ones)});
    }
}

}  // namespace
}  // namespace quillbramble
