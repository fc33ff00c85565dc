// The figures of Segmenter.benchmark, computed from the counts and the
// measured time alone. Free of Python so that the C++ tests reach the cases a
// Python caller cannot (products beyond 64 bits, a clock that did not move).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

#include "core/saturating.hpp"

namespace quillbramble::python {

struct BenchmarkFigures {
    uint64_t iterations = 0;
    uint64_t input_bytes = 0;
    uint64_t input_chars = 0;
    uint64_t processed_bytes = 0;
    uint64_t processed_chars = 0;
    double seconds = 0.0;
    double bytes_per_second = 0.0;
    double chars_per_second = 0.0;
    double mib_per_second = 0.0;
    uint64_t span_count = 0;
    uint64_t tagged_bytes = 0;
};

// `iterations` runs over a text of `input_bytes` bytes and `input_chars`
// characters took `elapsed`; the last run gave `span_count` spans and
// `tagged_bytes` bytes of tagged text. Rates are over all runs together.
inline BenchmarkFigures benchmark_figures(uint64_t iterations, uint64_t input_bytes,
                                          uint64_t input_chars, std::chrono::nanoseconds elapsed,
                                          uint64_t span_count, uint64_t tagged_bytes) {
    BenchmarkFigures figures;
    figures.iterations = iterations;
    figures.input_bytes = input_bytes;
    figures.input_chars = input_chars;
    figures.processed_bytes = saturating_mul(input_bytes, iterations);
    figures.processed_chars = saturating_mul(input_chars, iterations);
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    figures.seconds = static_cast<double>(whole.count()) +
                      static_cast<double>((elapsed - whole).count()) / 1000000000.0;
    // The smallest normal double keeps a zero interval from dividing by 0.
    const double divisor = std::max(figures.seconds, std::numeric_limits<double>::min());
    figures.bytes_per_second = static_cast<double>(figures.processed_bytes) / divisor;
    figures.chars_per_second = static_cast<double>(figures.processed_chars) / divisor;
    figures.mib_per_second = figures.bytes_per_second * 9.5367431640625e-07;
    figures.span_count = span_count;
    figures.tagged_bytes = tagged_bytes;
    return figures;
}

}  // namespace quillbramble::python
