/*
 * Checks benchmark_figures, which turns an iteration count, an input size in bytes and in
 * characters, an elapsed duration, and span and tagged-byte counts into totals and per-second
 * rates. The tests cover the plain arithmetic, totals that stop at the largest uint64_t instead of
 * wrapping, and a zero duration.
 */
#include "python/benchmark_figures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillbramble::python {
namespace {

using std::chrono::nanoseconds;
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(BenchmarkFigures, CountsAndRates) {
    // Four iterations of 6 bytes and 5 characters over 1.5 s give 24 bytes and 20 characters
    // processed, so the byte rate is 24 / 1.5 = 16 per second.
    const BenchmarkFigures f = benchmark_figures(4, 6, 5, nanoseconds(1'500'000'000), 3, 40);
    EXPECT_EQ(f.iterations, 4u);
    EXPECT_EQ(f.input_bytes, 6u);
    EXPECT_EQ(f.input_chars, 5u);
    EXPECT_EQ(f.processed_bytes, 24u);
    EXPECT_EQ(f.processed_chars, 20u);
    EXPECT_DOUBLE_EQ(f.seconds, 1.5);
    EXPECT_DOUBLE_EQ(f.bytes_per_second, 16.0);
    EXPECT_DOUBLE_EQ(f.chars_per_second, 20.0 / 1.5);
    // MiB here is 1048576 = 2^20 bytes; an exact comparison holds because the same division is
    // expected.
    EXPECT_EQ(f.mib_per_second, f.bytes_per_second / 1048576.0);
    EXPECT_EQ(f.span_count, 3u);
    EXPECT_EQ(f.tagged_bytes, 40u);
}

// (2^32 - 1) x 2^32 = 2^64 - 2^32 still fits, so it is kept exactly, while 2^32 x 2^32 and kMax x
// 2 clamp to kMax; zero bytes stay zero even with kMax iterations.
TEST(BenchmarkFigures, ProductsSaturate) {
    const struct {
        uint64_t bytes, iterations, expected;
    } cases[] = {
        {kMax, 1, kMax},
        {kMax, 2, kMax},
        {uint64_t{1} << 32, uint64_t{1} << 32, kMax},
        {(uint64_t{1} << 32) - 1, uint64_t{1} << 32, kMax - (uint64_t{1} << 32) + 1},
        {0, kMax, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " x " << c.iterations);
        const BenchmarkFigures f = benchmark_figures(c.iterations, c.bytes, c.bytes,
                                                     nanoseconds(1'000'000'000), 0, 0);
        EXPECT_EQ(f.processed_bytes, c.expected);
        EXPECT_EQ(f.processed_chars, c.expected);
    }
}

TEST(BenchmarkFigures, ZeroTimeDividesByTheSmallestNormalDouble) {
    const BenchmarkFigures some = benchmark_figures(1, 4, 1, nanoseconds(0), 0, 0);
    EXPECT_EQ(some.seconds, 0.0);
    // 4 divided by 2.2250738585072014e-308 overflows to infinity, while 1 divided by it stays
    // finite, and a zero count gives 0 rather than NaN.
    EXPECT_TRUE(std::isinf(some.bytes_per_second));
    EXPECT_EQ(some.chars_per_second, 1.0 / 2.2250738585072014e-308);
    const BenchmarkFigures none = benchmark_figures(1, 0, 0, nanoseconds(0), 0, 0);
    EXPECT_EQ(none.bytes_per_second, 0.0);
    EXPECT_EQ(none.mib_per_second, 0.0);
}

}  // namespace
}  // namespace quillbramble::python
