#include "kernels/line_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace quillbramble {
namespace {

std::string trace(std::string_view text, size_t pos) {
    return ::testing::PrintToString(std::string(text)) + " at " + std::to_string(pos);
}

TEST(LineHelpersTest, LineBoundsAndNextLine) {
    struct Case {
        std::string_view text;
        size_t pos;
        size_t start, end;
        std::optional<std::string_view> next;
    };
    const std::optional<std::string_view> none;
    const Case cases[] = {
        {"", 0, 0, 0, none},
        {"", 5, 0, 0, none},
        {"a\r\nb", 0, 0, 1, ""},    // the line after the CR is the empty one before the LF
        {"a\r\nb", 1, 0, 1, ""},    // a terminator belongs to the line it ends
        {"a\r\nb", 2, 2, 2, "b"},
        {"a\r\nb", 3, 3, 4, none},
        {"a\r\nb", 9, 3, 4, none},  // beyond the end acts as the end
        {"ab\n", 3, 3, 3, none},    // the last line is empty after a final terminator
        {"a\n", 0, 0, 1, ""},       // present and empty
        {"abc", 0, 0, 3, none},
        {"x\n\xC3\xA9y\nz", 3, 2, 5, "z"},  // inside a character: from its start
        {"a\xE2\x80\xA8" "b\xC2\x85" "c", 0, 0, 8, none},  // U+2028 and NEL end no line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(trace(c.text, c.pos));
        EXPECT_EQ(line_start_before_or_at(c.text, c.pos), c.start);
        EXPECT_EQ(line_end_after_or_at(c.text, c.pos), c.end);
        EXPECT_EQ(line_at(c.text, c.pos), c.text.substr(c.start, c.end - c.start));
        EXPECT_EQ(next_line_after(c.text, c.pos), c.next);
    }
}

TEST(LineHelpersTest, LineBreaksInWhiteSpaceRuns) {
    struct Case {
        std::string_view text;
        size_t pos;
        size_t after, before;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"a\r\nb", 1, 2, 0},  // CR LF counts 2
        {"a\r\nb", 3, 0, 2},
        {"x \n\t\n y", 1, 2, 0},
        {"x \n\t\n y", 6, 0, 2},  // the run before «y» holds both breaks
        {"x \n\t\n y", 3, 1, 1},  // a run is counted from the position on
        {"a\xE2\x80\xA8\xE3\x80\x80" "b", 1, 0, 0},  // white space but no line break
        {"\xC3\xA9\n", 1, 1, 0},   // inside «é»: forward from the next character
        {"\n\xC3\xA9", 2, 0, 1},   // inside «é»: backward from its start
        {"\n\n", 9, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(trace(c.text, c.pos));
        EXPECT_EQ(whitespace_run_newline_count(c.text, c.pos), c.after);
        EXPECT_EQ(whitespace_run_newline_count_before(c.text, c.pos), c.before);
    }
}

TEST(LineHelpersTest, StartOfLineTests) {
    const std::string colon_48th = "A" + std::string(46, 'b') + ":";
    const std::string colon_49th = "A" + std::string(47, 'b') + ":";
    const std::string key_40 = std::string(40, 'k') + ": v";
    const std::string key_41 = std::string(41, 'k') + ": v";
    struct Case {
        std::string_view line;
        bool list, heading, metadata;
    };
    const Case cases[] = {
        {"", false, false, false},
        {"  - item", true, false, false},
        {"\xE2\x80\xA2item", true, false, false},
        {"* x", true, false, false},
        {"12) x", true, false, false},
        {"3.14", true, false, false},
        {"-5 degrees", true, false, false},
        {"12", false, false, false},
        {"12 x", false, false, false},
        {"+ item", false, false, false},
        {"\xE2\x80\x93 item", false, false, false},  // en dash
        {"a.", false, false, false},
        {"# Title", false, true, false},
        {"#tag", false, true, false},
        {"Note: x", false, true, true},
        {"note: x", false, false, true},
        {"\xC3\x89lan: x", false, false, true},  // capital outside ASCII
        {"NOTE x", false, false, false},
        {colon_48th, false, true, false},
        {colon_49th, false, false, false},
        {"Author: x", false, true, true},
        {"  Date:12", false, true, true},
        {"No. 5: x", false, true, false},
        {"12:30", false, false, false},
        {": x", false, false, false},
        {key_40, false, false, true},
        {key_41, false, false, false},
        {"\xE3\x80\x80" "Date: x", false, true, true},  // U+3000 is trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.line)));
        EXPECT_EQ(starts_list_like(c.line), c.list);
        EXPECT_EQ(starts_heading_like(c.line), c.heading);
        EXPECT_EQ(has_metadata_colon(c.line), c.metadata);
    }
}

TEST(LineHelpersTest, CompactLineShape) {
    const float third = 1.0f / 3.0f;
    struct Case {
        std::string_view line;
        CompactLineShape shape;
    };
    const Case cases[] = {
        {"", {0, 0, 0, 0, 0}},
        {"   ", {0, 0, 0, 0, 0}},
        {"ABC", {0.2f, 1, 0, 1, 0}},
        {"a1!", {0.2f, third, third, 0, third}},
        {" \tABC\xE2\x80\xA8", {0.2f, 1, 0, 1, 0}},  // trimmed at both ends
        {"\xC3\x89t\xC3\xA9", {std::log(6.0f) / 6.931472f, 1, 0, third, 0}},
        {"\xD9\xA3", {std::log(3.0f) / 6.931472f, 0, 0, 0, 0}},  // only ASCII digits count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.line)));
        EXPECT_EQ(compact_line_shape(c.line), c.shape);
    }
    EXPECT_EQ(compact_line_shape(std::string(1023, 'x'))[0], 1.0f);
    EXPECT_LT(compact_line_shape(std::string(1022, 'x'))[0], 1.0f);
}

}  // namespace
}  // namespace quillbramble
