/*
 * Tests the directional byte-class count appender. For each class, its row holds the share of
 * bytes in that class within up to left bytes before the position, then the same share within up
 * to right bytes after it; the byte at the position is skipped. Hand-worked cases pin the column
 * layout and the edge windows. reference_row recomputes a row by walking the bytes, and the
 * harness compares it with the appender over varied texts and shuffled, repeated positions.
 */
#include "kernels/features/directional_byte_class_count.hpp"

#include <gtest/gtest.h>

#include "appender_harness.hpp"

namespace quillbramble {
namespace {

using harness::append_rows;
using harness::Rows;

// A full window of 3 bytes gives shares in thirds.
constexpr float kThird = 1.0f / 3.0f;

TEST(DirectionalByteClassCountAppenderTest, ClassSharesOfTheTwoWindows) {
    using enum ByteClass;
    struct Case {
        std::vector<ByteClass> classes;
        uint64_t left, right;
        std::string_view text;
        uint32_t position;
        std::vector<float> row;
    };
    const std::vector<ByteClass> upper_digit = {AsciiUpper, AsciiDigit};
    // For "AB1 x9" at 3, the left window "AB1" gives upper 2/3 and digit 1/3; the right window
    // skips the space at 3 and holds "x9", giving digit 1/2.
    const Case cases[] = {
        {upper_digit, 3, 3, "AB1 x9", 3, {2 * kThird, kThird, 0, 0.5f}},
        {upper_digit, 3, 3, "AB1 x9", 0, {0, 0, kThird, kThird}},   // empty left window
        {upper_digit, 3, 3, "AB1 x9", 5, {0, kThird, 0, 0}},        // empty right window
        {upper_digit, 3, 3, "AB1 x9", 6, {0, kThird, 0, 0}},
        {upper_digit, 0, 0, "AB1 x9", 3, {0, 0, 0, 0}},
        {{AsciiUpper, AsciiUpper}, 1, 1, "aBc", 2, {1, 1, 0, 0}},   // a class twice
        // A byte counts in every class it belongs to.
        {{Newline, AsciiWhitespace, OpenBracket, AsciiPunctuation}, 4, 0, "(\r\n]x", 4,
         {0.5f, 0.5f, 0.25f, 0.5f, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(std::string(c.text))
                                          << " at " << c.position);
        const DirectionalByteClassCountAppender appender("counts", c.left, c.right, c.classes);
        // The block has two columns per class, one for each direction; a class listed twice keeps
        // both of its column pairs.
        EXPECT_EQ(appender.block(), (FeatureBlock{"counts", 0, 2 * c.classes.size()}));
        EXPECT_EQ(append_rows(appender, c.text, {c.position}), Rows{c.row});
    }
}

// The row of one position straight from the window rule, walking the bytes.
std::vector<float> reference_row(std::string_view text, uint64_t p, uint64_t left,
                                 uint64_t right, const std::vector<ByteClass>& classes) {
    const ByteFlagTable flags = byte_flag_table();
    const size_t k = classes.size();
    std::vector<float> row(2 * k, 0.0f);
    // n counts only bytes inside the text, so a window clipped by the end divides by fewer bytes;
    // an empty window divides by 1 and gives 0.
    auto count_window = [&](uint64_t begin, uint64_t end, size_t column) {
        uint64_t n = 0;
        std::vector<uint64_t> counts(k, 0);
        for (uint64_t i = begin; i < end && i < text.size(); ++i, ++n) {
            for (size_t j = 0; j < k; ++j) {
                counts[j] += byte_in_class(classes[j], flags, static_cast<uint8_t>(text[i]));
            }
        }
        for (size_t j = 0; j < k; ++j) {
            row[column + j] =
                static_cast<float>(counts[j]) / static_cast<float>(std::max<uint64_t>(n, 1));
        }
    };
    // The left window starts at p - left, clamped to 0 so it cannot go negative, and stops just
    // before p.
    count_window(p > left ? p - left : 0, p, 0);
    // The right window starts after p, so the byte at p belongs to neither window.
    count_window(p + 1, p + 1 + right, k);
    return row;
}

TEST(DirectionalByteClassCountAppenderTest, RowsMatchTheWindowRuleOnVariedTexts) {
    using enum ByteClass;
    const std::vector<ByteClass> classes = {AsciiUpper,       AsciiLower, AsciiDigit,
                                            AsciiWhitespace,  AsciiPunctuation, Newline,
                                            OpenBracket,      CloseBracket, AsciiAlpha};
    const std::vector<std::string> texts = harness::varied_texts(40, 7);
    // Three window shapes: short, wider than most texts, and no left window with a one-byte right
    // window.
    for (const auto& [left, right] : {std::pair<uint64_t, uint64_t>{3, 5}, {64, 64}, {0, 1}}) {
        const DirectionalByteClassCountAppender appender("counts", left, right, classes);
        // Starting from seed 1, each text gets its own shuffled positions, and these repeat for
        // every window pair.
        harness::expect_rows_match(appender, texts, 1, [&](std::string_view text, uint32_t p) {
            return reference_row(text, p, left, right, classes);
        });
    }
}

}  // namespace
}  // namespace quillbramble
