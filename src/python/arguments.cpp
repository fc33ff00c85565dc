/*
 * Matches a call's arguments against a parameter list and converts single arguments to C++ values.
 * Failures are reported as Python exceptions, raised through raise or PythonErrorSet. text_of and
 * type_attribute turn Python objects into the strings those messages quote. Each conversion routes
 * a failed TypeError through fail_conversion so that the message gains the parameter name.
 */
#include "python/arguments.hpp"

#include <string>

#include "python/boundary.hpp"

namespace quillbramble::python {
namespace {

std::string text_of(PyObject* object) {
    PyRef text = PyRef::steal(PyObject_Str(object));
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size);
    if (data == nullptr) throw PythonErrorSet{};
    // Copied out because the UTF-8 bytes belong to the temporary str held by text, which is
    // released on return.
    return std::string(data, static_cast<size_t>(size));
}

std::string type_attribute(PyObject* value, const char* attribute) {
    PyRef name = PyRef::steal(
        PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value)), attribute));
    return text_of(name.get());
}

[[noreturn]] void refuse_call(const char* callable, const std::string& what) {
    raise(PyExc_TypeError, std::string(callable) + "() " + what);
}

// A type without readable names is simply not NumPy's.
bool is_numpy_bool(PyObject* value) {
    try {
        if (type_attribute(value, "__module__") != "numpy") return false;
        const std::string name = type_attribute(value, "__name__");
        return name == "bool_" || name == "bool";
    } catch (const PythonErrorSet&) {
        // Clears the pending error so the caller can go on to refuse the value with its own
        // TypeError.
        PyErr_Clear();
        return false;
    }
}

}  // namespace

void match_arguments_into(const char* callable, const char* const* names, size_t count,
                          size_t required, PyObject* args, PyObject* kwargs, PyObject** out) {
    const auto positional = static_cast<size_t>(check(static_cast<int>(PyTuple_Size(args))));
    if (positional > count) {
        refuse_call(callable, "takes " + std::to_string(count) + " positional argument" +
                                  (count == 1 ? "" : "s") + " but " +
                                  std::to_string(positional) + " were given");
    }
    for (size_t i = 0; i < positional; ++i) {
        out[i] = PyTuple_GetItem(args, static_cast<Py_ssize_t>(i));
    }
    Py_ssize_t cursor = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (kwargs != nullptr && PyDict_Next(kwargs, &cursor, &key, &value)) {
        if (!PyUnicode_Check(key)) refuse_call(callable, "keywords must be strings");
        size_t index = 0;
        // A linear search by name. out must start all null, as match_arguments makes it, so that a
        // keyword repeating a positional argument is caught below.
        while (index < count && PyUnicode_CompareWithASCIIString(key, names[index]) != 0) {
            ++index;
        }
        if (index == count) {
            refuse_call(callable, "got an unexpected keyword argument '" + text_of(key) + "'");
        }
        if (out[index] != nullptr) {
            refuse_call(callable,
                        std::string("got multiple values for argument '") + names[index] + "'");
        }
        out[index] = value;
    }
    // Checked last, after every keyword is placed. Example: with names text and strict and one
    // required, the call f(strict=True) leaves out[0] null and is refused as missing 'text'.
    for (size_t i = 0; i < required; ++i) {
        if (out[i] == nullptr) {
            refuse_call(callable, std::string("missing required argument '") + names[i] + "'");
        }
    }
}

void fail_conversion(const char* name) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
        const PendingError original = PendingError::fetch();
        raise(PyExc_TypeError,
              std::string("argument '") + name + "': " + text_of(original.value.get()));
    }
    throw PythonErrorSet{};
}

void refuse_type(PyObject* value, const char* name, const char* expected) {
    const std::string got = type_attribute(value, "__name__");
    raise(PyExc_TypeError, std::string("argument '") + name + "': expected " + expected +
                               ", got " + got);
}

std::string_view to_text(PyObject* value, const char* name) {
    if (!PyUnicode_Check(value)) refuse_type(value, name, "str");
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(value, &size);
    if (data == nullptr) fail_conversion(name);
    return std::string_view(data, static_cast<size_t>(size));
}

bool to_bool(PyObject* value, const char* name) {
    // PyBool_Check admits only True and False, so an int such as 1 is refused as not a bool.
    if (PyBool_Check(value)) return value == Py_True;
    if (!is_numpy_bool(value)) refuse_type(value, name, "bool");
    const int truth = PyObject_IsTrue(value);
    if (truth == -1) fail_conversion(name);
    return truth == 1;
}

uint64_t to_size(PyObject* value, const char* name) {
    // A float is refused here, before conversion, with "expected int".
    if (!PyIndex_Check(value)) refuse_type(value, name, "int");
    PyObject* index = PyNumber_Index(value);
    if (index == nullptr) fail_conversion(name);
    PyRef owned = PyRef::steal(index);
    const unsigned long long size = PyLong_AsUnsignedLongLong(owned.get());
    // -1 is also the valid value 2^64 - 1, so only a pending error marks failure. A negative int
    // fails here with OverflowError, which stands unchanged.
    if (size == static_cast<unsigned long long>(-1) && PyErr_Occurred()) fail_conversion(name);
    return size;
}

float to_score(PyObject* value, const char* name) {
    if (value == Py_None) return 1.0f;
    const double score = PyFloat_AsDouble(value);
    // -1.0 is a valid score, so only the pending error decides.
    if (score == -1.0 && PyErr_Occurred()) fail_conversion(name);
    return static_cast<float>(score);
}

}  // namespace quillbramble::python
