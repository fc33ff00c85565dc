/*
 * Answers Unicode property queries from generated tables: the general category through a two-level
 * table lookup, and five binary properties through sorted range lists plus a precomputed ASCII
 * answer array. The tables come from the included file, and the property objects are built at
 * compile time.
 */
#include "core/unicode.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace quillbramble::unicode {
namespace {

// Both ends are inclusive.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

#include "core/unicode_tables.inc"

// A binary property: its sorted ranges, and the membership of the ASCII code
// points answered without a search (the feature appenders ask about every
// character, and most text is ASCII).
struct BinaryProperty {
    std::span<const CodePointRange> ranges;
    std::array<bool, 128> ascii{};

    // Marks the ASCII members at compile time; the cp < 128 bound clips ranges that extend past
    // ASCII.
    template <size_t N>
    constexpr explicit BinaryProperty(const CodePointRange (&all)[N]) : ranges(all) {
        for (const CodePointRange& r : all) {
            for (char32_t cp = r.first; cp <= r.last && cp < 128; ++cp) ascii[cp] = true;
        }
    }

    bool contains(char32_t cp) const {
        if (cp < 128) return ascii[cp];
        // upper_bound finds the first range starting above cp, so only the range just before it
        // can contain cp; this relies on the ranges being sorted by first.
        auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                                   [](char32_t c, const CodePointRange& r) { return c < r.first; });
        return it != ranges.begin() && cp <= std::prev(it)->last;
    }
};

constexpr BinaryProperty kWhiteSpaceProperty(kWhiteSpace);
constexpr BinaryProperty kAlphabeticProperty(kAlphabetic);
constexpr BinaryProperty kUppercaseProperty(kUppercase);
constexpr BinaryProperty kLowercaseProperty(kLowercase);
constexpr BinaryProperty kGraphemeExtendProperty(kGraphemeExtend);

}  // namespace

GeneralCategory general_category(char32_t cp) {
    // Values past the Unicode range are answered without indexing the tables.
    if (cp > 0x10FFFF) return GeneralCategory::Cn;
    // cp / kCategoryBlockSize selects a block number, that block's row of kCategoryBlocks is read,
    // and cp % kCategoryBlockSize picks the entry within it.
    const uint32_t block = kCategoryBlockIndex[cp / kCategoryBlockSize];
    return static_cast<GeneralCategory>(kCategoryBlocks[block * kCategoryBlockSize + cp % kCategoryBlockSize]);
}

bool is_white_space(char32_t cp) { return kWhiteSpaceProperty.contains(cp); }
bool is_alphabetic(char32_t cp) { return kAlphabeticProperty.contains(cp); }
bool is_uppercase(char32_t cp) { return kUppercaseProperty.contains(cp); }
bool is_lowercase(char32_t cp) { return kLowercaseProperty.contains(cp); }
bool is_grapheme_extend(char32_t cp) { return kGraphemeExtendProperty.contains(cp); }

}  // namespace quillbramble::unicode
