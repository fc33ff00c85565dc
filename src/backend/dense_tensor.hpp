// The scorers' tensor layer: a dense row-major 2-D tensor of 32-bit floats
// and the few operations their forward passes are made of.
//
// The matrix product goes to OpenBLAS (one sgemm over the whole batch, which
// may run on OpenBLAS's own worker threads); bias, ReLU and the sigmoid are
// plain loops. All arithmetic stays in single precision. A shape that does
// not fit an operation is a broken invariant: the scorers check every shape
// that comes from outside (weight files, feature matrices) before they get
// here.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "core/data.hpp"
#include "core/error.hpp"

namespace quillbramble {

// Owns rows x cols values, row after row. Move-only: a tensor may hold a whole
// batch of activations, which is never copied by accident. Storage of 2 MiB
// and more is asked to be backed by huge pages: a batch of activations runs
// to hundreds of MiB, and the page faults of its first touch otherwise cost
// about as much as the matrix product that fills it.
class DenseTensor {
public:
    DenseTensor() = default;

    // A tensor whose values are left unset for the caller to overwrite; this
    // spares a pass over the largest buffers of a forward pass.
    static DenseTensor uninitialized(uint64_t rows, uint64_t cols);
    // A tensor holding a copy of `values`, which must be rows x cols long.
    static DenseTensor from_values(uint64_t rows, uint64_t cols, std::span<const float> values);

    uint64_t rows() const { return rows_; }
    uint64_t cols() const { return cols_; }
    std::span<const float> values() const { return {values_.get(), rows_ * cols_}; }
    std::span<float> values() { return {values_.get(), rows_ * cols_}; }

private:
    struct FreeStorage {
        void operator()(float* p) const;
    };
    using Storage = std::unique_ptr<float[], FreeStorage>;

    DenseTensor(uint64_t rows, uint64_t cols, Storage values)
        : rows_(rows), cols_(cols), values_(std::move(values)) {}

    uint64_t rows_ = 0;
    uint64_t cols_ = 0;
    Storage values_;
};

// Copies the view's storage, whole and in order, into a [rows, cols] tensor.
// Only data, rows and cols are read: the view must be dense. A storage that
// does not hold exactly rows x cols values is refused.
std::expected<DenseTensor, PredictError> matrix_to_tensor(const MatrixView& view);

// x · w by single-precision sgemm, row-major, no transposition; the order of
// summation is OpenBLAS's. Needs x.cols() == w.rows().
DenseTensor matmul(const DenseTensor& x, const DenseTensor& w);

// Adds bias[c] to column c of every row. Needs bias.size() == t.cols().
void add_row_bias(DenseTensor& t, std::span<const float> bias);

// ReLU: every value below 0 becomes 0; every other value (-0.0 and NaN
// included) stays.
void relu_in_place(DenseTensor& t);
// add_row_bias and then relu_in_place, in one pass over the values.
void add_row_bias_relu(DenseTensor& t, std::span<const float> bias);

// exp(-ln(1 + exp(-x))) in six single-precision steps with expf and logf.
// Exactly 1.0 once 1 + exp(-x) rounds to 1, exactly 0.0 once exp(-x)
// overflows; NaN stays NaN. It differs from 1 / (1 + exp(-x)) in the last
// bits, and the scores must match those of the trained network bit for bit.
float sigmoid(float x);
void sigmoid_in_place(DenseTensor& t);

}  // namespace quillbramble
