// The general category of every character of a text, as a one-byte code and
// as one of seven coarse groups. The codes and groups are part of the model
// format: trained weights are bound to the columns they produce.
#pragma once

#include <string_view>
#include <vector>

#include "core/data.hpp"
#include "core/unicode.hpp"

namespace quillbramble {

// The Unicode 15.1 General_Category, Ll = 0, Lu = 1, ..., Cn = 29.
using UnicodeCategory = unicode::GeneralCategory;
static_assert(static_cast<int>(UnicodeCategory::Ll) == 0);
static_assert(static_cast<int>(UnicodeCategory::Lu) == 1);
static_assert(static_cast<int>(UnicodeCategory::Cn) == 29);

enum class UnicodeCategoryGroup : uint8_t {
    Letter = 0,       // Ll Lu Lt Lm Lo
    Mark = 1,         // Mn Mc Me
    Number = 2,       // Nd Nl No
    Punctuation = 3,  // Pc Pd Ps Pe Pi Pf Po
    Symbol = 4,       // Sm Sc Sk So
    Separator = 5,    // Zs Zl Zp
    Other = 6,        // Cc Cf Cs Co Cn
};

UnicodeCategoryGroup category_group(UnicodeCategory category);

// One entry per character of the text, in text order.
struct DecodedCategories {
    std::vector<BytePos> starts;  // first byte of each character; strictly increasing
    std::vector<UnicodeCategory> categories;
    std::vector<UnicodeCategoryGroup> groups;
};

// `text` must be valid UTF-8. A character starting beyond 32-bit offsets is
// a broken invariant.
DecodedCategories decode_unicode_categories(std::string_view text);

}  // namespace quillbramble
