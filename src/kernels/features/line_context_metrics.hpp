// LineContextMetricsAppender fills the block "line_context_metrics": 22
// values on where a position's line stands in the text, the blank lines
// around it, and the shape and kind of the previous non-empty line and of the
// next line. The trained weights are bound to the column order and every rule.
#pragma once

#include <span>
#include <string_view>

#include "kernels/composite_kernel.hpp"
#include "kernels/line_helpers.hpp"

namespace quillbramble {

// What the row needs to know of a neighbouring line.
struct LineSummary {
    CompactLineShape shape{};
    LineKinds kinds;
    bool blank = true;  // empty once trimmed
};

LineSummary summarize_line(std::string_view line);

// What one row is made of.
struct LineContextFacts {
    size_t position = 0;  // clamped to the text
    size_t text_len = 0;
    bool first_line = false;  // the line starts at 0
    bool last_line = false;   // no terminator ends the line
    size_t breaks_before = 0; // LF and CR in the white space ending at the line's start
    size_t breaks_after = 0;  // LF and CR in the white space starting at the line's end
    LineSummary previous;     // the previous non-empty line
    LineSummary next;         // the line after this one
};

void write_line_context_row(const LineContextFacts& facts, std::span<float> row);

class LineContextMetricsAppender final : public FloatFeatureAppender {
public:
    static constexpr uint64_t kWidth = 22;

    FeatureBlock block() const override { return {"line_context_metrics", 0, kWidth}; }
    Status<FeatureError> append_into(TextBytes text, std::span<const BytePos> positions,
                                     MatrixViewMut& out,
                                     std::vector<uint8_t>& scratch) const override;
};

}  // namespace quillbramble
