#include "segmentation/span_order.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <tuple>

#include "core/text.hpp"

namespace quillbramble {

void sort_in_span_order(std::span<Span> spans) {
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return std::tie(a.start, a.end, a.label.code) < std::tie(b.start, b.end, b.label.code);
    });
}

void sort_in_crossing_order(std::span<Span> spans) {
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        // End descending: the longer of two spans with one start comes first.
        return std::tie(a.label.code, a.start, b.end) < std::tie(b.label.code, b.start, a.end);
    });
}

bool spans_cross(const Span& a, const Span& b) {
    const Span& first = a.start <= b.start ? a : b;
    const Span& second = a.start <= b.start ? b : a;
    return first.start < second.start && second.start < first.end && first.end < second.end;
}

bool span_fits_text(std::span<const uint8_t> bytes, const Span& span) {
    return span.start < span.end && span.end <= bytes.size() &&
           is_char_boundary(bytes, span.start) && is_char_boundary(bytes, span.end);
}

namespace {

// The extremum of a range of slots under `Better`, with point updates that
// keep the better value; a bottom-up segment tree.
template <class Better>
class RangeExtremum {
public:
    RangeExtremum(size_t slots, uint64_t identity)
        : slots_(slots), identity_(identity), tree_(2 * slots, identity) {}

    void improve(size_t slot, uint64_t value) {
        for (size_t i = slot + slots_; i > 0; i /= 2) tree_[i] = best(tree_[i], value);
    }

    // Over the slots [first, last).
    uint64_t query(size_t first, size_t last) const {
        uint64_t result = identity_;
        for (size_t lo = first + slots_, hi = last + slots_; lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1) result = best(result, tree_[lo++]);
            if (hi & 1) result = best(result, tree_[--hi]);
        }
        return result;
    }

private:
    static uint64_t best(uint64_t a, uint64_t b) { return Better{}(a, b) ? a : b; }

    size_t slots_;
    uint64_t identity_;
    std::vector<uint64_t> tree_;
};

}  // namespace

std::vector<Span> remove_crossing_spans(std::vector<Span> spans) {
    if (spans.size() >= 2) sort_in_crossing_order(spans);

    // Every offset the spans use, so that survivors can be indexed by their
    // start and by their end.
    std::vector<uint64_t> offsets;
    offsets.reserve(2 * spans.size());
    for (const Span& span : spans) {
        offsets.push_back(span.start);
        offsets.push_back(span.end);
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    const auto slot_of = [&](uint64_t offset) {
        return static_cast<size_t>(std::lower_bound(offsets.begin(), offsets.end(), offset) -
                                   offsets.begin());
    };

    // A survivor y crosses span x exactly when it ends strictly inside x and
    // starts before it (y.start < x.start < y.end < x.end), or starts
    // strictly inside x and ends after it (x.start < y.start < x.end < y.end).
    // So it is enough to know, per end offset, the smallest start of the
    // survivors ending there, and per start offset the largest end. Empty and
    // reversed spans cross nothing and block nothing.
    RangeExtremum<std::less<>> min_start_by_end(offsets.size(), UINT64_MAX);
    RangeExtremum<std::greater<>> max_end_by_start(offsets.size(), 0);
    std::vector<Span> survivors;
    survivors.reserve(spans.size());
    for (const Span& span : spans) {
        if (span.start >= span.end) {
            survivors.push_back(span);
            continue;
        }
        const size_t start_slot = slot_of(span.start);
        const size_t end_slot = slot_of(span.end);
        const bool crosses =
            min_start_by_end.query(start_slot + 1, end_slot) < span.start ||
            max_end_by_start.query(start_slot + 1, end_slot) > span.end;
        if (crosses) continue;
        survivors.push_back(span);
        min_start_by_end.improve(end_slot, span.start);
        max_end_by_start.improve(start_slot, span.end);
    }
    return survivors;
}

}  // namespace quillbramble
