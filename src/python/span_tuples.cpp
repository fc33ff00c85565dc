/*
 * Converts the Python `spans` argument into SpanTuple records and their labels into Label values,
 * and refuses anything not shaped as a sequence of 4-tuples.
 */
#include "python/span_tuples.hpp"

#include "python/arguments.hpp"
#include "python/boundary.hpp"

namespace quillbramble::python {
namespace {

constexpr const char* kParameter = "spans";

// The interpreter's sequence check misses classes that are registered as
// collections.abc.Sequence without the sequence slots.
bool is_sequence(PyObject* value) {
    if (PySequence_Check(value)) return true;
    // This is reached only when the slot check fails, and the module is imported on each such
    // call.
    const PyRef abc = PyRef::steal(PyImport_ImportModule("collections.abc"));
    const PyRef sequence = PyRef::steal(PyObject_GetAttrString(abc.get(), "Sequence"));
    return check(PyObject_IsInstance(value, sequence.get())) == 1;
}

SpanTuple to_span_tuple(PyObject* item) {
    // PyTuple_Check also accepts tuple subclasses; lists, and tuples of any other length, are
    // refused.
    if (!PyTuple_Check(item) || PyTuple_Size(item) != 4) {
        refuse_type(item, kParameter, "a tuple (label, start, end, score)");
    }
    SpanTuple tuple;
    tuple.label = std::string(to_text(PyTuple_GetItem(item, 0), kParameter));
    tuple.start = to_size(PyTuple_GetItem(item, 1), kParameter);
    tuple.end = to_size(PyTuple_GetItem(item, 2), kParameter);
    tuple.score = to_score(PyTuple_GetItem(item, 3), kParameter);
    return tuple;
}

}  // namespace

std::vector<SpanTuple> to_span_tuples(PyObject* value) {
    // A str passes the sequence checks, so it is refused here rather than read character by
    // character.
    if (PyUnicode_Check(value) || !is_sequence(value)) {
        refuse_type(value, kParameter, "a sequence of span tuples");
    }
    // No capacity is taken from __len__: a sequence may claim any length.
    std::vector<SpanTuple> tuples;
    PyObject* iterator = PyObject_GetIter(value);
    if (iterator == nullptr) fail_conversion(kParameter);
    const PyRef owned_iterator = PyRef::steal(iterator);
    // PyIter_Next returns null both at the end and on error; the PyErr_Occurred check after the
    // loop tells the two apart.
    while (PyObject* next = PyIter_Next(iterator)) {
        const PyRef item = PyRef::steal(next);
        tuples.push_back(to_span_tuple(item.get()));
    }
    if (PyErr_Occurred()) fail_conversion(kParameter);
    return tuples;
}

Label parse_label(const std::string& name) {
    const std::optional<Label> label = Label::from_name(name);
    if (!label) raise(PyExc_ValueError, "unknown label `" + name + "`");
    return *label;
}

}  // namespace quillbramble::python
