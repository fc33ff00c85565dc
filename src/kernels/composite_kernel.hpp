// CompositeFeatureKernel: an ordered list of appenders, each owning one
// contiguous block of columns, joined into one feature row.
//
// The appender contract. Every FeatureAppender::append_into(text, positions,
// out, scratch) does the following, in this order, and stops at the first
// failure:
//   1. Configuration check, only where settings can be invalid (the n-gram
//      appender): its own configuration message.
//   2. Destination check: out.rows must equal positions.size() and out.cols
//      the block width, else "<message name> appender got a mismatched
//      destination view" (see destination_mismatch below). Nothing written.
//   3. UTF-8 check, only in appenders that work on characters or lines:
//      text.as_utf8_str() must give text, else the appender's own message.
//   4. Per-call decoding (the Unicode appender decodes the text here).
//   5. No positions: succeed without writing.
//   6. Row i is computed from positions[i] and the text alone and written to
//      out.row_mut(i); nothing else of the matrix is read or written. The
//      kernel zeroed the rows beforehand.
//   7. Succeed.
// One append_into call must cost time linear in the text plus the positions:
// line-level facts are computed once per call and shared between positions.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/traits.hpp"

namespace quillbramble {

using AppenderPtr = std::unique_ptr<const FloatFeatureAppender>;

// The destination-check failure of the appender whose message name is given,
// e.g. "ascii-class".
FeatureError destination_mismatch(std::string_view message_name);

// True when `out` has one row per position and `width` columns.
inline bool destination_matches(const MatrixViewMut& out, size_t positions, uint64_t width) {
    return out.rows == positions && out.cols == width;
}

class CompositeFeatureKernel final : public FeatureKernel<float> {
public:
    explicit CompositeFeatureKernel(std::vector<AppenderPtr> appenders);

    // Owns its appenders; moving is fine, copying would have to clone them.
    CompositeFeatureKernel(CompositeFeatureKernel&&) = default;
    CompositeFeatureKernel& operator=(CompositeFeatureKernel&&) = default;

    const FeatureSchema& schema() const { return schema_; }

    Status<FeatureError> extract_into(TextBytes text, std::span<const BytePos> positions,
                                      MatrixViewMut& out,
                                      std::vector<uint8_t>& scratch) const override;

private:
    std::vector<AppenderPtr> appenders_;
    FeatureSchema schema_;
};

}  // namespace quillbramble
