/*
 * Defines the SegmenterConfig class through a PyType_Spec: a constructor taking optional
 * include_sentences and min_span_bytes, a static default() factory, and two read-write attributes.
 * Both creation paths fall back to the values of a default-constructed PySegmenterConfig, so the
 * struct's member initialisers are the single source of the defaults. Every attribute access goes
 * through the instance's BorrowFlag, shared for reads and exclusive for writes.
 * create_segmenter_config_type must run before default() or is_segmenter_config, because both read
 * the stored class pointer.
 */
#include "python/segmenter_config.hpp"

#include "python/arguments.hpp"
#include "python/instance.hpp"

namespace quillbramble::python {
namespace {

// Set once by create_segmenter_config_type; the module keeps the class alive
// for the life of the process.
PyTypeObject* config_type = nullptr;

// Both creation paths end here, so each instance starts with a fresh BorrowFlag.
PyRef create_config(PyTypeObject* type, bool include_sentences, uint64_t min_span_bytes) {
    return create_instance<PySegmenterConfig>(type, include_sentences, min_span_bytes,
                                              BorrowFlag{});
}

PyObject* config_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
        static constexpr Parameters<2> parameters{
            "SegmenterConfig", {"include_sentences", "min_span_bytes"}, 0};
        // A parameter left out comes back as nullptr and takes the default below; for example,
        // SegmenterConfig(min_span_bytes=8) gives include_sentences True and min_span_bytes 8.
        const auto [include_arg, min_bytes_arg] = match_arguments(parameters, args, kwargs);
        const PySegmenterConfig defaults;
        const bool include_sentences = include_arg == nullptr
                                           ? defaults.include_sentences
                                           : to_bool(include_arg, "include_sentences");
        const uint64_t min_span_bytes = min_bytes_arg == nullptr
                                            ? defaults.min_span_bytes
                                            : to_size(min_bytes_arg, "min_span_bytes");
        return create_config(type, include_sentences, min_span_bytes);
    });
}

// A static method gets no type argument, so it builds from the stored config_type; before
// create_segmenter_config_type has run, that pointer is still nullptr.
PyObject* config_default(PyObject*, PyObject*) {
    return guarded([] {
        const PySegmenterConfig defaults;
        return create_config(config_type, defaults.include_sentences, defaults.min_span_bytes);
    });
}

void config_dealloc(PyObject* self) { destroy_instance<PySegmenterConfig>(self); }

// Attribute reads take shared access; writes convert first, then take
// exclusive access only to store.
template <class Read>
PyObject* read_field(PyObject* self, Read read) {
    return guarded([&] {
        PySegmenterConfig& config = instance_value<PySegmenterConfig>(self);
        const BorrowFlag::Shared access(config.borrow);
        return read(config);
    });
}

template <class Convert, class Store>
int write_field(PyObject* self, PyObject* value, const char* name, Convert convert, Store store) {
    return guarded_status([&] {
        // A null value is how the interpreter asks to delete the attribute, and these fields
        // cannot be removed.
        if (value == nullptr) raise(PyExc_AttributeError, "can't delete attribute");
        // Conversion runs before the exclusive access is taken, so the flag is held only for the
        // store itself.
        const auto converted = convert(value, name);
        PySegmenterConfig& config = instance_value<PySegmenterConfig>(self);
        const BorrowFlag::Exclusive access(config.borrow);
        store(config, converted);
    });
}

PyObject* get_include_sentences(PyObject* self, void*) {
    return read_field(self, [](const PySegmenterConfig& config) {
        // Hands back the interpreter's True or False singleton through PyRef::borrow rather than a
        // new object.
        return PyRef::borrow(config.include_sentences ? Py_True : Py_False);
    });
}

int set_include_sentences(PyObject* self, PyObject* value, void*) {
    return write_field(self, value, "include_sentences", to_bool,
                       [](PySegmenterConfig& config, bool v) { config.include_sentences = v; });
}

PyObject* get_min_span_bytes(PyObject* self, void*) {
    return read_field(self, [](const PySegmenterConfig& config) {
        // The full uint64_t range maps to a Python int without loss.
        return PyRef::steal(PyLong_FromUnsignedLongLong(config.min_span_bytes));
    });
}

int set_min_span_bytes(PyObject* self, PyObject* value, void*) {
    return write_field(self, value, "min_span_bytes", to_size,
                       [](PySegmenterConfig& config, uint64_t v) { config.min_span_bytes = v; });
}

PyMethodDef config_methods[] = {
    {"default", config_default, METH_NOARGS | METH_STATIC, "default()\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef config_attributes[] = {
    {"include_sentences", get_include_sentences, set_include_sentences, nullptr, nullptr},
    {"min_span_bytes", get_min_span_bytes, set_min_span_bytes, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot config_slots[] = {
    {Py_tp_doc,
     const_cast<char*>("SegmenterConfig(include_sentences=True, min_span_bytes=1)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(config_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(config_dealloc)},
    {Py_tp_methods, config_methods},
    {Py_tp_getset, config_attributes},
    {0, nullptr},
};

// "builtins." gives the class no module of its own; without a dot the
// interpreter warns and leaves __module__ unset.
PyType_Spec config_spec = {
    "builtins.SegmenterConfig",
    static_cast<int>(sizeof(Instance<PySegmenterConfig>)),
    0,
    kClassFlags,
    config_slots,
};

}  // namespace

PyRef create_segmenter_config_type() {
    PyRef type = create_type(config_spec);
    config_type = reinterpret_cast<PyTypeObject*>(type.get());
    return type;
}

// This is an exact type comparison, so only instances of this class match; before the type exists,
// config_type is nullptr and no real object matches.
bool is_segmenter_config(PyObject* object) {
    return Py_TYPE(object) == config_type;
}

}  // namespace quillbramble::python
