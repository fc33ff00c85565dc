// Positions, candidate lists, the description of a feature row and the
// strided matrix views that feature extraction writes and scorers read.
//
// The views borrow their storage for the length of one call and own nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quillbramble {

// A byte offset into the text. Offsets beyond 32 bits cannot be handed to the
// feature kernels: converting one is a broken invariant.
struct BytePos {
    uint32_t value = 0;

    static BytePos from_usize(uint64_t n);
    friend auto operator<=>(const BytePos&, const BytePos&) = default;
};

// The positions for which feature rows are computed; position i is row i.
struct CandidateBuffer {
    std::vector<BytePos> positions;

    void push(BytePos pos) { positions.push_back(pos); }
};

// One named run of columns of a feature row.
struct FeatureBlock {
    std::string_view name;  // static text
    uint64_t offset = 0;
    uint64_t width = 0;

    friend bool operator==(const FeatureBlock&, const FeatureBlock&) = default;
};

// The blocks of a kernel, in appender order, and the row width.
struct FeatureSchema {
    std::vector<FeatureBlock> blocks;
    uint64_t width = 0;

    // Width is the largest block end, not the sum of widths (the two agree
    // for the contiguous blocks a kernel makes).
    static FeatureSchema new_(std::vector<FeatureBlock> blocks);
};

// A read-only view of a row-major matrix. Scorers require it dense:
// row_stride == cols, offset == 0, data.size() == rows * cols.
template <class T>
struct BasicMatrixView {
    std::span<const T> data;
    uint64_t rows = 0;
    uint64_t cols = 0;
    uint64_t row_stride = 0;
    uint64_t offset = 0;
};

[[noreturn]] void matrix_row_outside_storage();
[[noreturn]] void subview_outside_parent();

// A strided, writable view; row r is the `cols` values of `data` starting at
// offset + r * row_stride.
template <class T>
struct BasicMatrixViewMut {
    std::span<T> data;
    uint64_t rows = 0;
    uint64_t cols = 0;
    uint64_t row_stride = 0;
    uint64_t offset = 0;

    // A dense rows x cols view over `storage`, which must hold exactly that
    // many values.
    static BasicMatrixViewMut dense(std::span<T> storage, uint64_t rows, uint64_t cols) {
        return {storage, rows, cols, cols, 0};
    }

    // Row r; a row leaving the storage is a broken invariant.
    std::span<T> row_mut(uint64_t r) const {
        const uint64_t start = offset + r * row_stride;
        if (start > data.size() || cols > data.size() - start) matrix_row_outside_storage();
        return data.subspan(start, cols);
    }

    // Columns [col_offset, col_offset + width) of every row; leaving the
    // parent is a broken invariant.
    BasicMatrixViewMut subview(uint64_t col_offset, uint64_t width) const {
        if (col_offset > cols || width > cols - col_offset) subview_outside_parent();
        return BasicMatrixViewMut{data, rows, width, row_stride, offset + col_offset};
    }
};

using MatrixView = BasicMatrixView<float>;
using MatrixViewMut = BasicMatrixViewMut<float>;

}  // namespace quillbramble
