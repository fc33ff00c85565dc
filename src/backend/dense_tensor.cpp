#include "backend/dense_tensor.hpp"

#include <cblas.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <new>

namespace quillbramble {
namespace {

uint64_t element_count(uint64_t rows, uint64_t cols) {
    if (cols != 0 && rows > std::numeric_limits<uint64_t>::max() / cols) {
        throw std::bad_array_new_length();
    }
    return rows * cols;
}

// OpenBLAS here takes 32-bit sizes; a batch beyond them cannot be handed over.
blasint blas_size(uint64_t n) {
    if (n > static_cast<uint64_t>(INT_MAX)) broken_invariant("matrix size must fit BLAS integers");
    return static_cast<blasint>(n);
}

}  // namespace

DenseTensor DenseTensor::uninitialized(uint64_t rows, uint64_t cols) {
    return DenseTensor(rows, cols, std::make_unique_for_overwrite<float[]>(element_count(rows, cols)));
}

DenseTensor DenseTensor::from_values(uint64_t rows, uint64_t cols, std::span<const float> values) {
    DenseTensor t = uninitialized(rows, cols);
    if (values.size() != t.values().size()) broken_invariant("tensor values must fill its shape");
    std::ranges::copy(values, t.values().begin());
    return t;
}

std::expected<DenseTensor, PredictError> matrix_to_tensor(const MatrixView& view) {
    if (view.cols == 0 ? !view.data.empty()
                       : view.data.size() % view.cols != 0 || view.data.size() / view.cols != view.rows) {
        return std::unexpected(PredictError("feature matrix must hold exactly rows x cols values"));
    }
    return DenseTensor::from_values(view.rows, view.cols, view.data);
}

DenseTensor matmul(const DenseTensor& x, const DenseTensor& w) {
    if (x.cols() != w.rows()) broken_invariant("matrix product needs x.cols == w.rows");
    DenseTensor y = DenseTensor::uninitialized(x.rows(), w.cols());
    if (y.values().empty()) return y;
    if (x.cols() == 0) {
        // An empty sum; OpenBLAS refuses the zero leading dimension it would need.
        std::ranges::fill(y.values(), 0.0f);
        return y;
    }
    const blasint m = blas_size(x.rows());
    const blasint n = blas_size(w.cols());
    const blasint k = blas_size(x.cols());
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1.0f, x.values().data(), k,
                w.values().data(), n, 0.0f, y.values().data(), n);
    return y;
}

void add_row_bias(DenseTensor& t, std::span<const float> bias) {
    if (bias.size() != t.cols()) broken_invariant("bias length must equal the column count");
    std::span<float> values = t.values();
    for (uint64_t start = 0; start < values.size(); start += bias.size()) {
        float* row = values.data() + start;
        for (size_t c = 0; c < bias.size(); ++c) row[c] += bias[c];
    }
}

void relu_in_place(DenseTensor& t) {
    for (float& v : t.values()) {
        if (v < 0.0f) v = 0.0f;
    }
}

float sigmoid(float x) {
    const float negated = x * -1.0f;
    const float exp_negated = expf(negated);
    const float one_plus = exp_negated + 1.0f;
    const float log_one_plus = logf(one_plus);
    const float negated_log = log_one_plus * -1.0f;
    return expf(negated_log);
}

void sigmoid_in_place(DenseTensor& t) {
    for (float& v : t.values()) v = sigmoid(v);
}

}  // namespace quillbramble
