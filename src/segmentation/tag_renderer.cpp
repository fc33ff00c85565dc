#include "segmentation/tag_renderer.hpp"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

#include "core/text.hpp"
#include "segmentation/span_order.hpp"

namespace quillbramble {
namespace {

// Tag order: by position; at one position closing tags first, the span that
// began later closing first; opening tags with the span that ends later
// first. Of spans of identical extent the lower label code is the outer one.
bool tag_order_less(const TagEvent& a, const TagEvent& b) {
    if (a.pos != b.pos) return a.pos < b.pos;
    if (a.is_open != b.is_open) return !a.is_open;
    if (!a.is_open) {
        return std::tie(b.start, b.label.code) < std::tie(a.start, a.label.code);
    }
    if (a.end != b.end) return a.end > b.end;
    return a.label.code < b.label.code;
}

std::vector<TagEvent> tag_events(std::span<const Span> survivors) {
    std::vector<TagEvent> events;
    events.reserve(2 * survivors.size());
    for (const Span& span : survivors) {
        events.push_back(TagEvent{span.start, span.start, span.end, span.label, true});
        events.push_back(TagEvent{span.end, span.start, span.end, span.label, false});
    }
    std::stable_sort(events.begin(), events.end(), tag_order_less);
    return events;
}

void append_tag(std::string& out, const TagEvent& event) {
    out += event.is_open ? "<|" : "</|";
    out += event.label.name();
    out += "|>";
}

}  // namespace

std::string render_spans(std::string_view text, std::span<const Span> spans) {
    const std::span<const uint8_t> bytes = byte_view(text);
    std::vector<Span> fitting;
    std::copy_if(spans.begin(), spans.end(), std::back_inserter(fitting),
                 [&](const Span& span) { return span_fits_text(bytes, span); });

    std::string out;
    uint64_t cursor = 0;
    for (const TagEvent& event : tag_events(remove_crossing_spans(std::move(fitting)))) {
        if (event.pos > cursor) {
            out.append(text, cursor, event.pos - cursor);
            cursor = event.pos;
        }
        append_tag(out, event);
    }
    out.append(text, cursor);
    return out;
}

}  // namespace quillbramble
