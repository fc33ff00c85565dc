/*
 * Builds a feature row by running each appender over its own column block. The constructor gives
 * the blocks contiguous offsets in appender order; extract_into checks the destination, zeroes it,
 * then hands each appender a subview of its columns and stops at the first failure.
 */
#include "kernels/composite_kernel.hpp"

#include <algorithm>
#include <string>

#include "core/saturating.hpp"

namespace quillbramble {

FeatureError destination_mismatch(std::string_view message_name) {
    return FeatureError(std::string(message_name) + " appender got a mismatched destination view");
}

CompositeFeatureKernel::CompositeFeatureKernel(std::vector<AppenderPtr> appenders)
    : appenders_(std::move(appenders)) {
    std::vector<FeatureBlock> blocks;
    blocks.reserve(appenders_.size());
    uint64_t offset = 0;
    for (const AppenderPtr& appender : appenders_) {
        // The offset an appender reports is ignored: the kernel places blocks.
        const FeatureBlock reported = appender->block();
        blocks.push_back(FeatureBlock{reported.name, offset, reported.width});
        // Saturating keeps later offsets from wrapping to small values when reported widths are
        // huge.
        offset = saturating_add(offset, reported.width);
    }
    schema_ = FeatureSchema::new_(std::move(blocks));
}

Status<FeatureError> CompositeFeatureKernel::extract_into(TextBytes text,
                                                          std::span<const BytePos> positions,
                                                          MatrixViewMut& out,
                                                          std::vector<uint8_t>& scratch) const {
    if (!destination_matches(out, positions.size(), schema_.width)) {
        return std::unexpected(FeatureError("composite kernel got a mismatched destination view"));
    }
    // Zeroing first means columns an appender skips read as 0.0, and a failing appender leaves
    // later blocks zero while earlier blocks stay written.
    for (uint64_t r = 0; r < out.rows; ++r) {
        std::span<float> row = out.row_mut(r);
        std::fill(row.begin(), row.end(), 0.0f);
    }
    for (size_t i = 0; i < appenders_.size(); ++i) {
        const FeatureBlock& block = schema_.blocks[i];
        // The subview keeps out's row_stride, so row i of sub is row i of out restricted to this
        // block's columns.
        MatrixViewMut sub = out.subview(block.offset, block.width);
        if (auto status = appenders_[i]->append_into(text, positions, sub, scratch); !status) {
            return status;
        }
    }
    return {};
}

}  // namespace quillbramble
