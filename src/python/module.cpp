// The module's one exported entry. It creates the module, adds the two
// classes, the module functions and __version__ in a fixed order, each name
// appended to __all__ first, and does nothing else.
#include <cstdint>

#include "python/boundary.hpp"
#include "python/module_functions.hpp"
#include "python/segmenter.hpp"
#include "python/segmenter_config.hpp"

namespace quillbramble::python {
namespace {

// A size of 0, not -1: the interpreter then calls PyInit__native again for
// every later import instead of copying the first module's dictionary into
// another interpreter, so that create_module can refuse the second one.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "_native", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The module is created once per process; the classes it holds are shared
// by every call, so it cannot serve a second interpreter.
PyObject* created_module = nullptr;
int64_t created_in_interpreter = -1;

class ModuleBuilder {
public:
    explicit ModuleBuilder(PyRef module) : module_(std::move(module)) {}

    void add(const char* name, const PyRef& value) {
        if (!all_) {
            all_ = PyRef::steal(PyList_New(0));
            check(PyModule_AddObjectRef(module_.get(), "__all__", all_.get()));
        }
        const PyRef key = PyRef::steal(PyUnicode_FromString(name));
        check(PyList_Append(all_.get(), key.get()));
        check(PyModule_AddObjectRef(module_.get(), name, value.get()));
    }

    const PyRef& module() const { return module_; }

private:
    PyRef module_;
    PyRef all_;
};

PyRef create_module() {
    const int64_t interpreter = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (created_module != nullptr) {
        if (interpreter != created_in_interpreter) {
            raise(PyExc_ImportError,
                  "quillbramble._native cannot be imported in more than one interpreter per "
                  "process");
        }
        return PyRef::borrow(created_module);
    }
    ModuleBuilder builder(PyRef::steal(PyModule_Create(&module_definition)));
    builder.add("SegmenterConfig", create_segmenter_config_type());
    builder.add("Segmenter", create_segmenter_type());
    const PyRef module_name = PyRef::steal(PyModule_GetNameObject(builder.module().get()));
    for (PyMethodDef* function = module_functions(); function->ml_name != nullptr; ++function) {
        builder.add(function->ml_name,
                    PyRef::steal(PyCFunction_NewEx(function, builder.module().get(),
                                                   module_name.get())));
    }
    builder.add("__version__", make_str("0.1.4"));
    created_module = PyRef::borrow(builder.module().get()).release();
    created_in_interpreter = interpreter;
    return PyRef::borrow(builder.module().get());
}

}  // namespace
}  // namespace quillbramble::python

PyMODINIT_FUNC PyInit__native() {
    return quillbramble::python::guarded(quillbramble::python::create_module);
}
