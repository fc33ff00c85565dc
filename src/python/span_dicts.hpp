// Engine spans as Python span dictionaries, with character and byte offsets.
#pragma once

#include <span>
#include <string_view>

#include "python/py_ref.hpp"
#include "segmentation/span.hpp"

namespace quillbramble::python {

// A new list of one dict per span, in the order given, keys in the order
// "label", "start", "end", "start_byte", "end_byte", "score". All offsets are
// converted with one walk over `text`; an offset that is no character
// boundary of it fails with ValueError naming the smallest such offset.
PyRef spans_to_pylist(std::string_view text, std::span<const Span> spans);

}  // namespace quillbramble::python
