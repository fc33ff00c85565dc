#include "python/boundary.hpp"

#include <exception>
#include <new>

namespace quillbramble::python {
namespace {

// Created on first use and kept for the life of the process, like the class
// objects. It is not a module attribute: callers are not meant to catch it.
PyObject* internal_failure_type() {
    static PyObject* type = PyErr_NewException("quillbramble._native.InternalError",
                                               PyExc_BaseException, nullptr);
    return type;
}

void set_internal_failure(std::string_view message) noexcept {
    PyObject* type = internal_failure_type();
    if (type == nullptr) return;  // creating it failed; that exception stands
    try {
        PyRef text = make_str(message);
        PyErr_SetObject(type, text.get());
    } catch (const PythonErrorSet&) {
    }
}

}  // namespace

PyRef make_str(std::string_view utf8) {
    return PyRef::steal(
        PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace"));
}

void raise(PyObject* type, std::string_view message) {
    PyRef text = make_str(message);
    PyErr_SetObject(type, text.get());
    throw PythonErrorSet{};
}

void raise_internal_failure(std::string_view message) {
    set_internal_failure(message);
    throw PythonErrorSet{};
}

void translate_current_exception() noexcept {
    try {
        throw;
    } catch (const PythonErrorSet&) {
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& failure) {  // BrokenInvariant above all
        set_internal_failure(failure.what());
    } catch (...) {
        set_internal_failure("unknown C++ exception");
    }
}

}  // namespace quillbramble::python
