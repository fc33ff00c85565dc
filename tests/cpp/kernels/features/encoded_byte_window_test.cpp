/*
 * Checks the appender that writes, for each position, the codes of the bytes in a window from left
 * bytes before it to right bytes after it. The first test pins the code of each kind of byte using
 * a one-byte window. The second shows how the window lines up, and that slots outside the text
 * read -3, the same code as white space.
 */
#include "kernels/features/encoded_byte_window.hpp"

#include <gtest/gtest.h>

#include "appender_harness.hpp"

namespace quillbramble {
namespace {

using harness::append_rows;

TEST(EncodedByteWindowAppenderTest, CodesEveryKindOfByte) {
    struct Case {
        uint8_t byte;
        float code;
    };
    // Letters code 1 to 26 with case folded and digits code 0. The listed sentence punctuation
    // codes -1, LF and CR code -2, and other ASCII punctuation codes -4. The other control bytes
    // and bytes from 0x80 up code -5, while NUL codes -3 like white space.
    const Case cases[] = {
        {0x00, -3}, {0x09, -3}, {0x0C, -3}, {0x20, -3}, {0x0A, -2}, {0x0D, -2}, {'!', -1},
        {'"', -1},  {'\'', -1}, {'.', -1},  {':', -1},  {';', -1},  {'?', -1},  {'0', 0},
        {'9', 0},   {'A', 1},   {'Z', 26},  {'a', 1},   {'m', 13},  {'z', 26},  {'#', -4},
        {'&', -4},  {'(', -4},  {'-', -4},  {'/', -4},  {'<', -4},  {'>', -4},  {'@', -4},
        {'[', -4},  {'`', -4},  {'{', -4},  {'~', -4},  {0x0B, -5}, {0x01, -5}, {0x1F, -5},
        {0x7F, -5}, {0x80, -5}, {0xC3, -5}, {0xA9, -5}, {0xFF, -5},
    };
    const EncodedByteWindowAppender appender(0, 0);
    EXPECT_EQ(appender.block(), (FeatureBlock{"encoded_byte_window", 0, 1}));
    std::string text;
    std::vector<uint32_t> positions;
    harness::Rows expected;
    for (const Case& c : cases) {
        // Each byte sits at its own offset, so each position's zero-width window holds exactly
        // that byte.
        positions.push_back(static_cast<uint32_t>(text.size()));
        text.push_back(static_cast<char>(c.byte));
        expected.push_back({c.code});
    }
    EXPECT_EQ(append_rows(appender, text, positions), expected);
}

TEST(EncodedByteWindowAppenderTest, WindowAroundThePosition) {
    struct Case {
        uint64_t left, right;
        std::string_view text;
        uint32_t position;
        std::vector<float> row;
    };
    // A row has left + 1 + right slots centred on the position's byte. A position past the end is
    // not clamped, so with left 3 at position 3 in «ab» only the first two slots hold bytes.
    const Case cases[] = {
        {2, 2, "Hi!", 0, {-3, -3, 8, 9, -1}},
        {2, 2, "Hi!", 2, {8, 9, -1, -3, -3}},
        {3, 0, "ab", 1, {-3, -3, 1, 2}},
        {1, 1, "ab", 2, {2, -3, -3}},   // at the end
        {1, 1, "ab", 4, {-3, -3, -3}},  // past it
        {3, 1, "ab", 3, {1, 2, -3, -3, -3}},  // past it, the left window reaching in
        {0, 2, "", 0, {-3, -3, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.position);
        const EncodedByteWindowAppender appender(c.left, c.right);
        EXPECT_EQ(append_rows(appender, c.text, {c.position}), harness::Rows{c.row});
    }
}

}  // namespace
}  // namespace quillbramble
