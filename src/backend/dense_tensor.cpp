#include "backend/dense_tensor.hpp"

#include <cblas.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace quillbramble {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kCacheLine = 64;

uint64_t element_count(uint64_t rows, uint64_t cols) {
    if (cols != 0 && rows > std::numeric_limits<uint64_t>::max() / cols) {
        throw std::bad_array_new_length();
    }
    return rows * cols;
}

// Uninitialized storage for `count` floats, released with std::free.
float* allocate_floats(uint64_t count) {
    if (count > (std::numeric_limits<size_t>::max() - kHugePage) / sizeof(float)) {
        throw std::bad_array_new_length();
    }
    const size_t bytes = count * sizeof(float);
    const size_t align = bytes >= kHugePage ? kHugePage : kCacheLine;
    // aligned_alloc wants a whole number of alignments, and at least one.
    const size_t rounded = (bytes + align - 1) / align * align + (bytes == 0 ? align : 0);
    void* p = std::aligned_alloc(align, rounded);
    if (p == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Advice only: where huge pages are off, the kernel ignores it.
    if (align == kHugePage) madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<float*>(p);
}

float relu(float v) {
    // A select, not a conditional store: the compiler vectorizes it, and a
    // branch on the sign of trained activations mispredicts half the time.
    return v < 0.0f ? 0.0f : v;
}

// OpenBLAS here takes 32-bit sizes; a batch beyond them cannot be handed over.
blasint blas_size(uint64_t n) {
    if (n > static_cast<uint64_t>(INT_MAX)) broken_invariant("matrix size must fit BLAS integers");
    return static_cast<blasint>(n);
}

// row[c] = finish(row[c] + bias[c]) over every row.
template <class Finish>
void add_row_bias_then(DenseTensor& t, std::span<const float> bias, Finish finish) {
    if (bias.size() != t.cols()) broken_invariant("bias length must equal the column count");
    std::span<float> values = t.values();
    for (uint64_t start = 0; start < values.size(); start += bias.size()) {
        float* row = values.data() + start;
        for (size_t c = 0; c < bias.size(); ++c) row[c] = finish(row[c] + bias[c]);
    }
}

}  // namespace

void DenseTensor::FreeStorage::operator()(float* p) const { std::free(p); }

DenseTensor DenseTensor::uninitialized(uint64_t rows, uint64_t cols) {
    return DenseTensor(rows, cols, Storage(allocate_floats(element_count(rows, cols))));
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
    add_row_bias_then(t, bias, [](float v) { return v; });
}

void relu_in_place(DenseTensor& t) {
    for (float& v : t.values()) v = relu(v);
}

void add_row_bias_relu(DenseTensor& t, std::span<const float> bias) {
    add_row_bias_then(t, bias, relu);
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
