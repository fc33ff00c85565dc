// The scorers' forward passes. Each copies the feature matrix once into a
// tensor and takes it through the layers as whole-batch matrix products; the
// memory a call needs grows with rows x the widest layer.
#include <algorithm>
#include <string>

#include "backend/mlp_scorers.hpp"

namespace quillbramble {
namespace {

template <class Network>
Status<PredictError> score_rows(const Network& network, const MatrixView& matrix,
                                std::span<float> out) {
    const uint64_t rows = matrix.rows;
    const uint64_t scores_per_row = network.output.weight.cols();
    // Compared by division: rows x scores_per_row may not fit 64 bits.
    if (rows != 0 && out.size() / rows < scores_per_row) {
        return std::unexpected(PredictError("score output buffer is too small"));
    }
    if (rows == 0) return {};
    const uint64_t input_width = network.input.weight.rows();
    if (matrix.cols != input_width) {
        return std::unexpected(PredictError("feature matrix has " + std::to_string(matrix.cols) +
                                            " columns, expected " + std::to_string(input_width)));
    }
    auto x = matrix_to_tensor(matrix);
    if (!x) return std::unexpected(std::move(x.error()));
    const DenseTensor scores = network.forward(*x);
    std::ranges::copy(scores.values(), out.begin());
    return {};
}

}  // namespace

DenseTensor ShallowMlp::forward(const DenseTensor& x) const {
    const DenseTensor h = input.forward_relu(x);
    DenseTensor y = output.forward(h);
    sigmoid_in_place(y);
    return y;
}

DenseTensor MultiLabelMlp::forward(const DenseTensor& x) const {
    const DenseTensor h1 = input.forward_relu(x);
    const DenseTensor h2 = hidden2.forward_relu(h1);
    DenseTensor y = output.forward(h2);
    sigmoid_in_place(y);
    return y;
}

Status<PredictError> score_rows_into(const ShallowMlp& network, const MatrixView& matrix,
                                     std::span<float> out) {
    return score_rows(network, matrix, out);
}

Status<PredictError> score_rows_into(const MultiLabelMlp& network, const MatrixView& matrix,
                                     std::span<float> out) {
    return score_rows(network, matrix, out);
}

Status<PredictError> BurnShallowMlpModel::predict_into(const MatrixView& matrix,
                                                       std::span<float> out) const {
    return score_rows(model_, matrix, out);
}

Status<PredictError> BurnMultiLabelMlpModel::predict_flat_into(const MatrixView& matrix,
                                                               std::span<float> out) const {
    return score_rows(model_, matrix, out);
}

}  // namespace quillbramble
