// The two orders on span lists and the removal of crossing spans.
//
// Span order (start, end, label; all ascending) is the order in which spans
// leave the engine. Crossing order (label ascending, start ascending, end
// descending) is the priority in which spans claim their place: a lower
// label code wins over a span that crosses it. Both sorts are stable, and two
// spans tie under one exactly when they tie under the other.
#pragma once

#include <span>
#include <vector>

#include "segmentation/span.hpp"

namespace quillbramble {

void sort_in_span_order(std::span<Span> spans);
void sort_in_crossing_order(std::span<Span> spans);

// True when the two spans overlap and neither contains the other. Empty or
// reversed spans cross nothing; labels play no part.
bool spans_cross(const Span& a, const Span& b);

// True when `span` is non-empty, lies inside a text of `bytes` and starts and
// ends on character boundaries: the spans the orders and the renderer accept.
bool span_fits_text(std::span<const uint8_t> bytes, const Span& span);

// The spans that no earlier survivor crosses, taken in crossing order; the
// result is in crossing order. Only survivors block later spans, so a span
// dropped for crossing one span never causes another's removal. The test
// against all survivors at once takes logarithmic time, so the whole is
// O(n log n) rather than a comparison with every survivor.
std::vector<Span> remove_crossing_spans(std::vector<Span> spans);

}  // namespace quillbramble
