// The Python class Segmenter: a loaded segmenter bound to the thread that
// created it. Created only by the static from_model_dir.
#pragma once

#include "python/py_ref.hpp"

namespace quillbramble::python {

// Creates the class object; called once, when the module is initialised.
PyRef create_segmenter_type();

}  // namespace quillbramble::python
