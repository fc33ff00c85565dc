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

}  // namespace quillbramble::python
