// EncodedByteWindowAppender: one small code per byte of a window of `left`
// bytes before a position, the byte at it and `right` bytes after it. Letters
// code their place in the alphabet regardless of case; white space, line ends,
// sentence punctuation, digits, other punctuation and everything else share
// one code each. Works on raw bytes.
#pragma once

#include "core/traits.hpp"

namespace quillbramble {

class EncodedByteWindowAppender final : public FloatFeatureAppender {
public:
    EncodedByteWindowAppender(uint64_t left, uint64_t right) : left_(left), right_(right) {}

    FeatureBlock block() const override;
    Status<FeatureError> append_into(TextBytes text, std::span<const BytePos> positions,
                                     MatrixViewMut& out,
                                     std::vector<uint8_t>& scratch) const override;

private:
    // left + right + 1, saturating: windows too large for any row give a
    // width that no destination or weight file can match.
    uint64_t width() const;

    uint64_t left_;
    uint64_t right_;
};

}  // namespace quillbramble
