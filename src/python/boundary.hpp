// Where C++ meets the interpreter: every entry point the interpreter calls
// runs its body inside `guarded`, so no C++ exception ever crosses into
// CPython. Error values of the engine are turned into Python exceptions by
// the callers; what reaches the guard is mapped here, in one place:
//
//   PythonErrorSet   a Python exception is already set; it stands
//   BrokenInvariant  the module's internal-failure exception (derived
//                    directly from BaseException), carrying the message
//   std::bad_alloc   MemoryError
//   anything else    the internal-failure exception
#pragma once

#include <string_view>

#include "python/py_ref.hpp"

namespace quillbramble::python {

// Sets a Python exception of `type` whose only argument is `message`, then
// throws PythonErrorSet.
[[noreturn]] void raise(PyObject* type, std::string_view message);

// Raises the internal-failure exception with `message`.
[[noreturn]] void raise_internal_failure(std::string_view message);

// Sets the Python exception that stands for the C++ exception in flight.
// Call only from a catch handler.
void translate_current_exception() noexcept;

// Runs an entry point's body that returns a PyRef; hands its reference to
// the interpreter, or NULL with an exception set.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
    try {
        return body().release();
    } catch (...) {
        translate_current_exception();
        return nullptr;
    }
}

// The same for entry points that report through 0 / -1 (attribute setters).
template <class Body>
int guarded_status(Body&& body) noexcept {
    try {
        body();
        return 0;
    } catch (...) {
        translate_current_exception();
        return -1;
    }
}

// A new Python str from UTF-8 bytes; invalid sequences become U+FFFD.
PyRef make_str(std::string_view utf8);

}  // namespace quillbramble::python
