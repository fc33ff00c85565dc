/*
 * Table tests for the Unicode property lookups: the general category of a code point and five
 * binary properties. Each case pins one code point to its expected answer. The cases cover every
 * category family, including surrogates, private use and unassigned code points. They also include
 * a value beyond the Unicode range, so the lookups must answer for any char32_t, not only valid
 * scalar values.
 */
#include "core/unicode.hpp"

#include <gtest/gtest.h>

namespace quillbramble::unicode {
namespace {

TEST(UnicodeTest, GeneralCategory) {
    struct Case {
        char32_t cp;
        GeneralCategory expected;
    };
    // Both U+10FFFF and 0x110000, which lies past the last code point, must report Cn rather than
    // fail.
    const Case cases[] = {
        {U'a', GeneralCategory::Ll},     {U'A', GeneralCategory::Lu},
        {0x01C5, GeneralCategory::Lt},   {U'1', GeneralCategory::Nd},
        {U' ', GeneralCategory::Zs},     {U'\n', GeneralCategory::Cc},
        {U'!', GeneralCategory::Po},     {0x0301, GeneralCategory::Mn},
        {0x2028, GeneralCategory::Zl},   {0x2029, GeneralCategory::Zp},
        {0x00AD, GeneralCategory::Cf},   {0xD800, GeneralCategory::Cs},
        {0xE000, GeneralCategory::Co},   {0x0378, GeneralCategory::Cn},
        {0x2EBF0, GeneralCategory::Lo},  // first assigned in 15.1
        {0x1F600, GeneralCategory::So},  {0x10FFFF, GeneralCategory::Cn},
        {0x110000, GeneralCategory::Cn},
    };
    for (const Case& c : cases) {
        // Code points are printed in hex after U+ so that a failure names its case.
        EXPECT_EQ(general_category(c.cp), c.expected) << std::hex << "U+" << uint32_t(c.cp);
    }
}

TEST(UnicodeTest, BinaryProperties) {
    struct Case {
        char32_t cp;
        bool white_space, alphabetic, uppercase, lowercase, grapheme_extend;
    };
    // Several cases show a property disagreeing with the general category: White_Space leaves out
    // the zero-width space, Lowercase takes in a Lo letter, Uppercase takes in a letter number,
    // and Grapheme_Extend holds for the zero-width non-joiner as well as a combining mark.
    const Case cases[] = {
        {U' ', true, false, false, false, false},
        {U'\t', true, false, false, false, false},
        {0x3000, true, false, false, false, false},
        {0x2028, true, false, false, false, false},
        {0x200B, false, false, false, false, false},  // zero-width space is not White_Space
        {U'A', false, true, true, false, false},
        {U'z', false, true, false, true, false},
        {0x00AA, false, true, false, true, false},    // feminine ordinal: Lo yet Lowercase
        {0x2160, false, true, true, false, false},    // Roman numeral one: Nl, Uppercase
        {0x0301, false, false, false, false, true},
        {0x200C, false, false, false, false, true},   // zero-width non-joiner
        {U'5', false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The trace names the code point once, so all five checks below report it.
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << uint32_t(c.cp));
        EXPECT_EQ(is_white_space(c.cp), c.white_space);
        EXPECT_EQ(is_alphabetic(c.cp), c.alphabetic);
        EXPECT_EQ(is_uppercase(c.cp), c.uppercase);
        EXPECT_EQ(is_lowercase(c.cp), c.lowercase);
        EXPECT_EQ(is_grapheme_extend(c.cp), c.grapheme_extend);
    }
}

}  // namespace
}  // namespace quillbramble::unicode
