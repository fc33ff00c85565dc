// DirectionalUnicodeCategoryGroupCountAppender: for each configured category
// group, the share of the up to `left` characters before the character at a
// position, then of the up to `right` characters after it, that belong to
// the group. Two columns per group; needs valid UTF-8.
#pragma once

#include <string_view>
#include <vector>

#include "core/traits.hpp"
#include "kernels/features/unicode_category.hpp"

namespace quillbramble {

class DirectionalUnicodeCategoryGroupCountAppender final : public FloatFeatureAppender {
public:
    // `name` is static text, the block name.
    DirectionalUnicodeCategoryGroupCountAppender(std::vector<UnicodeCategoryGroup> groups,
                                                 std::string_view name, uint64_t left,
                                                 uint64_t right)
        : groups_(std::move(groups)), name_(name), left_(left), right_(right) {}

    FeatureBlock block() const override;
    // A position inside a character counts as that character; one at or past
    // the end as the last character.
    Status<FeatureError> append_into(TextBytes text, std::span<const BytePos> positions,
                                     MatrixViewMut& out,
                                     std::vector<uint8_t>& scratch) const override;

private:
    std::vector<UnicodeCategoryGroup> groups_;
    std::string_view name_;
    uint64_t left_;
    uint64_t right_;
};

}  // namespace quillbramble
