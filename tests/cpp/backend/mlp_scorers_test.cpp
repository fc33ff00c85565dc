/*
 * Loads sentence and structure scorers from weight files written into a per-fixture temporary
 * directory. Each loaded model is compared with a network built straight from the same
 * DenseLayerWeights through as_layer, and scored with score_rows_into. Dimension checks run before
 * the path is ever opened. Files whose layer shapes do not chain are refused with a message that
 * names the layer and the size that was expected.
 */
#include "backend/mlp_scorers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/weight_file_writer.hpp"

namespace quillbramble {
namespace {

namespace fs = std::filesystem;
using test_support::DenseLayerWeights;

// Fills d_in*d_out weights with 0.1*(i%7)-0.3, which cycles through -0.3, -0.2 … 0.3, so every
// layer is non-trivial but repeatable. When a bias is kept, it is 0.05 for each output.
DenseLayerWeights weights(uint64_t d_in, uint64_t d_out, bool with_bias = true) {
    DenseLayerWeights w;
    w.d_input = d_in;
    w.d_output = d_out;
    for (uint64_t i = 0; i < d_in * d_out; ++i) w.weight.push_back(0.1f * float(i % 7) - 0.3f);
    if (with_bias) w.bias = std::vector<float>(d_out, 0.05f);
    return w;
}

// Builds the in-memory layer from the same values the file carries, giving the reference network
// that loaded models are compared against.
DenseLayer as_layer(const DenseLayerWeights& w) {
    return DenseLayer{DenseTensor::from_values(w.d_input, w.d_output, w.weight), w.bias};
}

class ScorerLoading : public testing::Test {
protected:
    fs::path write_sentence(const DenseLayerWeights& input, const DenseLayerWeights& output) {
        test_support::write_sentence_scorer_file(dir_ / "sentence.mpk", input, output);
        return dir_ / "sentence.bin";
    }
    fs::path write_structure(const DenseLayerWeights& input, const DenseLayerWeights& hidden2,
                             const DenseLayerWeights& output) {
        test_support::write_structure_scorer_file(dir_ / "structure.mpk", input, hidden2, output);
        return dir_ / "structure.bin";
    }

    test_support::TempDir temp_;
    // Initialised from temp_, which is declared first, so the directory exists before any path is
    // formed from it.
    const fs::path dir_ = temp_.path();
};

// The path's parent directory does not exist, so a recorder error would appear instead if a size
// check ran after trying to open the file.
TEST_F(ScorerLoading, ZeroSizeFailsBeforeAnyFileAccess) {
    const fs::path nowhere = dir_ / "missing" / "weights.bin";
    const char* shallow = "burn shallow MLP load requires positive input_dim and hidden_dim";
    const char* multi = "burn multi-label MLP load requires positive dimensions";
    EXPECT_EQ(BurnShallowMlpModel::load_named_mpk(0, 4, nowhere).error().message, shallow);
    EXPECT_EQ(BurnShallowMlpModel::load_named_mpk(4, 0, nowhere).error().message, shallow);
    // Each row sets one of the four multi-label dimensions to zero in turn.
    const uint64_t sizes[][4] = {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << s[1] << s[2] << s[3]);
        EXPECT_EQ(BurnMultiLabelMlpModel::load_named_mpk(s[0], s[1], s[2], s[3], nowhere)
                      .error()
                      .message,
                  multi);
    }
}

TEST_F(ScorerLoading, MissingFileIsARecorderError) {
    const auto model = BurnShallowMlpModel::load_named_mpk(3, 4, dir_ / "absent.bin");
    ASSERT_FALSE(model);
    EXPECT_TRUE(model.error().message.starts_with("burn model recorder error: FileNotFound("))
        << model.error().message;
}

TEST_F(ScorerLoading, SentenceScorerTakesTheFileSizesAndScoresLikeItsNetwork) {
    // The file's hidden width (5) wins over the hidden_dim passed in (64).
    const DenseLayerWeights input = weights(3, 5), output = weights(5, 1);
    const auto model = BurnShallowMlpModel::load_named_mpk(3, 64, write_sentence(input, output));
    ASSERT_TRUE(model) << model.error().message;
    // The input weight's columns are the hidden width, so 5 here shows the file's size was taken
    // over the 64 passed in.
    EXPECT_EQ(model->model().input.weight.cols(), 5u);

    const std::vector<float> x{1, 0, -1, 0.5f, 2, 0, 0, 0, 3};
    const MatrixView matrix{x, 3, 3, 3, 0};
    // out has one slot more than the three rows need and is prefilled with -7, so the final
    // comparison proves only rows x 1 scores are written.
    std::vector<float> expected(3), out(4, -7.0f);
    ASSERT_TRUE(score_rows_into(ShallowMlp{as_layer(input), as_layer(output)}, matrix, expected));
    const FloatBatchPredictor& predictor = *model;
    ASSERT_TRUE(predictor.predict_into(matrix, out));
    EXPECT_EQ(out, (std::vector<float>{expected[0], expected[1], expected[2], -7.0f}));
    // Two slots for three rows must fail rather than write a partial result.
    EXPECT_EQ(predictor.predict_into(matrix, std::span(out).first(2)).error().message,
              "score output buffer is too small");
}

TEST_F(ScorerLoading, LayersWithoutBiasComputeTheProductAlone) {
    const auto model = BurnShallowMlpModel::load_named_mpk(
        2, 3, write_sentence(weights(2, 3, false), weights(3, 1, false)));
    ASSERT_TRUE(model) << model.error().message;
    EXPECT_FALSE(model->model().input.bias);
    const std::vector<float> zeros(2, 0.0f);
    std::vector<float> out(1);
    ASSERT_TRUE(model->predict_into(MatrixView{zeros, 1, 2, 2, 0}, out));
    // With no biases and a zero input, the hidden layer is relu(0) = 0 and the output sum is 0, so
    // the score is sigmoid(0) = 0.5 exactly.
    EXPECT_EQ(out[0], 0.5f);
}

TEST_F(ScorerLoading, StructureScorerHasOutputDimLabels) {
    const DenseLayerWeights input = weights(4, 6), hidden2 = weights(6, 3), output = weights(3, 2);
    // The hidden widths passed (1 and 1) differ from the file's 6 and 3; only the label count 2
    // matches the file's output width.
    const auto model = BurnMultiLabelMlpModel::load_named_mpk(
        4, 1, 1, 2, write_structure(input, hidden2, output));
    ASSERT_TRUE(model) << model.error().message;
    EXPECT_EQ(model->n_labels(), 2u);

    const std::vector<float> x{1, 2, 3, 4, -1, 0, 1, 0};
    const MatrixView matrix{x, 2, 4, 4, 0};
    // Two rows of two labels fill all four slots.
    std::vector<float> expected(4), out(4);
    ASSERT_TRUE(score_rows_into(
        MultiLabelMlp{as_layer(input), as_layer(hidden2), as_layer(output)}, matrix, expected));
    ASSERT_TRUE(model->predict_flat_into(matrix, out));
    EXPECT_EQ(out, expected);
}

TEST_F(ScorerLoading, FilesThatDoNotFitTheForwardPassAreRefused) {
    // Dropping one value leaves 2 biases for the 3 weight columns.
    DenseLayerWeights short_bias = weights(4, 3);
    short_bias.bias->pop_back();
    struct Case {
        DenseLayerWeights input, hidden2, output;
        const char* message;
    } sentence_cases[] = {
        {weights(5, 3), {}, weights(3, 1),
         "burn shallow MLP layer `input` weight has 5 rows, expected input_dim 4"},
        {short_bias, {}, weights(3, 1),
         "burn shallow MLP layer `input` bias has 2 values, expected the 3 columns of its weight"},
        {weights(4, 3), {}, weights(2, 1),
         "burn shallow MLP layer `output` weight has 2 rows, expected the 3 columns of layer "
         "`input`"},
        {weights(4, 3), {}, weights(3, 2),
         "burn shallow MLP layer `output` weight has 2 columns, expected 1"},
    }, structure_cases[] = {
        {weights(4, 3), weights(2, 2), weights(2, 2),
         "burn multi-label MLP layer `hidden2` weight has 2 rows, expected the 3 columns of "
         "layer `input`"},
        {weights(4, 3), weights(3, 2), weights(2, 3),
         "burn multi-label MLP layer `output` weight has 3 columns, expected 2"},
        {weights(4, 3), weights(3, 2), weights(2, 1),
         "burn multi-label MLP layer `output` weight has 1 columns, expected 2"},
    };
    for (const Case& c : sentence_cases) {
        SCOPED_TRACE(c.message);
        // Loaded with input_dim 4, so the first case fails on its 5 weight rows. Each later case
        // breaks one link in the chain from input columns to output rows to a single output
        // column.
        const auto model = BurnShallowMlpModel::load_named_mpk(4, 3, write_sentence(c.input, c.output));
        ASSERT_FALSE(model);
        EXPECT_EQ(model.error().message, c.message);
    }
    for (const Case& c : structure_cases) {
        SCOPED_TRACE(c.message);
        // Loaded expecting 2 labels, so outputs of 3 or 1 columns are refused, as is a hidden2
        // whose 2 rows do not match the input layer's 3 columns.
        const auto model = BurnMultiLabelMlpModel::load_named_mpk(
            4, 3, 2, 2, write_structure(c.input, c.hidden2, c.output));
        ASSERT_FALSE(model);
        EXPECT_EQ(model.error().message, c.message);
    }
}

}  // namespace
}  // namespace quillbramble
