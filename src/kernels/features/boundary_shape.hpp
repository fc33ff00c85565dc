// BoundaryShapeAppender fills the block "boundary_shape": 22 columns of 1.0
// or 0.0 that describe the character at a position as a possible sentence or
// structure boundary (terminal or closer, the visible characters around it,
// blank lines around it, and the kind of the current and the next line).
// The trained weights are bound to the column order and every rule here.
#pragma once

#include <optional>
#include <span>

#include "kernels/composite_kernel.hpp"
#include "kernels/line_helpers.hpp"

namespace quillbramble {

// '.', '!', '?' and U+2026.
bool is_terminal_char(char32_t c);
// The nine closing quotes and brackets that are stepped over after a
// boundary character.
bool is_closer_char(char32_t c);

// What one row is made of. A missing character is nothing.
struct BoundaryFacts {
    std::optional<char32_t> c0;  // the boundary character at the position
    std::optional<char32_t> c1;  // the character right after c0
    std::optional<char32_t> nx;  // first non-white-space character after c0 and its closers
    std::optional<char32_t> pv;  // last non-white-space character before the position
    size_t forward_breaks = 0;   // LF and CR in the white space after the closers
    size_t backward_breaks = 0;  // LF and CR in the white space ending where the line begins
    LineKinds current_line;
    LineKinds next_line;         // of the line after the closers' line; empty when none
};

void write_boundary_shape_row(const BoundaryFacts& facts, std::span<float> row);

class BoundaryShapeAppender final : public FloatFeatureAppender {
public:
    static constexpr uint64_t kWidth = 22;

    FeatureBlock block() const override { return {"boundary_shape", 0, kWidth}; }
    Status<FeatureError> append_into(TextBytes text, std::span<const BytePos> positions,
                                     MatrixViewMut& out,
                                     std::vector<uint8_t>& scratch) const override;
};

}  // namespace quillbramble
