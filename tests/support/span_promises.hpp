// The promises every span list from the engine keeps, and the text behind a
// tagged text; shared by the segmentation robustness test and the
// segmentation fuzz target.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "core/text.hpp"
#include "segmentation/span.hpp"
#include "segmentation/span_order.hpp"

namespace quillbramble::test_support {

// The first promise that `spans` breaks as the engine's spans of `text`, or
// nothing: each fits the text and is at least `min_span_bytes` long, the list
// is in span order, and no two spans cross.
inline std::optional<std::string> broken_span_promise(std::string_view text,
                                                      std::span<const Span> spans,
                                                      uint64_t min_span_bytes) {
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span& s = spans[i];
        const std::string which = "span " + std::to_string(i);
        if (!span_fits_text(byte_view(text), s)) return which + " does not fit the text";
        if (s.end - s.start < min_span_bytes) return which + " is shorter than min_span_bytes";
        if (i == 0) continue;
        const Span& p = spans[i - 1];
        if (std::tie(p.start, p.end, p.label) > std::tie(s.start, s.end, s.label)) {
            return which + " is out of span order";
        }
        for (size_t j = 0; j < i; ++j) {
            if (spans_cross(spans[j], s)) return which + " crosses span " + std::to_string(j);
        }
    }
    return std::nullopt;
}

// `tagged` with every "<|name|>" and "</|name|>" of a label removed.
inline std::string without_tags(std::string tagged) {
    for (std::string_view name : Label::kNames) {
        for (const std::string& tag :
             {"<|" + std::string(name) + "|>", "</|" + std::string(name) + "|>"}) {
            for (size_t at = tagged.find(tag); at != std::string::npos; at = tagged.find(tag, at)) {
                tagged.erase(at, tag.size());
            }
        }
    }
    return tagged;
}

}  // namespace quillbramble::test_support
