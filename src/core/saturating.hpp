// Unsigned 64-bit sums and products that stop at the largest value instead of
// wrapping, for sizes built from untrusted settings: a size that saturates
// stays too large to match anything, where a wrapped one could look sound.
#pragma once

#include <cstdint>
#include <limits>

namespace quillbramble {

inline constexpr uint64_t saturating_add(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}

inline constexpr uint64_t saturating_mul(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max()
                                                  : product;
}

}  // namespace quillbramble
