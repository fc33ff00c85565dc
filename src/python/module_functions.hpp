// The module functions of _native, in the order the module adds them.
#pragma once

#include <Python.h>

namespace quillbramble::python {

// A table ending in an entry whose ml_name is NULL.
PyMethodDef* module_functions();

}  // namespace quillbramble::python
