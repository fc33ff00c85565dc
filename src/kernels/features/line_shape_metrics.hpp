// LineShapeMetricsAppender fills the block "line_shape_metrics": 14 values
// on the line around a position (length, indentation, character mix and
// ending). The trained weights are bound to the column order and every rule.
#pragma once

#include <span>
#include <string_view>

#include "kernels/composite_kernel.hpp"

namespace quillbramble {

// The row of one line (without its terminator).
void write_line_shape_metrics_row(std::string_view line, std::span<float> row);

class LineShapeMetricsAppender final : public FloatFeatureAppender {
public:
    static constexpr uint64_t kWidth = 14;

    FeatureBlock block() const override { return {"line_shape_metrics", 0, kWidth}; }
    Status<FeatureError> append_into(TextBytes text, std::span<const BytePos> positions,
                                     MatrixViewMut& out,
                                     std::vector<uint8_t>& scratch) const override;
};

}  // namespace quillbramble
