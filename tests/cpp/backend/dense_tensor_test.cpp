/*
 * Checks the dense tensor helpers against direct computations: matmul against a plain triple loop
 * on random sizes and with an empty inner dimension, row bias and ReLU done separately or in one
 * pass with NaN and signed zeros, where sigmoid reaches exactly 0 or 1, and the exact size check
 * when a matrix view becomes a tensor.
 */
#include "backend/dense_tensor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace quillbramble {
namespace {

DenseTensor random_tensor(uint64_t rows, uint64_t cols, std::mt19937& rng) {
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> values(rows * cols);
    for (float& v : values) v = dist(rng);
    return DenseTensor::from_values(rows, cols, values);
}

TEST(DenseTensor, MatmulAgreesWithPlainTripleLoop) {
    // The fixed seed gives the same 40 trials, with each dimension between 1 and 70, on every run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint64_t> size(1, 70);
    for (int trial = 0; trial < 40; ++trial) {
        const uint64_t m = size(rng), k = size(rng), n = size(rng);
        SCOPED_TRACE(testing::Message() << m << " x " << k << " x " << n);
        const DenseTensor x = random_tensor(m, k, rng);
        const DenseTensor w = random_tensor(k, n, rng);
        const DenseTensor y = matmul(x, w);
        ASSERT_EQ(y.rows(), m);
        ASSERT_EQ(y.cols(), n);
        for (uint64_t i = 0; i < m; ++i) {
            for (uint64_t j = 0; j < n; ++j) {
                double sum = 0.0;
                for (uint64_t p = 0; p < k; ++p) {
                    sum += double(x.values()[i * k + p]) * double(w.values()[p * n + j]);
                }
                ASSERT_NEAR(y.values()[i * n + j], sum, 1e-4) << "at " << i << ", " << j;
            }
        }
    }
}

TEST(DenseTensor, MatmulWithEmptyInnerDimensionGivesZeros) {
    const DenseTensor x = DenseTensor::uninitialized(3, 0);
    const DenseTensor w = DenseTensor::uninitialized(0, 2);
    // With k = 0 every entry is an empty sum, so all 3 x 2 outputs must be 0 even though both
    // inputs were left uninitialized.
    const DenseTensor y = matmul(x, w);
    EXPECT_EQ(std::vector<float>(y.values().begin(), y.values().end()), std::vector<float>(6, 0.0f));
}

TEST(DenseTensor, BiasThenReluSeparateOrInOnePass) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> values{1, -2, 0, -4, 5, nan, -0.0f, 3, -1};
    const std::vector<float> bias{0.5f, 1.0f, -0.0f};
    for (bool fused : {false, true}) {
        SCOPED_TRACE(fused ? "one pass" : "two passes");
        DenseTensor t = DenseTensor::from_values(3, 3, values);
        if (fused) {
            add_row_bias_relu(t, bias);
        } else {
            add_row_bias(t, bias);
            relu_in_place(t);
        }
        const std::span<const float> v = t.values();
        // bias[j] goes to column j of every row, so row 0 becomes 1.5, -1 and 0 before ReLU zeroes
        // the -1, and NaN plus 1.0 stays NaN through ReLU.
        const float expected[] = {1.5f, 0, 0, 0, 6, nan, 0.5f, 4, 0};
        for (size_t i = 0; i < v.size(); ++i) {
            // NaN never compares equal, so it is checked with isnan.
            if (std::isnan(expected[i])) {
                EXPECT_TRUE(std::isnan(v[i])) << "at " << i;
            } else {
                EXPECT_EQ(v[i], expected[i]) << "at " << i;
            }
        }
    }
    // -0.0 is not below 0: it stays as it is.
    DenseTensor negative_zero = DenseTensor::from_values(1, 1, std::vector<float>{-0.0f});
    relu_in_place(negative_zero);
    // EXPECT_EQ would also accept +0.0, since -0.0 == 0.0; only signbit tells them apart.
    EXPECT_TRUE(std::signbit(negative_zero.values()[0]));
}

TEST(DenseTensor, SigmoidLimits) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        float expected;
    } cases[] = {
        {0.0f, 0.5f},     {16.7f, 1.0f},   {17.0f, 1.0f},  {1e30f, 1.0f}, {inf, 1.0f},
        {-88.73f, 0.0f},  {-89.0f, 0.0f},  {-1e30f, 0.0f}, {-inf, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Exact equality: from 16.7 up the result is exactly 1.0f, and from -88.73 down exactly
        // 0.0f.
        EXPECT_EQ(sigmoid(c.x), c.expected);
    }
    EXPECT_TRUE(std::isnan(sigmoid(std::numeric_limits<float>::quiet_NaN())));
    // Just inside both limits the result is still strictly between 0 and 1.
    EXPECT_LT(sigmoid(16.0f), 1.0f);
    EXPECT_GT(sigmoid(-88.0f), 0.0f);
}

TEST(DenseTensor, MatrixToTensorNeedsExactlyRowsTimesColsValues) {
    const std::vector<float> storage{1, 2, 3, 4, 5, 6};
    const DenseTensor t = *matrix_to_tensor(MatrixView{storage, 2, 3, 3, 0});
    EXPECT_EQ(std::vector<float>(t.values().begin(), t.values().end()), storage);
    // Three values (one row) and twelve (four rows) must both fail with the same message.
    for (uint64_t rows : {1u, 4u}) {
        SCOPED_TRACE(rows);
        const auto bad = matrix_to_tensor(MatrixView{storage, rows, 3, 3, 0});
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().message, "feature matrix must hold exactly rows x cols values");
    }
}

}  // namespace
}  // namespace quillbramble
