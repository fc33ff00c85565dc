// The two scorers: the sentence scorer (a two-layer perceptron, one
// probability per feature row) and the structure scorer (a three-layer
// perceptron, one probability per feature row and label).
//
// A scorer is built only by its load_named_mpk, which takes every weight and
// bias from a weight file, and is read-only afterwards: any number of forward
// passes may share it. A forward pass scores the whole feature matrix as one
// batch, one sgemm per layer, and keeps nothing after it returns.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "backend/dense_layer.hpp"
#include "backend/weight_record.hpp"
#include "core/data.hpp"
#include "core/error.hpp"
#include "core/traits.hpp"

namespace quillbramble {

// input -> ReLU -> output -> sigmoid.
struct ShallowMlp {
    DenseLayer input;
    DenseLayer output;

    DenseTensor forward(const DenseTensor& x) const;
};

// input -> ReLU -> hidden2 -> ReLU -> output -> sigmoid.
struct MultiLabelMlp {
    DenseLayer input;
    DenseLayer hidden2;
    DenseLayer output;

    DenseTensor forward(const DenseTensor& x) const;
};

// Scores every row of `matrix` with `network` and writes the row-major
// result, one value per row and output column, to the start of `out`. `out`
// must hold at least that many slots ("score output buffer is too small"
// otherwise, before any work); the slots after them are not written, and with
// 0 rows nothing is. The matrix must be dense, with as many columns as the
// network's input layer has rows.
Status<PredictError> score_rows_into(const ShallowMlp& network, const MatrixView& matrix,
                                     std::span<float> out);
Status<PredictError> score_rows_into(const MultiLabelMlp& network, const MatrixView& matrix,
                                     std::span<float> out);

// The sentence scorer: out[r] is the boundary probability of row r. Loading
// refuses a file whose output layer is not one column wide.
class BurnShallowMlpModel final : public FloatBatchPredictor {
public:
    // Fails before any file access when a size is 0. The file's shapes are
    // taken as they stand, so the hidden size passed in serves only that
    // check; but the file must fit the forward pass: its input weight
    // input_dim rows, each weight as many rows as the one before has columns,
    // each bias as many values as its weight has columns, and one output
    // column.
    static std::expected<BurnShallowMlpModel, BurnModelIoError> load_named_mpk(
        uint64_t input_dim, uint64_t hidden_dim, std::filesystem::path path);

    Status<PredictError> predict_into(const MatrixView& matrix,
                                      std::span<float> out) const override;

    const ShallowMlp& model() const { return model_; }

private:
    explicit BurnShallowMlpModel(ShallowMlp model) : model_(std::move(model)) {}

    ShallowMlp model_;
};

// The structure scorer: out[r * n_labels + l] is the probability of row r and
// label l, label fastest. Loading refuses a file whose output layer is not
// n_labels wide.
class BurnMultiLabelMlpModel {
public:
    // As BurnShallowMlpModel::load_named_mpk, with two hidden sizes that serve
    // only the check for 0, and output_dim (n_labels) output columns.
    static std::expected<BurnMultiLabelMlpModel, BurnModelIoError> load_named_mpk(
        uint64_t input_dim, uint64_t hidden_dim1, uint64_t hidden_dim2, uint64_t output_dim,
        std::filesystem::path path);

    Status<PredictError> predict_flat_into(const MatrixView& matrix, std::span<float> out) const;

    const MultiLabelMlp& model() const { return model_; }
    uint64_t n_labels() const { return n_labels_; }

private:
    BurnMultiLabelMlpModel(MultiLabelMlp model, uint64_t n_labels)
        : model_(std::move(model)), n_labels_(n_labels) {}

    MultiLabelMlp model_;
    uint64_t n_labels_;
};

}  // namespace quillbramble
