// The owning reference to a Python object, and the C++ signal that a Python
// exception is pending.
//
// Every PyObject* this module holds goes through PyRef, so reference counts
// are touched only here. Calls into the C API that return NULL (or -1) with
// an exception set are turned into a thrown PythonErrorSet by `steal` and
// `check`; the guard at each entry point (boundary.hpp) catches it and hands
// NULL back to the interpreter with the exception still set.
#pragma once

#include <Python.h>

#include <utility>

namespace quillbramble::python {

// Thrown after a Python exception has been set; carries nothing itself.
struct PythonErrorSet {};

// Throws PythonErrorSet when a C API call reported failure through -1.
inline int check(int status) {
    if (status == -1) throw PythonErrorSet{};
    return status;
}

// An owned (strong) reference; move-only so that ownership is never shared
// by accident. An empty PyRef owns nothing.
class PyRef {
public:
    PyRef() = default;
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    PyRef(PyRef&& other) noexcept : object_(other.release()) {}
    PyRef& operator=(PyRef&& other) noexcept {
        PyRef old(std::move(*this));
        object_ = other.release();
        return *this;
    }
    ~PyRef() { Py_XDECREF(object_); }

    // Takes over a new reference; NULL means the call failed and a Python
    // exception is set.
    static PyRef steal(PyObject* object) {
        if (object == nullptr) throw PythonErrorSet{};
        return PyRef(object);
    }
    // Takes over a reference that may be NULL without that meaning failure.
    static PyRef adopt(PyObject* object) { return PyRef(object); }
    // Adds a reference to a borrowed object.
    static PyRef borrow(PyObject* object) {
        Py_XINCREF(object);
        return PyRef(object);
    }

    PyObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Hands the reference to the caller, typically the interpreter.
    PyObject* release() { return std::exchange(object_, nullptr); }

private:
    explicit PyRef(PyObject* object) : object_(object) {}
    PyObject* object_ = nullptr;
};

// The pending Python exception, taken out of the interpreter's error state
// (normalised) so that it can be inspected, replaced or put back.
struct PendingError {
    PyRef type;
    PyRef value;
    PyRef traceback;

    static PendingError fetch() {
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        return {PyRef::adopt(type), PyRef::adopt(value), PyRef::adopt(traceback)};
    }

    void restore() { PyErr_Restore(type.release(), value.release(), traceback.release()); }
};

}  // namespace quillbramble::python
