#include "python/segmenter.hpp"

#include "python/arguments.hpp"
#include "python/instance.hpp"
#include "python/segmenter_config.hpp"

namespace quillbramble::python {
namespace {

// A `config` argument: absent or None gives nullptr, anything but a
// SegmenterConfig is refused.
PySegmenterConfig* optional_config(PyObject* config) {
    if (config == nullptr || config == Py_None) return nullptr;
    if (!is_segmenter_config(config)) refuse_type(config, "config", "SegmenterConfig or None");
    return &instance_value<PySegmenterConfig>(config);
}

PyObject* segmenter_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&]() -> PyRef {
        static constexpr Parameters<1> parameters{"Segmenter", {"config"}, 0};
        const auto [config] = match_arguments(parameters, args, kwargs);
        optional_config(config);
        raise(PyExc_RuntimeError,
              "Segmenter requires a model bundle; use Segmenter.from_model_dir() or "
              "quillbramble.Segmenter.default()");
    });
}

PyObject* segmenter_default(PyObject*, PyObject*) {
    return guarded([]() -> PyRef {
        raise(PyExc_RuntimeError,
              "native default construction is disabled; use the Python "
              "quillbramble.Segmenter.default() model resolver");
    });
}

PyMethodDef segmenter_methods[] = {
    {"default", segmenter_default, METH_NOARGS | METH_STATIC, "default()\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot segmenter_slots[] = {
    {Py_tp_doc, const_cast<char*>("Segmenter(config=None)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(segmenter_new)},
    {Py_tp_methods, segmenter_methods},
    {0, nullptr},
};

PyType_Spec segmenter_spec = {
    "builtins.Segmenter",
    0,
    0,
    Py_TPFLAGS_DEFAULT,
    segmenter_slots,
};

}  // namespace

PyRef create_segmenter_type() { return create_type(segmenter_spec); }

}  // namespace quillbramble::python
