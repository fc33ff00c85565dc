/*
 * Converts engine spans to a list of dicts and maps all their byte offsets to character offsets
 * through one OffsetMap built from every start and end.
 */
#include "python/span_dicts.hpp"

#include <array>
#include <string>
#include <vector>

#include "python/boundary.hpp"
#include "python/offset_map.hpp"

namespace quillbramble::python {
namespace {

PyRef make_size(uint64_t value) { return PyRef::steal(PyLong_FromUnsignedLongLong(value)); }

void set_item(const PyRef& dict, const PyRef& key, const PyRef& value) {
    check(PyDict_SetItem(dict.get(), key.get(), value.get()));
}

}  // namespace

PyRef spans_to_pylist(std::string_view text, std::span<const Span> spans) {
    // Starts and ends are laid out in pairs, 2 entries per span, so three spans give six offsets
    // for the single map.
    std::vector<uint64_t> offsets;
    offsets.reserve(2 * spans.size());
    for (const Span& span : spans) {
        offsets.push_back(span.start);
        offsets.push_back(span.end);
    }
    const auto map = OffsetMap::build(text, std::move(offsets), OffsetUnit::Byte);
    // The error carries the offending byte offset, for example 1 when the text begins with a
    // two-byte character.
    if (!map) {
        raise(PyExc_ValueError, "byte offset `" + std::to_string(map.error()) +
                                    "` is not a UTF-8 character boundary for this text");
    }
    // The keys and label names are made once per call and shared by every
    // dictionary of the result.
    const std::array<PyRef, 6> keys = {make_str("label"), make_str("start"), make_str("end"),
                                       make_str("start_byte"), make_str("end_byte"),
                                       make_str("score")};
    std::array<PyRef, Label::kCount> names;
    // The array is indexed by label code, so span.label.code below must be less than
    // Label::kCount.
    for (size_t code = 0; code < Label::kCount; ++code) names[code] = make_str(Label::kNames[code]);

    PyRef list = PyRef::steal(PyList_New(0));
    for (const Span& span : spans) {
        const PyRef dict = PyRef::steal(PyDict_New());
        set_item(dict, keys[0], names[span.label.code]);
        // map->at turns a byte offset from the list above into its character offset; the raw byte
        // offsets go into start_byte and end_byte.
        set_item(dict, keys[1], make_size(map->at(span.start)));
        set_item(dict, keys[2], make_size(map->at(span.end)));
        set_item(dict, keys[3], make_size(span.start));
        set_item(dict, keys[4], make_size(span.end));
        set_item(dict, keys[5], PyRef::steal(PyFloat_FromDouble(span.score)));
        check(PyList_Append(list.get(), dict.get()));
    }
    return list;
}

}  // namespace quillbramble::python
