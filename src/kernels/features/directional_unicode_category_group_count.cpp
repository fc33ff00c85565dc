/*
 * Fills two columns per category group with the share of characters in that group before and after
 * the character holding each position. append_into rejects a destination of the wrong shape and
 * text that is not valid UTF-8. It then decodes the text into character starts and per-character
 * groups, maps every byte to its character, and builds prefix counts over characters, so each row
 * takes two range subtractions.
 */
#include "kernels/features/directional_unicode_category_group_count.hpp"

#include <algorithm>

#include "kernels/composite_kernel.hpp"
#include "kernels/features/prefix_counts.hpp"

namespace quillbramble {
namespace {

// The index of the character holding each byte of the text, so that finding
// a position's character costs one lookup for every position of the call.
std::vector<uint32_t> character_of_byte(const std::vector<BytePos>& starts, size_t len) {
    // Each byte goes to the character with the last start at or before it. For starts {0, 1} over
    // 3 bytes, the index is [0, 1, 1].
    std::vector<uint32_t> index(len);
    for (size_t c = 0; c < starts.size(); ++c) {
        const size_t end = c + 1 < starts.size() ? starts[c + 1].value : len;
        std::fill(index.begin() + starts[c].value, index.begin() + static_cast<ptrdiff_t>(end),
                  static_cast<uint32_t>(c));
    }
    return index;
}

}  // namespace

FeatureBlock DirectionalUnicodeCategoryGroupCountAppender::block() const {
    return {name_, 0, 2 * groups_.size()};
}

Status<FeatureError> DirectionalUnicodeCategoryGroupCountAppender::append_into(
    TextBytes text, std::span<const BytePos> positions, MatrixViewMut& out,
    std::vector<uint8_t>&) const {
    if (!destination_matches(out, positions.size(), 2 * groups_.size())) {
        return std::unexpected(destination_mismatch("directional-unicode-category-group-count"));
    }
    const std::optional<std::string_view> utf8 = text.as_utf8_str();
    if (!utf8) {
        return std::unexpected(
            FeatureError("directional unicode category-group features require valid UTF-8 text"));
    }
    const DecodedCategories decoded = decode_unicode_categories(*utf8);
    if (positions.empty() || decoded.starts.empty()) return {};

    const std::vector<uint32_t> character = character_of_byte(decoded.starts, utf8->size());
    const PrefixCounts counts(decoded.groups.size(), groups_.size(), [&](size_t i, size_t j) {
        return decoded.groups[i] == groups_[j];
    });
    const size_t last_byte = utf8->size() - 1;
    for (size_t r = 0; r < positions.size(); ++r) {
        // Clamping to the last byte maps a position at or past the end to the last character. In
        // the 3-byte example, positions 2 and 7 both give character 1.
        const uint32_t c = character[std::min<size_t>(positions[r].value, last_byte)];
        counts.write_directional_fractions(c, left_, right_, out.row_mut(r));
    }
    return {};
}

}  // namespace quillbramble
