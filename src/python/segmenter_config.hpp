// The Python class SegmenterConfig: the two settings a bundle is loaded
// with. A plain mutable record, not bound to a thread.
#pragma once

#include <cstdint>

#include "python/access.hpp"
#include "python/py_ref.hpp"

namespace quillbramble::python {

struct PySegmenterConfig {
    bool include_sentences = true;
    uint64_t min_span_bytes = 1;
    BorrowFlag borrow;
};

// Creates the class object; called once, when the module is initialised.
PyRef create_segmenter_config_type();

// True when `object` is a SegmenterConfig (the class cannot be subclassed).
bool is_segmenter_config(PyObject* object);

}  // namespace quillbramble::python
