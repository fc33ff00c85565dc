/*
 * The five module functions of _native. annotate, spans and tagged match and convert their one
 * argument, then always raise RuntimeError, because they have no bundle to segment with. render
 * and render_bytes turn a text and a span list into tagged text: render first converts character
 * offsets to byte offsets through one OffsetMap built for every span end, while render_bytes
 * passes byte offsets on as given. Every body runs inside guarded, so a failure reaches Python as
 * an exception. The table at the end is what the module walks to add them.
 */
#include "python/module_functions.hpp"

#include <string>

#include "python/arguments.hpp"
#include "python/boundary.hpp"
#include "python/offset_map.hpp"
#include "python/span_tuples.hpp"
#include "segmentation/tag_renderer.hpp"

namespace quillbramble::python {
namespace {

// Segmentation needs a loaded bundle; the package's Python wrapper offers
// these functions backed by its default model, and the native ones say so.
template <const char* Name, const char* Message>
PyObject* refuse_without_bundle(PyObject*, PyObject* args, PyObject* kwargs) {
    // The explicit PyRef return type lets a body that only raises still fit guarded, which calls
    // release() on its result.
    return guarded([&]() -> PyRef {
        static constexpr Parameters<1> parameters{Name, {"text"}, 1};
        const auto [text] = match_arguments(parameters, args, kwargs);
        // The argument is still matched and converted, so an argument error is reported ahead of
        // the refusal.
        to_text(text, "text");
        raise(PyExc_RuntimeError, Message);
    });
}

// Name and Message are template arguments, which must be named arrays with linkage; a string
// literal cannot serve.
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

struct RenderArguments {
    std::string_view text;
    std::vector<SpanTuple> tuples;
};

RenderArguments render_arguments(const char* callable, PyObject* args, PyObject* kwargs) {
    // Both parameters are required, and text is converted before spans.
    const Parameters<2> parameters{callable, {"text", "spans"}, 2};
    const auto [text, spans] = match_arguments(parameters, args, kwargs);
    RenderArguments converted;
    converted.text = to_text(text, "text");
    converted.tuples = to_span_tuples(spans);
    return converted;
}

// Spans with character offsets. Every offset is tested against the text
// before any label is parsed.
PyObject* render(PyObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
        const RenderArguments arguments = render_arguments("render", args, kwargs);
        std::vector<uint64_t> offsets;
        // Each span adds two offsets, its start and its end.
        offsets.reserve(2 * arguments.tuples.size());
        for (const SpanTuple& tuple : arguments.tuples) {
            offsets.push_back(tuple.start);
            offsets.push_back(tuple.end);
        }
        // For example, with text "aé" (3 bytes, 2 characters), offsets 0 and 2 map to bytes 0 and
        // 3, while offset 3 fails and is reported as 3.
        const auto map = OffsetMap::build(arguments.text, std::move(offsets), OffsetUnit::Char);
        if (!map) {
            raise(PyExc_ValueError, "character offset `" + std::to_string(map.error()) +
                                        "` is out of range for this text");
        }
        // at() cannot miss here, because every start and end was given to build.
        const std::vector<Span> spans =
            to_spans(arguments.tuples, [&](uint64_t offset) { return map->at(offset); });
        return make_str(render_spans(arguments.text, spans));
    });
}

// Spans with byte offsets, handed on unchanged: the renderer drops those
// that do not fit the text.
PyObject* render_bytes(PyObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
        const RenderArguments arguments = render_arguments("render_bytes", args, kwargs);
        const std::vector<Span> spans =
            to_spans(arguments.tuples, [](uint64_t offset) { return offset; });
        return make_str(render_spans(arguments.text, spans));
    });
}

// The entries are added in this order, and the null entry stops the module's loop.
PyMethodDef functions[] = {
    {kAnnotate, keyword_method(refuse_without_bundle<kAnnotate, kAnnotateRefusal>),
     METH_VARARGS | METH_KEYWORDS, "annotate(text)\n--\n\n"},
    {kSpans, keyword_method(refuse_without_bundle<kSpans, kSpansRefusal>),
     METH_VARARGS | METH_KEYWORDS, "spans(text)\n--\n\n"},
    {kTagged, keyword_method(refuse_without_bundle<kTagged, kTaggedRefusal>),
     METH_VARARGS | METH_KEYWORDS, "tagged(text)\n--\n\n"},
    {"render", keyword_method(render), METH_VARARGS | METH_KEYWORDS, "render(text, spans)\n--\n\n"},
    {"render_bytes", keyword_method(render_bytes), METH_VARARGS | METH_KEYWORDS,
     "render_bytes(text, spans)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyMethodDef* module_functions() { return functions; }

}  // namespace quillbramble::python
