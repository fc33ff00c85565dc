// AsciiClassAppender: whether the byte just before a position, and the byte
// just after the byte at the position, are ASCII white space, upper-case or
// lower-case letters. Six columns; works on raw bytes.
#pragma once

#include "core/traits.hpp"
#include "kernels/features/byte_class.hpp"

namespace quillbramble {

class AsciiClassAppender final : public FloatFeatureAppender {
public:
    AsciiClassAppender();

    FeatureBlock block() const override;
    Status<FeatureError> append_into(TextBytes text, std::span<const BytePos> positions,
                                     MatrixViewMut& out,
                                     std::vector<uint8_t>& scratch) const override;

private:
    ByteFlagTable flags_;
};

}  // namespace quillbramble
