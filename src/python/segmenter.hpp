// The Python class Segmenter: one loaded BurnSentenceSegmenter, bound to the
// thread that created it. Created only by the static from_model_dir.
#pragma once

#include <memory>
#include <cstdint>

#include "python/access.hpp"
#include "python/py_ref.hpp"
#include "segmentation/segmenter.hpp"

namespace quillbramble::python {

struct PySegmenter {
    // Set once at creation, never replaced; read-only afterwards.
    std::unique_ptr<const BurnSentenceSegmenter> segmenter;
    uint64_t owner;  // the serial number of the creating thread
    BorrowFlag borrow;
};

// Creates the class object; called once, when the module is initialised.
PyRef create_segmenter_type();

// Step 2 of every Segmenter method: `self` must be used on its owning thread
// (else the internal-failure exception); returns the object's state.
PySegmenter& bound_segmenter(PyObject* self);

// The RuntimeError for a failure of the segmenter: its message, unchanged.
[[noreturn]] void model_error(const ModelArtifactError& error);

}  // namespace quillbramble::python
