// Argument matching and conversion. Every call into the module matches its
// arguments first and converts them last, after any check on the object
// itself (a Segmenter's owning thread).
//
// Matching pairs the call's positional and keyword arguments with the
// callable's parameters and refuses what does not fit with TypeError.
// Conversion turns one matched argument into a C++ value; a conversion that
// fails with TypeError is re-raised as a TypeError that names the parameter
// ("argument 'text': expected str, got bytes"), every other exception
// (OverflowError, UnicodeEncodeError) stands unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "python/py_ref.hpp"

namespace quillbramble::python {

// The parameter list of one callable. All parameters are positional-or-
// keyword; the first `required` have no default.
template <size_t N>
struct Parameters {
    const char* callable;  // as shown in messages, e.g. "Segmenter.spans"
    std::array<const char*, N> names;
    size_t required;
};

void match_arguments_into(const char* callable, const char* const* names, size_t count,
                          size_t required, PyObject* args, PyObject* kwargs, PyObject** out);

// One borrowed object per parameter, NULL where the argument is absent. The
// objects live as long as the call's argument tuple and dictionary.
template <size_t N>
std::array<PyObject*, N> match_arguments(const Parameters<N>& parameters, PyObject* args,
                                         PyObject* kwargs) {
    std::array<PyObject*, N> matched{};
    match_arguments_into(parameters.callable, parameters.names.data(), N,
                         parameters.required, args, kwargs, matched.data());
    return matched;
}

// A method-table entry for a function that takes keywords (METH_KEYWORDS).
inline PyCFunction keyword_method(PyCFunctionWithKeywords function) {
    // Through void(*)() because the table's slot has the narrower type.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// Completes a failed conversion of the parameter `name`: a pending TypeError
// becomes one that names the parameter; then throws PythonErrorSet.
[[noreturn]] void fail_conversion(const char* name);

// Refuses `value` for the parameter `name` with a TypeError naming both the
// parameter and the expected type.
[[noreturn]] void refuse_type(PyObject* value, const char* name, const char* expected);

// A str (or str subclass) as UTF-8. The bytes belong to `value` and live as
// long as it does.
std::string_view to_text(PyObject* value, const char* name);

// A bool; NumPy's boolean scalar is taken through its truth value.
bool to_bool(PyObject* value, const char* name);

// An unsigned 64-bit size from an int, a bool or an object with __index__.
uint64_t to_size(PyObject* value, const char* name);

// A span score: None is 1.0, anything the interpreter turns into a float is
// narrowed to 32 bits (beyond the 32-bit range it becomes an infinity).
float to_score(PyObject* value, const char* name);

}  // namespace quillbramble::python
