/*
 * Checks the byte flag table and the class membership built on it. In the table, each byte gets
 * bits for white space, upper case, lower case, digits and punctuation, worth 1, 2, 4, 8 and 16 in
 * the expected values. byte_in_class answers membership for each of the ten ByteClass codes from a
 * byte and that table. The membership cases show classes that combine these flags, such as letters
 * with digits, and narrower ones for newlines and brackets.
 */
#include "kernels/features/byte_class.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quillbramble {
namespace {

TEST(ByteFlagTableTest, FlagsOfRepresentativeBytes) {
    struct Case {
        uint8_t byte;
        uint8_t flags;
    };
    // The vertical tab, other control bytes, DEL and bytes with the high bit set all carry no
    // flag.
    const Case cases[] = {
        {0x09, 1},  {0x0A, 1},  {0x0C, 1},  {0x0D, 1},  {0x20, 1},  {0x0B, 0},  {0x00, 0},
        {0x1F, 0},  {'A', 2},   {'Z', 2},   {'a', 4},   {'z', 4},   {'0', 8},   {'9', 8},
        {'!', 16},  {'/', 16},  {':', 16},  {'@', 16},  {'[', 16},  {'`', 16},  {'{', 16},
        {'~', 16},  {0x7F, 0},  {0x80, 0},  {0xC3, 0},  {0xFF, 0},
    };
    const ByteFlagTable flags = byte_flag_table();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int(c.byte));
        EXPECT_EQ(flags[c.byte], c.flags);
    }
    int punctuation = 0;
    // ASCII has 32 punctuation bytes: the 94 printable non-space characters minus 52 letters and
    // 10 digits.
    for (uint8_t f : flags) punctuation += (f & kFlagPunctuation) != 0;
    EXPECT_EQ(punctuation, 32);
}

TEST(ByteClassTest, MembershipOfRepresentativeBytes) {
    const ByteFlagTable flags = byte_flag_table();
    struct Case {
        uint8_t byte;
        std::vector<ByteClass> classes;  // every class the byte belongs to
    };
    const Case cases[] = {
        {'Q', {ByteClass::AsciiUpper, ByteClass::AsciiAlpha, ByteClass::AsciiAlphanumeric}},
        {'q', {ByteClass::AsciiLower, ByteClass::AsciiAlpha, ByteClass::AsciiAlphanumeric}},
        {'7', {ByteClass::AsciiDigit, ByteClass::AsciiAlphanumeric}},
        {'\t', {ByteClass::AsciiWhitespace}},
        {'\r', {ByteClass::AsciiWhitespace, ByteClass::Newline}},
        {'\n', {ByteClass::AsciiWhitespace, ByteClass::Newline}},
        {'(', {ByteClass::AsciiPunctuation, ByteClass::OpenBracket}},
        {'{', {ByteClass::AsciiPunctuation, ByteClass::OpenBracket}},
        {']', {ByteClass::AsciiPunctuation, ByteClass::CloseBracket}},
        {'<', {ByteClass::AsciiPunctuation}},
        {0x0B, {}},
        {0xE2, {}},
    };
    for (const Case& c : cases) {
        // Codes 0 to 9 are taken as every class, so each byte must be outside every class that its
        // case does not list.
        for (uint8_t code = 0; code <= 9; ++code) {
            const auto cls = static_cast<ByteClass>(code);
            const bool expected =
                std::find(c.classes.begin(), c.classes.end(), cls) != c.classes.end();
            SCOPED_TRACE(testing::Message() << "byte " << int(c.byte) << " class " << int(code));
            EXPECT_EQ(byte_in_class(cls, flags, c.byte), expected);
        }
    }
}

}  // namespace
}  // namespace quillbramble
