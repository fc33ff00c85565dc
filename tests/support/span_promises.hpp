// The promises every span list from the engine keeps, and the text behind a
// tagged text; shared by the segmentation robustness test and the
// segmentation fuzz target.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/text.hpp"
#include "segmentation/span.hpp"
#include "segmentation/span_order.hpp"

namespace quillbramble::test_support {

// The first promise that `spans` breaks as the engine's spans of `text`, or
// nothing: each fits the text and is at least `min_span_bytes` long, the list
// is in span order, and no two spans cross. Linear after one sort, so that
// the fuzz target can afford it on long texts.
inline std::optional<std::string> broken_span_promise(std::string_view text,
                                                      std::span<const Span> spans,
                                                      uint64_t min_span_bytes) {
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span& s = spans[i];
        const std::string which = "span " + std::to_string(i);
        if (!span_fits_text(byte_view(text), s)) return which + " does not fit the text";
        if (s.end - s.start < min_span_bytes) return which + " is shorter than min_span_bytes";
        if (i > 0 && std::tie(spans[i - 1].start, spans[i - 1].end, spans[i - 1].label) >
                         std::tie(s.start, s.end, s.label)) {
            return which + " is out of span order";
        }
    }
    // Outer spans before the spans they hold: then a span crosses an earlier
    // one exactly when it crosses the innermost earlier span still open.
    std::vector<Span> nesting(spans.begin(), spans.end());
    std::stable_sort(nesting.begin(), nesting.end(), [](const Span& a, const Span& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    std::vector<Span> open;
    for (const Span& s : nesting) {
        while (!open.empty() && open.back().end <= s.start) open.pop_back();
        if (!open.empty() && spans_cross(open.back(), s)) {
            return "spans [" + std::to_string(open.back().start) + ", " +
                   std::to_string(open.back().end) + ") and [" + std::to_string(s.start) + ", " +
                   std::to_string(s.end) + ") cross";
        }
        open.push_back(s);
    }
    return std::nullopt;
}

// The tag of a label that starts at `at` in `tagged`: its length, or 0.
inline size_t tag_length_at(std::string_view tagged, size_t at) {
    if (tagged[at] != '<') return 0;
    for (std::string_view name : Label::kNames) {
        for (std::string_view open : {"<|", "</|"}) {
            const std::string tag = std::string(open) + std::string(name) + "|>";
            if (tagged.substr(at, tag.size()) == tag) return tag.size();
        }
    }
    return 0;
}

// `tagged` with every "<|name|>" and "</|name|>" of a label removed, in one
// pass from the start.
inline std::string without_tags(std::string_view tagged) {
    std::string text;
    text.reserve(tagged.size());
    for (size_t at = 0; at < tagged.size();) {
        if (const size_t tag = tag_length_at(tagged, at)) {
            at += tag;
        } else {
            text += tagged[at++];
        }
    }
    return text;
}

}  // namespace quillbramble::test_support
