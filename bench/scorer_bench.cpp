// Throughput of the sentence scorer's forward pass at the default sizes
// (97 feature columns -> 256 hidden -> 1 score) for growing batches, set
// against the machine's single-precision sgemm peak measured in the same run
// (a square product through the same tensor layer).
//
// Usage: scorer_bench. OPENBLAS_NUM_THREADS limits OpenBLAS's worker threads.
#include <cblas.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "backend/mlp_scorers.hpp"

namespace qb = quillbramble;

namespace {

constexpr uint64_t kInputDim = 97;
constexpr uint64_t kHiddenDim = 256;

std::vector<float> random_values(size_t n, std::mt19937& rng, float lo, float hi) {
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

qb::DenseLayer random_layer(uint64_t d_in, uint64_t d_out, std::mt19937& rng) {
    return qb::DenseLayer{qb::DenseTensor::from_values(d_in, d_out, random_values(d_in * d_out, rng, -0.1f, 0.1f)),
                          random_values(d_out, rng, -0.1f, 0.1f)};
}

// The best wall time of `run` over at least `min_runs` runs and at least
// `min_seconds` in all.
template <class Run>
double best_seconds(Run&& run, int min_runs, double min_seconds) {
    double best = 1e300, total = 0.0;
    for (int i = 0; i < min_runs || total < min_seconds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, s);
        total += s;
    }
    return best;
}

double sgemm_peak_gflops(std::mt19937& rng) {
    const uint64_t n = 2048;
    const qb::DenseTensor a = qb::DenseTensor::from_values(n, n, random_values(n * n, rng, -1.0f, 1.0f));
    const qb::DenseTensor b = qb::DenseTensor::from_values(n, n, random_values(n * n, rng, -1.0f, 1.0f));
    const double s = best_seconds([&] { (void)qb::matmul(a, b); }, 5, 2.0);
    return 2.0 * double(n) * double(n) * double(n) / s / 1e9;
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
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
    const double flops_per_row = 2.0 * double(kInputDim * kHiddenDim + kHiddenDim);
    std::printf("%10s %12s %14s %10s %10s %14s\n", "rows", "seconds", "rows/s", "GFLOP/s",
                "of peak", "peak RSS MiB");
    for (uint64_t rows : {10'000u, 100'000u, 1'000'000u}) {
        const std::vector<float> features = random_values(rows * kInputDim, rng, 0.0f, 1.0f);
        const qb::MatrixView matrix{features, rows, kInputDim, kInputDim, 0};
        std::vector<float> scores(rows);
        const double s = best_seconds(
            [&] {
                if (!qb::score_rows_into(network, matrix, scores)) std::abort();
            },
            3, 1.0);
        const double gflops = flops_per_row * double(rows) / s / 1e9;
        std::printf("%10llu %12.4f %14.0f %10.1f %9.1f%% %14.0f\n",
                    static_cast<unsigned long long>(rows), s, double(rows) / s, gflops,
                    100.0 * gflops / peak, peak_rss_mib());
    }
    return 0;
}
