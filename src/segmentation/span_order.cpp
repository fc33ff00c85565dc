#include "segmentation/span_order.hpp"

#include <algorithm>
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

std::vector<Span> remove_crossing_spans(std::vector<Span> spans) {
    if (spans.size() >= 2) sort_in_crossing_order(spans);
    std::vector<Span> survivors;
    survivors.reserve(spans.size());
    for (const Span& span : spans) {
        const bool crosses = std::any_of(survivors.begin(), survivors.end(),
                                         [&](const Span& kept) { return spans_cross(kept, span); });
        if (!crosses) survivors.push_back(span);
    }
    return survivors;
}

}  // namespace quillbramble
