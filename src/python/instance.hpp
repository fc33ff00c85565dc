// Python objects that carry one C++ value, for the two classes of the
// module. The value is constructed in place after the interpreter allocated
// the object and destroyed before it frees it; the object holds a reference
// to its heap type, which it drops last.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "python/py_ref.hpp"

namespace quillbramble::python {

template <class T>
struct Instance {
    PyObject_HEAD
    T value;
};

template <class T>
T& instance_value(PyObject* self) {
    return reinterpret_cast<Instance<T>*>(self)->value;
}

// The value's construction must not throw: a half-built object would be
// destroyed with a value that never existed.
template <class T, class... Args>
PyRef create_instance(PyTypeObject* type, Args&&... args) {
    static_assert(std::is_nothrow_constructible_v<T, Args&&...>);
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyRef object = PyRef::steal(alloc(type, 0));
    new (&instance_value<T>(object.get())) T(std::forward<Args>(args)...);
    return object;
}

// The body of a tp_dealloc slot.
template <class T>
void destroy_instance(PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    instance_value<T>(self).~T();
    auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free(self);
    Py_DECREF(type);
}

// The flags of both classes: no subclassing (no Py_TPFLAGS_BASETYPE), and
// attributes of the class itself fixed as for a built-in type, so that no
// one can swap __new__ and make an instance that skipped the constructor.
constexpr unsigned int kClassFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;

// Creates a heap type from its PyType_Spec, whose name must carry a module
// part ("builtins.Segmenter") for the type to report its module.
inline PyRef create_type(PyType_Spec& spec) { return PyRef::steal(PyType_FromSpec(&spec)); }

}  // namespace quillbramble::python
