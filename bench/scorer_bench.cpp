// Throughput of the sentence scorer's forward pass at the default sizes
// (97 feature columns -> 256 hidden -> 1 score) for growing batches, set
// against the machine's single-precision sgemm peak measured in the same run
// (a square product through the same tensor layer).
//
// Usage: scorer_bench. OPENBLAS_NUM_THREADS limits OpenBLAS's worker threads.
#include <cblas.h>

#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "backend/mlp_scorers.hpp"
#include "bench_support.hpp"

namespace qb = quillbramble;
using qb::bench::best_seconds;
using qb::bench::peak_rss_mib;

namespace {

// Measures the throughput of a two-layer scorer's forward pass on random weights and features for
// batches of 10,000, 100,000 and 1,000,000 rows, and rates each batch's GFLOP/s against a square
// matrix product timed first in the same run. Every random value comes from one seeded generator,
// so the order of the draws fixes the data.
constexpr uint64_t kInputDim = 97;
constexpr uint64_t kHiddenDim = 256;

std::vector<float> random_values(size_t n, std::mt19937& rng, float lo, float hi) {
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// Weights and biases are uniform in [-0.1, 0.1]; the weights are drawn before the biases from the
// shared generator.
qb::DenseLayer random_layer(uint64_t d_in, uint64_t d_out, std::mt19937& rng) {
    return qb::DenseLayer{qb::DenseTensor::from_values(d_in, d_out, random_values(d_in * d_out, rng, -0.1f, 0.1f)),
                          random_values(d_out, rng, -0.1f, 0.1f)};
}

double sgemm_peak_gflops(std::mt19937& rng) {
    const uint64_t n = 2048;
    const qb::DenseTensor a = qb::DenseTensor::from_values(n, n, random_values(n * n, rng, -1.0f, 1.0f));
    const qb::DenseTensor b = qb::DenseTensor::from_values(n, n, random_values(n * n, rng, -1.0f, 1.0f));
    // At least five runs and at least two seconds in all; the product is discarded, only its time
    // counts.
    const double s = best_seconds(5, [&] { (void)qb::matmul(a, b); }, 2.0);
    // Each of the n*n outputs takes n multiply-adds, so 2n^3 flops: about 17.2 GFLOP for n = 2048.
    return 2.0 * double(n) * double(n) * double(n) / s / 1e9;
}

}  // namespace

int main() {
    std::mt19937 rng(42);
    std::printf("OpenBLAS threads: %d (hardware threads: %u)\n", openblas_get_num_threads(),
                std::thread::hardware_concurrency());
    const double peak = sgemm_peak_gflops(rng);
    std::printf("square sgemm 2048^3: %.1f GFLOP/s\n\n", peak);

    // The scorer's network; BurnShallowMlpModel::predict_into runs exactly this pass.
    const qb::ShallowMlp network{random_layer(kInputDim, kHiddenDim, rng),
                                 random_layer(kHiddenDim, 1, rng)};
    // 97*256 multiply-adds for the hidden layer plus 256 for the single score, times two: 2 *
    // 25,088 = 50,176 flops per row.
    const double flops_per_row = 2.0 * double(kInputDim * kHiddenDim + kHiddenDim);
    std::printf("%10s %12s %14s %10s %10s %14s\n", "rows", "seconds", "rows/s", "GFLOP/s",
                "of peak", "peak RSS MiB");
    for (uint64_t rows : {10'000u, 100'000u, 1'000'000u}) {
        const std::vector<float> features = random_values(rows * kInputDim, rng, 0.0f, 1.0f);
        const qb::MatrixView matrix{features, rows, kInputDim, kInputDim, 0};
        std::vector<float> scores(rows);
        // A failed pass aborts rather than being timed; each batch takes the best of at least
        // three runs and one second.
        const double s = best_seconds(
            3, [&] { if (!qb::score_rows_into(network, matrix, scores)) std::abort(); }, 1.0);
        const double gflops = flops_per_row * double(rows) / s / 1e9;
        std::printf("%10llu %12.4f %14.0f %10.1f %9.1f%% %14.0f\n",
                    static_cast<unsigned long long>(rows), s, double(rows) / s, gflops,
                    100.0 * gflops / peak, peak_rss_mib());
    }
    return 0;
}
