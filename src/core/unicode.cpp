#include "core/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

namespace quillbramble::unicode {
namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

#include "core/unicode_tables.inc"

bool in_ranges(std::span<const CodePointRange> ranges, char32_t cp) {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                               [](char32_t c, const CodePointRange& r) { return c < r.first; });
    return it != ranges.begin() && cp <= std::prev(it)->last;
}

}  // namespace

GeneralCategory general_category(char32_t cp) {
    if (cp > 0x10FFFF) return GeneralCategory::Cn;
    const uint32_t block = kCategoryBlockIndex[cp / kCategoryBlockSize];
    return static_cast<GeneralCategory>(kCategoryBlocks[block * kCategoryBlockSize + cp % kCategoryBlockSize]);
}

bool is_white_space(char32_t cp) { return in_ranges(kWhiteSpace, cp); }
bool is_alphabetic(char32_t cp) { return in_ranges(kAlphabetic, cp); }
bool is_uppercase(char32_t cp) { return in_ranges(kUppercase, cp); }
bool is_lowercase(char32_t cp) { return in_ranges(kLowercase, cp); }
bool is_grapheme_extend(char32_t cp) { return in_ranges(kGraphemeExtend, cp); }

}  // namespace quillbramble::unicode
