/*
 * Checked constructors and invariant reports for core data types: byte positions limited to 32
 * bits, a feature schema whose width covers its farthest block, and two range failures handed to
 * broken_invariant with fixed messages.
 */
#include "core/data.hpp"

#include <algorithm>
#include <limits>

#include "core/error.hpp"
#include "core/saturating.hpp"

namespace quillbramble {

BytePos BytePos::from_usize(uint64_t n) {
    if (n > std::numeric_limits<uint32_t>::max()) broken_invariant("byte position must fit in u32");
    return BytePos{static_cast<uint32_t>(n)};
}

FeatureSchema FeatureSchema::new_(std::vector<FeatureBlock> blocks) {
    uint64_t width = 0;
    for (const FeatureBlock& block : blocks) {
        // Width is the largest offset plus width over all blocks, saturating rather than wrapping.
        // Blocks {0,4} and {2,1} give 4, and no blocks give 0.
        width = std::max(width, saturating_add(block.offset, block.width));
    }
    return FeatureSchema{std::move(blocks), width};
}

void matrix_row_outside_storage() {
    broken_invariant("matrix row must stay inside the view's storage");
}

void subview_outside_parent() { broken_invariant("subview must stay inside the parent view"); }

}  // namespace quillbramble
