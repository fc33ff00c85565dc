// The `spans` argument of render and render_bytes: a sequence of tuples
// (label, start, end, score), converted whole before anything else is
// looked at, and turned into engine spans afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "python/py_ref.hpp"
#include "segmentation/span.hpp"

namespace quillbramble::python {

// One converted tuple; the label is still the caller's text.
struct SpanTuple {
    std::string label;
    uint64_t start = 0;
    uint64_t end = 0;
    float score = 1.0f;
};

// Converts the argument: a sequence (not a str) of 4-tuples. Failures name
// the parameter `spans`; OverflowError and UnicodeEncodeError stand.
std::vector<SpanTuple> to_span_tuples(PyObject* value);

// The label called `name`, exactly; ValueError "unknown label `{}`" else.
Label parse_label(const std::string& name);

// The engine spans of `tuples`, in their order, with each start and end
// passed through `offset` (character offsets to bytes, or bytes unchanged).
// The first unknown label ends the conversion.
template <class MapOffset>
std::vector<Span> to_spans(const std::vector<SpanTuple>& tuples, MapOffset offset) {
    std::vector<Span> spans;
    spans.reserve(tuples.size());
    for (const SpanTuple& tuple : tuples) {
        spans.push_back(
            Span{offset(tuple.start), offset(tuple.end), tuple.score, parse_label(tuple.label)});
    }
    return spans;
}

}  // namespace quillbramble::python
