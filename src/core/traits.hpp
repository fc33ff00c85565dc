// The three interfaces on which feature extraction and scoring agree.
//
// The appender contract (what every FeatureAppender::append_into does, in
// this order) lives with CompositeFeatureKernel in kernels/composite_kernel.hpp.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/data.hpp"
#include "core/error.hpp"
#include "core/text.hpp"

namespace quillbramble {

// One block of feature columns. Immutable once built; safe to share between
// threads. `out` is the appender's own block (cols == block().width).
// `scratch` belongs to the caller and is passed through unchanged.
template <class T>
class FeatureAppender {
public:
    virtual ~FeatureAppender() = default;
    virtual FeatureBlock block() const = 0;
    virtual Status<FeatureError> append_into(TextBytes text, std::span<const BytePos> positions,
                                             BasicMatrixViewMut<T>& out,
                                             std::vector<uint8_t>& scratch) const = 0;
};

// A complete feature extractor: fills row i of `out` from positions[i].
template <class T>
class FeatureKernel {
public:
    virtual ~FeatureKernel() = default;
    virtual Status<FeatureError> extract_into(TextBytes text, std::span<const BytePos> positions,
                                              BasicMatrixViewMut<T>& out,
                                              std::vector<uint8_t>& scratch) const = 0;
};

// A scorer giving one score per row. `out` must hold at least one slot per
// row; slots past the rows are never written, and the matrix is not changed.
template <class In, class Score>
class BatchPredictor {
public:
    virtual ~BatchPredictor() = default;
    virtual Status<PredictError> predict_into(const BasicMatrixView<In>& matrix,
                                              std::span<Score> out) const = 0;
};

// The system works in single precision throughout.
using FloatFeatureAppender = FeatureAppender<float>;
using FloatBatchPredictor = BatchPredictor<float, float>;

}  // namespace quillbramble
