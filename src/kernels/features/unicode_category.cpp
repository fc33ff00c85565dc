/*
 * Decodes UTF-8 text one character at a time into three index-aligned vectors: each character's
 * first byte, its category code, and the group that category_group derives from that code.
 */
#include "kernels/features/unicode_category.hpp"

#include <span>

#include "core/text.hpp"

namespace quillbramble {

// The cut-offs assume the codes run group by group in the group enum's order: five letters 0-4,
// three marks 5-7 and so on, so anything above 24 is Other.
UnicodeCategoryGroup category_group(UnicodeCategory category) {
    const auto code = static_cast<uint8_t>(category);
    if (code <= 4) return UnicodeCategoryGroup::Letter;
    if (code <= 7) return UnicodeCategoryGroup::Mark;
    if (code <= 10) return UnicodeCategoryGroup::Number;
    if (code <= 17) return UnicodeCategoryGroup::Punctuation;
    if (code <= 21) return UnicodeCategoryGroup::Symbol;
    if (code <= 24) return UnicodeCategoryGroup::Separator;
    return UnicodeCategoryGroup::Other;
}

DecodedCategories decode_unicode_categories(std::string_view text) {
    const std::span<const uint8_t> bytes = byte_view(text);
    DecodedCategories decoded;
    for (size_t pos = 0; pos < bytes.size();) {
        const DecodedChar ch = decode_utf8_at(bytes, pos);
        const UnicodeCategory category = unicode::general_category(ch.code_point);
        decoded.starts.push_back(BytePos::from_usize(pos));
        decoded.categories.push_back(category);
        decoded.groups.push_back(category_group(category));
        pos += ch.length;
    }
    return decoded;
}

}  // namespace quillbramble
