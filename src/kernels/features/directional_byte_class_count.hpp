// DirectionalByteClassCountAppender: for each configured byte class, the
// share of the up to `left` bytes before a position, then of the up to
// `right` bytes after the byte at the position, that belong to the class.
// Two columns per class; works on raw bytes.
#pragma once

#include <string_view>
#include <vector>

#include "core/traits.hpp"
#include "kernels/features/byte_class.hpp"

namespace quillbramble {

class DirectionalByteClassCountAppender final : public FloatFeatureAppender {
public:
    // `name` is static text, the block name.
    DirectionalByteClassCountAppender(std::string_view name, uint64_t left, uint64_t right,
                                      std::vector<ByteClass> classes);

    FeatureBlock block() const override;
    // A position past the end has an empty right window and a left window of
    // the bytes there are.
    Status<FeatureError> append_into(TextBytes text, std::span<const BytePos> positions,
                                     MatrixViewMut& out,
                                     std::vector<uint8_t>& scratch) const override;

private:
    std::vector<ByteClass> classes_;
    std::string_view name_;
    uint64_t left_;
    uint64_t right_;
    ByteFlagTable flags_;
};

}  // namespace quillbramble
