// LineByteCountAppender: for each tracked byte value, its share of the rest of
// the line from a position, up to the next LF. Only LF ends the stretch: a CR
// belongs to it. One column per tracked byte; works on raw bytes.
#pragma once

#include <string_view>
#include <vector>

#include "core/traits.hpp"

namespace quillbramble {

class LineByteCountAppender final : public FloatFeatureAppender {
public:
    // `name` is static text, the block name.
    LineByteCountAppender(std::vector<uint8_t> bytes, std::string_view name)
        : bytes_(std::move(bytes)), name_(name) {}

    FeatureBlock block() const override;
    // A position at an LF, at the end or past it has an empty stretch: 0.0.
    Status<FeatureError> append_into(TextBytes text, std::span<const BytePos> positions,
                                     MatrixViewMut& out,
                                     std::vector<uint8_t>& scratch) const override;

private:
    std::vector<uint8_t> bytes_;
    std::string_view name_;
};

}  // namespace quillbramble
