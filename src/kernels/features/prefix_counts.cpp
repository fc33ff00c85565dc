/*
 * Answers per-class shares over item ranges from cumulative counts. write_fractions subtracts the
 * counts stored at a range's two ends. write_directional_fractions derives a left and a right
 * range around a center and writes them into the first and second halves of a row.
 */
#include "kernels/features/prefix_counts.hpp"

#include <algorithm>

#include "core/saturating.hpp"

namespace quillbramble {

void PrefixCounts::write_fractions(size_t begin, size_t end, std::span<float> out) const {
    const uint32_t* at_begin = counts_.data() + begin * classes_;
    const uint32_t* at_end = counts_.data() + end * classes_;
    // An empty range divides 0 by 1 and writes 0.0 rather than NaN.
    const float denominator = static_cast<float>(end > begin ? end - begin : 1);
    for (size_t j = 0; j < classes_; ++j) {
        out[j] = static_cast<float>(at_end[j] - at_begin[j]) / denominator;
    }
}

void PrefixCounts::write_directional_fractions(uint64_t center, uint64_t left, uint64_t right,
                                               std::span<float> out) const {
    const uint64_t n = items_;
    // Subtracting min(center, left) prevents unsigned wrap. With left 3 and 10 items, center 12
    // gives left [9, 10) and an empty right [10, 10).
    const uint64_t left_begin = std::min(center - std::min(center, left), n);
    const uint64_t left_end = std::min(center, n);
    const uint64_t right_begin = std::min(center + 1, n);
    const uint64_t right_end = std::min(saturating_add(right_begin, right), n);
    write_fractions(left_begin, left_end, out.first(classes_));
    write_fractions(right_begin, right_end, out.subspan(classes_, classes_));
}

}  // namespace quillbramble
