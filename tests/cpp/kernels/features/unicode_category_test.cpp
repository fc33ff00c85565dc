/*
 * Checks decode_unicode_categories, which gives one byte start, one general category and one
 * category group per character. It also checks category_group, which maps each of the 30
 * categories to its group. Single code points are encoded with append_utf8 so categories can be
 * checked one at a time.
 */
#include "kernels/features/unicode_category.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/text.hpp"

namespace quillbramble {
namespace {

using enum UnicodeCategory;

TEST(UnicodeCategoryTest, DecodesOneEntryPerCharacter) {
    struct Case {
        std::string_view text;
        std::vector<uint32_t> starts;
        std::vector<UnicodeCategory> categories;
    };
    const Case cases[] = {
        {"Ab1 \n", {0, 1, 2, 3, 4}, {Lu, Ll, Nd, Zs, Cc}},
        {"\xC3\xA9!", {0, 2}, {Ll, Po}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        const DecodedCategories decoded = decode_unicode_categories(c.text);
        std::vector<uint32_t> starts;
        // Starts are BytePos values, so their raw offsets are compared.
        for (BytePos s : decoded.starts) starts.push_back(s.value);
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(decoded.categories, c.categories);
        // ASSERT stops the case before the loop could index past a shorter groups vector.
        ASSERT_EQ(decoded.groups.size(), c.categories.size());
        for (size_t i = 0; i < c.categories.size(); ++i) {
            EXPECT_EQ(decoded.groups[i], category_group(c.categories[i]));
        }
    }
}

TEST(UnicodeCategoryTest, CategoriesAreThoseOfUnicode15_1) {
    struct Case {
        char32_t code_point;
        UnicodeCategory category;
    };
    // Code points assigned only in a later version, or never assigned, must read Cn.
    const Case cases[] = {
        {U'\t', Cc},     {0x2028, Zl},    {0x2029, Zp},  {0x0301, Mn},  {0x01C5, Lt},
        {0x20AC, Sc},    {0x1F600, So},   {0xE000, Co},  {0x00AD, Cf},  {0x2163, Nl},
        {0x00BD, No},    {U'_', Pc},      {U'-', Pd},    {U'(', Ps},    {U')', Pe},
        {0x00AB, Pi},    {0x00BB, Pf},    {U'+', Sm},    {U'^', Sk},    {0x02B0, Lm},
        {0x4E00, Lo},    {0x0903, Mc},    {0x20DD, Me},
        {0x2FFC, So},    // first assigned in 15.1
        {0x2EBF0, Lo},   // CJK extension I, 15.1
        {0x1C89, Cn},    // first assigned in 16.0
        {0x0378, Cn},    // never assigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << uint32_t(c.code_point));
        std::string text;
        // Each text holds one code point, so exactly one category is expected.
        append_utf8(text, c.code_point);
        EXPECT_EQ(decode_unicode_categories(text).categories,
                  std::vector<UnicodeCategory>{c.category});
    }
}

TEST(UnicodeCategoryTest, GroupOfEveryCategory) {
    using enum UnicodeCategoryGroup;
    // The expected group for each underlying code 0 to 29, in this order: five letter, three mark,
    // three number, seven punctuation, four symbol, three separator and five other categories.
    const UnicodeCategoryGroup expected[30] = {
        Letter,      Letter,      Letter,      Letter,      Letter,      Mark,
        Mark,        Mark,        Number,      Number,      Number,      Punctuation,
        Punctuation, Punctuation, Punctuation, Punctuation, Punctuation, Punctuation,
        Symbol,      Symbol,      Symbol,      Symbol,      Separator,   Separator,
        Separator,   Other,       Other,       Other,       Other,       Other,
    };
    for (uint8_t code = 0; code < 30; ++code) {
        SCOPED_TRACE(int(code));
        // Casting every code covers the whole enum range, not only the categories the decoder
        // happens to emit.
        EXPECT_EQ(category_group(static_cast<UnicodeCategory>(code)), expected[code]);
    }
}

}  // namespace
}  // namespace quillbramble
