/*
 * Checks the forward pass score_rows_into for ShallowMlp and MultiLabelMlp in several ways: on
 * hand-built networks, against a double-precision loop reference, for output-buffer sizes, on
 * ill-formed feature views, and under concurrent use. Networks come from layer and random_layer,
 * which wrap weights as a DenseTensor of d_in rows by d_out columns. Inputs are wrapped by
 * dense_view as packed rows. Output slots are prefilled with kUntouched so each test can tell
 * exactly which slots a pass wrote.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "backend/mlp_scorers.hpp"

namespace quillbramble {
namespace {

// Sentinel prefilled into output slots; any slot still holding it was not written.
constexpr float kUntouched = -7.0f;

DenseLayer layer(uint64_t d_in, uint64_t d_out, const std::vector<float>& weight,
                 std::optional<std::vector<float>> bias = std::nullopt) {
    return DenseLayer{DenseTensor::from_values(d_in, d_out, weight), std::move(bias)};
}

// Uniform in [-1, 1); the caller's seeded generator makes each test repeatable.
std::vector<float> random_values(size_t n, std::mt19937& rng) {
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

DenseLayer random_layer(uint64_t d_in, uint64_t d_out, std::mt19937& rng) {
    return layer(d_in, d_out, random_values(d_in * d_out, rng), random_values(d_out, rng));
}

// The forward pass written as plain loops, in double precision.
std::vector<double> reference_layer(const DenseLayer& l, const std::vector<double>& x,
                                    uint64_t rows, bool relu) {
    // Weights are read row-major with k input rows and n output columns, so element (p, j) sits at
    // p*n+j. relu serves the hidden layers and the logistic sigmoid serves the last layer.
    const uint64_t k = l.weight.rows(), n = l.weight.cols();
    std::vector<double> y(rows * n);
    for (uint64_t i = 0; i < rows; ++i) {
        for (uint64_t j = 0; j < n; ++j) {
            // A layer without a bias starts each sum at zero.
            double sum = l.bias ? (*l.bias)[j] : 0.0;
            for (uint64_t p = 0; p < k; ++p) sum += x[i * k + p] * l.weight.values()[p * n + j];
            y[i * n + j] = relu ? std::max(sum, 0.0) : 1.0 / (1.0 + std::exp(-sum));
        }
    }
    return y;
}

std::vector<double> reference_forward(const MultiLabelMlp& net, const std::vector<float>& x,
                                      uint64_t rows) {
    // Widens the input to double so the reference adds no float rounding between layers.
    std::vector<double> h(x.begin(), x.end());
    h = reference_layer(net.input, h, rows, true);
    h = reference_layer(net.hidden2, h, rows, true);
    return reference_layer(net.output, h, rows, false);
}

MatrixView dense_view(const std::vector<float>& storage, uint64_t rows, uint64_t cols) {
    // Wraps packed row-major storage of rows x cols floats as a MatrixView.
    return MatrixView{storage, rows, cols, cols, 0};
}

// Zero inputs through bias-free layers give a final sum of zero whatever the weights, so every
// score is sigmoid(0) = 0.5. The shallow net writes 2 rows x 1 label and leaves the last four
// slots alone, while the multi net fills all 2 x 3.
TEST(ScorerForward, RowOfZerosThroughBiasFreeLayersScoresOneHalf) {
    const std::vector<float> zeros(2 * 3, 0.0f);
    const ShallowMlp shallow{layer(3, 4, std::vector<float>(12, 0.25f)),
                             layer(4, 1, std::vector<float>(4, -0.5f))};
    const MultiLabelMlp multi{layer(3, 2, std::vector<float>(6, 1.0f)),
                              layer(2, 2, std::vector<float>(4, 1.0f)),
                              layer(2, 3, std::vector<float>(6, 1.0f))};
    std::vector<float> out(6, kUntouched);
    ASSERT_TRUE(score_rows_into(shallow, dense_view(zeros, 2, 3), out));
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, kUntouched, kUntouched, kUntouched, kUntouched}));
    ASSERT_TRUE(score_rows_into(multi, dense_view(zeros, 2, 3), out));
    EXPECT_EQ(out, std::vector<float>(6, 0.5f));
}

TEST(ScorerForward, SigmoidLimitsReachTheScores) {
    // relu(x) - relu(-x) == x: the output layer sees each row's input unchanged.
    const ShallowMlp identity{layer(1, 2, {1, -1}), layer(2, 1, {1, -1})};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0 lands on sigmoid's midpoint, 17 and 1e4 lie far in the positive tail, and -89 and -1e4 far
    // in the negative tail. NaN checks that the pass does not turn an undefined input into a
    // number.
    const std::vector<float> x{0.0f, 17.0f, 1e4f, -89.0f, -1e4f, nan};
    std::vector<float> out(x.size(), kUntouched);
    ASSERT_TRUE(score_rows_into(identity, dense_view(x, x.size(), 1), out));
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[4], 0.0f);
    EXPECT_TRUE(std::isnan(out[5]));
}

TEST(ScorerForward, StructureScoresMatchPlainLoopsRowAfterRowLabelFastest) {
    std::mt19937 rng(11);
    const MultiLabelMlp net{random_layer(5, 7, rng), random_layer(7, 4, rng),
                            random_layer(4, 2, rng)};
    // One row, a few rows and many rows, each with a fresh input drawn from the same generator.
    for (uint64_t rows : {1u, 3u, 50u}) {
        SCOPED_TRACE(rows);
        const std::vector<float> x = random_values(rows * 5, rng);
        const std::vector<double> expected = reference_forward(net, x, rows);
        std::vector<float> out(rows * 2, kUntouched);
        ASSERT_TRUE(score_rows_into(net, dense_view(x, rows, 5), out));
        for (size_t i = 0; i < out.size(); ++i) {
            // Scores are laid out row by row with a row's labels adjacent, so slot i is row i/2,
            // label i%2; for example, slot 5 is row 2, label 1.
            EXPECT_NEAR(out[i], expected[i], 1e-5) << "row " << i / 2 << " label " << i % 2;
        }
    }
}

TEST(ScorerForward, OutputBufferSizes) {
    std::mt19937 rng(3);
    const MultiLabelMlp net{random_layer(2, 3, rng), random_layer(3, 3, rng),
                            random_layer(3, 2, rng)};
    const std::vector<float> x = random_values(3 * 2, rng);
    // rows and out_len set up the call; ok and written say whether it succeeds and how many
    // leading slots it fills.
    struct Case {
        uint64_t rows;
        size_t out_len;
        bool ok;
        size_t written;
    } cases[] = {
        {3, 5, false, 0}, {3, 6, true, 6}, {3, 9, true, 6}, {0, 0, true, 0}, {0, 4, true, 0},
    };
    // With 2 labels, 3 rows need 6 slots. A buffer of 5 is refused and left untouched, while 9
    // gets 6 scores and keeps 3 sentinels. Zero rows succeed with any buffer, even an empty one.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.out_len << " slots");
        std::vector<float> out(c.out_len, kUntouched);
        // The storage is cut to exactly rows*2 floats, so zero rows use an empty span.
        const std::span<const float> storage(x.data(), c.rows * 2);
        const auto result = score_rows_into(net, MatrixView{storage, c.rows, 2, 2, 0}, out);
        ASSERT_EQ(result.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(result.error().message, "score output buffer is too small");
        }
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i] == kUntouched, i >= c.written) << "slot " << i;
        }
    }
}

TEST(ScorerForward, RefusesFeatureMatricesTheNetworkCannotRead) {
    std::mt19937 rng(5);
    const ShallowMlp net{random_layer(3, 4, rng), random_layer(4, 1, rng)};
    // The 12 values fit a 3x4 view, but that has 4 columns against the network's 3 inputs. A 3x3
    // view fits the network but leaves 3 values over.
    const std::vector<float> storage(12, 1.0f);
    struct Case {
        MatrixView matrix;
        const char* message;
    } cases[] = {
        {MatrixView{storage, 3, 4, 4, 0}, "feature matrix has 4 columns, expected 3"},
        {MatrixView{storage, 3, 3, 3, 0}, "feature matrix must hold exactly rows x cols values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<float> out(3, kUntouched);
        const auto result = score_rows_into(net, c.matrix, out);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.message);
        // A refused matrix leaves the output buffer exactly as it was.
        EXPECT_EQ(out, std::vector<float>(3, kUntouched));
    }
}

TEST(ScorerForward, ConcurrentPassesOnOneNetworkAgreeWithASerialPass) {
    // Large enough for OpenBLAS to split the products over its own threads.
    std::mt19937 rng(9);
    const ShallowMlp net{random_layer(97, 256, rng), random_layer(256, 1, rng)};
    const uint64_t rows = 2000;
    const std::vector<float> x = random_values(rows * 97, rng);
    std::vector<float> serial(rows);
    // The serial pass runs before any thread starts and is the reference for every thread.
    ASSERT_TRUE(score_rows_into(net, dense_view(x, rows, 97), serial));
    std::vector<std::vector<float>> outs(4, std::vector<float>(rows));
    std::vector<std::thread> threads;
    // Each thread owns one output vector and repeats the pass five times on the shared network and
    // input. Any shared scratch state in the pass would show up as rows that differ.
    for (auto& out : outs) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) ASSERT_TRUE(score_rows_into(net, dense_view(x, rows, 97), out));
        });
    }
    for (std::thread& t : threads) t.join();
    for (const auto& out : outs) {
        // Agreement within 1e-6, not exact equality, allows for summation order that varies with
        // threading.
        for (uint64_t r = 0; r < rows; ++r) ASSERT_NEAR(out[r], serial[r], 1e-6f) << "row " << r;
    }
}

}  // namespace
}  // namespace quillbramble
