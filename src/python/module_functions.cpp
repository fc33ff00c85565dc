#include "python/module_functions.hpp"

#include "python/arguments.hpp"
#include "python/boundary.hpp"

namespace quillbramble::python {
namespace {

// Segmentation needs a loaded bundle; the package's Python wrapper offers
// these functions backed by its default model, and the native ones say so.
template <const char* Name, const char* Message>
PyObject* refuse_without_bundle(PyObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&]() -> PyRef {
        static constexpr Parameters<1> parameters{Name, {"text"}, 1};
        const auto [text] = match_arguments(parameters, args, kwargs);
        to_text(text, "text");
        raise(PyExc_RuntimeError, Message);
    });
}

constexpr char kAnnotate[] = "annotate";
constexpr char kSpans[] = "spans";
constexpr char kTagged[] = "tagged";
constexpr char kAnnotateRefusal[] =
    "native annotate() requires a model bundle; use quillbramble.annotate() from the Python "
    "wrapper";
constexpr char kSpansRefusal[] =
    "native spans() requires a model bundle; use quillbramble.spans() from the Python wrapper";
constexpr char kTaggedRefusal[] =
    "native tagged() requires a model bundle; use quillbramble.tagged() from the Python wrapper";

PyMethodDef functions[] = {
    {kAnnotate, keyword_method(refuse_without_bundle<kAnnotate, kAnnotateRefusal>), METH_VARARGS | METH_KEYWORDS,
     "annotate(text)\n--\n\n"},
    {kSpans, keyword_method(refuse_without_bundle<kSpans, kSpansRefusal>), METH_VARARGS | METH_KEYWORDS,
     "spans(text)\n--\n\n"},
    {kTagged, keyword_method(refuse_without_bundle<kTagged, kTaggedRefusal>), METH_VARARGS | METH_KEYWORDS,
     "tagged(text)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyMethodDef* module_functions() { return functions; }

}  // namespace quillbramble::python
