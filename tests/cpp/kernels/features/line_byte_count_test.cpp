/*
 * Checks the appender that, for each tracked byte, writes the share of bytes equal to it in the
 * stretch from the position up to, but not including, the next LF. Fixed cases pin the edge cases,
 * and a reference that walks to the LF is compared with the appender over varied texts.
 */
#include "kernels/features/line_byte_count.hpp"

#include <gtest/gtest.h>

#include "appender_harness.hpp"

namespace quillbramble {
namespace {

using harness::append_rows;
using harness::Rows;

constexpr float kThird = 1.0f / 3.0f;

TEST(LineByteCountAppenderTest, SharesOfTheRestOfTheLine) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string_view text;
        uint32_t position;
        std::vector<float> row;
    };
    const std::vector<uint8_t> lf_colon_comma = {'\n', ':', ','};
    // At 0 the stretch is «a:b,c», 5 bytes with one colon and one comma, so each gets 0.2. At 3
    // the stretch is «,c», so the comma gets 0.5. At the LF or past the end the stretch is empty
    // and every share is 0.
    const Case cases[] = {
        {lf_colon_comma, "a:b,c\nd", 0, {0, 0.2f, 0.2f}},
        {lf_colon_comma, "a:b,c\nd", 3, {0, 0, 0.5f}},
        {lf_colon_comma, "a:b,c\nd", 5, {0, 0, 0}},  // at the LF
        {lf_colon_comma, "a:b,c\nd", 7, {0, 0, 0}},  // at the end
        {lf_colon_comma, "a:b,c\nd", 9, {0, 0, 0}},  // past it
        {{':', '\r'}, "a:\r\nb", 0, {kThird, kThird}},    // a CR belongs to the stretch
        {{':'}, "a:\rb:\r", 0, {kThird}},                 // CR alone ends nothing
        {{0xC3, ':'}, "\xC3\xA9:", 0, {kThird, kThird}},
        {{0xC3, ':'}, "\xC3\xA9:", 1, {0, 0.5f}},         // inside a character
        {{}, "abc", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(std::string(c.text))
                                          << " at " << c.position);
        const LineByteCountAppender appender(c.bytes, "line_counts");
        // The block has one column per tracked byte, so an empty list gives an empty row.
        EXPECT_EQ(appender.block(), (FeatureBlock{"line_counts", 0, c.bytes.size()}));
        EXPECT_EQ(append_rows(appender, c.text, {c.position}), Rows{c.row});
    }
}

// The row of one position straight from the rule, walking to the next LF.
std::vector<float> reference_row(std::string_view text, uint64_t p,
                                 const std::vector<uint8_t>& bytes) {
    uint64_t end = p;
    while (end < text.size() && text[end] != '\n') ++end;
    // A stretch shorter than one byte, at the LF or past the end, divides by 1, so its shares are
    // 0.
    const float length = static_cast<float>(std::max<uint64_t>(end > p ? end - p : 0, 1));
    std::vector<float> row;
    for (uint8_t b : bytes) {
        uint64_t count = 0;
        // Counts are taken over bytes, not characters, so a start inside a multi-byte character
        // counts that character's trailing bytes.
        for (uint64_t i = p; i < end; ++i) count += static_cast<uint8_t>(text[i]) == b;
        row.push_back(static_cast<float>(count) / length);
    }
    return row;
}

TEST(LineByteCountAppenderTest, RowsMatchTheLineRuleOnVariedTexts) {
    // LF is tracked even though it never lies in the stretch, so its column stays 0; ':' appears
    // twice, giving two equal columns.
    const std::vector<uint8_t> tracked = {'\n', '#', '-', '*', ':', '"', '\'', '<', '>', ',',
                                          '\r', 0xE2, ':'};
    const LineByteCountAppender appender(tracked, "line_counts");
    harness::expect_rows_match(appender, harness::varied_texts(60, 11), 1,
                               [&](std::string_view text, uint32_t p) {
                                   return reference_row(text, p, tracked);
                               });
}

}  // namespace
}  // namespace quillbramble
