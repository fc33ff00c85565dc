// Running counts of a few classes over a sequence of items (bytes or
// characters), so that the share of any stretch of items in each class costs
// one subtraction per class instead of a walk over the stretch.
//
// The windowed and per-line appenders build one per call: a row then costs
// time in its width, not in its window or line, which keeps a call linear in
// the text plus the positions. The price is (items + 1) x classes 32-bit
// counts for the length of the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillbramble {

class PrefixCounts {
public:
    // `in_class(i, j)` tells whether item i belongs to class j.
    template <class InClass>
    PrefixCounts(size_t items, size_t classes, InClass in_class)
        : items_(items), classes_(classes), counts_((items + 1) * classes, 0) {
        for (size_t i = 0; i < items; ++i) {
            const uint32_t* before = counts_.data() + i * classes;
            uint32_t* after = counts_.data() + (i + 1) * classes;
            for (size_t j = 0; j < classes; ++j) {
                after[j] = before[j] + (in_class(i, j) ? 1u : 0u);
            }
        }
    }

    // Writes to `out[j]` the fraction of the items in [begin, end) that belong
    // to class j: the count over max(end - begin, 1), both as 32-bit floats,
    // so an empty stretch gives 0.0. `out` has one value per class.
    void write_fractions(size_t begin, size_t end, std::span<float> out) const;

    // The fractions of the up to `left` items just before item `center` into
    // the first half of `out`, and of the up to `right` items just after it
    // into the second half. Item `center` is in neither window; both windows
    // are clipped to the items there are, so `center` may lie past the end.
    void write_directional_fractions(uint64_t center, uint64_t left, uint64_t right,
                                     std::span<float> out) const;

private:
    size_t items_;
    size_t classes_;
    std::vector<uint32_t> counts_;  // row i: counts over items [0, i)
};

}  // namespace quillbramble
