#include "python/segmenter.hpp"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "core/text.hpp"
#include "python/arguments.hpp"
#include "python/benchmark_figures.hpp"
#include "python/instance.hpp"
#include "python/segmenter_config.hpp"
#include "python/span_dicts.hpp"
#include "segmentation/bundle_loader.hpp"

namespace quillbramble::python {
namespace {

// Set once by create_segmenter_type; the module keeps the class alive for
// the life of the process.
PyTypeObject* segmenter_type = nullptr;

// A number for the calling thread that no other thread of the process ever
// has; unlike a pthread id it is not handed on once its thread has ended.
uint64_t current_thread_serial() {
    static std::atomic<uint64_t> next{1};
    thread_local const uint64_t serial = next++;
    return serial;
}

// Every Segmenter method, between matching and converting its arguments:
// `self` must be used on its owning thread (else the internal-failure
// exception); returns the object's state.
PySegmenter& bound_segmenter(PyObject* self) {
    PySegmenter& state = instance_value<PySegmenter>(self);
    if (state.owner != current_thread_serial()) {
        raise_internal_failure(
            "PySegmenter is bound to the thread that created it, but was sent to another thread");
    }
    return state;
}

// The RuntimeError for a failure of the segmenter: its message, unchanged.
[[noreturn]] void model_error(const ModelArtifactError& error) {
    raise(PyExc_RuntimeError, error.message);
}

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

// Loads the bundle with the two values of `config`, or the defaults when it
// is nullptr. The values are copied once; the configuration stays
// shared-held until the load ends.
std::unique_ptr<const BurnSentenceSegmenter> load_segmenter(std::string_view model_dir,
                                                            PySegmenterConfig* config) {
    std::optional<BorrowFlag::Shared> config_access;
    if (config != nullptr) config_access.emplace(config->borrow);
    const PySegmenterConfig defaults;
    const PySegmenterConfig& settings = config != nullptr ? *config : defaults;
    auto loaded = load_model_bundle(std::filesystem::path(std::string(model_dir)),
                                    settings.min_span_bytes, settings.include_sentences);
    if (!loaded) {
        raise(PyExc_RuntimeError, "failed to load QuillBramble model from `" +
                                      std::string(model_dir) + "`: " + loaded.error().message);
    }
    return std::make_unique<const BurnSentenceSegmenter>(std::move(*loaded));
}

PyObject* from_model_dir(PyObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
        static constexpr Parameters<2> parameters{"Segmenter.from_model_dir",
                                                  {"model_dir", "config"}, 1};
        const auto [model_dir, config] = match_arguments(parameters, args, kwargs);
        const std::string_view directory = to_text(model_dir, "model_dir");
        auto segmenter = load_segmenter(directory, optional_config(config));
        return create_instance<PySegmenter>(segmenter_type, std::move(segmenter),
                                            current_thread_serial(), BorrowFlag{});
    });
}

// The common start of every method: match, check the thread, take shared
// access, convert `text`.
template <size_t N, class Body>
PyObject* segmenter_method(const Parameters<N>& parameters, PyObject* self, PyObject* args,
                           PyObject* kwargs, Body body) {
    return guarded([&] {
        const auto matched = match_arguments(parameters, args, kwargs);
        PySegmenter& state = bound_segmenter(self);
        const BorrowFlag::Shared access(state.borrow);
        const std::string_view text = to_text(matched[0], "text");
        return body(*state.segmenter, text, matched);
    });
}

PyObject* segmenter_spans(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr Parameters<1> parameters{"Segmenter.spans", {"text"}, 1};
    return segmenter_method(parameters, self, args, kwargs,
                            [](const BurnSentenceSegmenter& segmenter, std::string_view text,
                               const auto&) {
                                auto spans = segmenter.spans(text);
                                if (!spans) model_error(spans.error());
                                return spans_to_pylist(text, *spans);
                            });
}

PyObject* segmenter_tagged(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr Parameters<1> parameters{"Segmenter.tagged", {"text"}, 1};
    return segmenter_method(parameters, self, args, kwargs,
                            [](const BurnSentenceSegmenter& segmenter, std::string_view text,
                               const auto&) {
                                auto annotation = segmenter.annotate(text);
                                if (!annotation) model_error(annotation.error());
                                return make_str(annotation->tagged);
                            });
}

PyObject* segmenter_annotate(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr Parameters<1> parameters{"Segmenter.annotate", {"text"}, 1};
    return segmenter_method(
        parameters, self, args, kwargs,
        [](const BurnSentenceSegmenter& segmenter, std::string_view text, const auto&) {
            auto annotation = segmenter.annotate(text);
            if (!annotation) model_error(annotation.error());
            PyRef dict = PyRef::steal(PyDict_New());
            check(PyDict_SetItemString(dict.get(), "tagged", make_str(annotation->tagged).get()));
            check(PyDict_SetItemString(dict.get(), "spans",
                                       spans_to_pylist(text, annotation->spans).get()));
            return dict;
        });
}

uint64_t count_chars(std::string_view text) {
    uint64_t chars = 0;
    for (const char byte : text) chars += !is_utf8_continuation(static_cast<uint8_t>(byte));
    return chars;
}

PyRef figures_dict(const BenchmarkFigures& figures) {
    PyRef dict = PyRef::steal(PyDict_New());
    const auto set_size = [&](const char* key, uint64_t value) {
        check(PyDict_SetItemString(dict.get(), key,
                                   PyRef::steal(PyLong_FromUnsignedLongLong(value)).get()));
    };
    const auto set_float = [&](const char* key, double value) {
        check(PyDict_SetItemString(dict.get(), key, PyRef::steal(PyFloat_FromDouble(value)).get()));
    };
    set_size("iterations", figures.iterations);
    set_size("input_bytes", figures.input_bytes);
    set_size("input_chars", figures.input_chars);
    set_size("processed_bytes", figures.processed_bytes);
    set_size("processed_chars", figures.processed_chars);
    set_float("seconds", figures.seconds);
    set_float("bytes_per_second", figures.bytes_per_second);
    set_float("chars_per_second", figures.chars_per_second);
    set_float("mib_per_second", figures.mib_per_second);
    set_size("span_count", figures.span_count);
    set_size("tagged_bytes", figures.tagged_bytes);
    return dict;
}

// Times `iterations` runs of annotate (at least one) without building any
// Python object inside the timed stretch.
PyObject* segmenter_benchmark(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr Parameters<2> parameters{"Segmenter.benchmark", {"text", "iterations"}, 1};
    return segmenter_method(
        parameters, self, args, kwargs,
        [](const BurnSentenceSegmenter& segmenter, std::string_view text, const auto& matched) {
            const uint64_t given = matched[1] == nullptr ? 10 : to_size(matched[1], "iterations");
            const uint64_t iterations = given == 0 ? 1 : given;
            uint64_t span_count = 0;
            uint64_t tagged_bytes = 0;
            const auto start = std::chrono::steady_clock::now();
            for (uint64_t run = 0; run < iterations; ++run) {
                auto annotation = segmenter.annotate(text);
                if (!annotation) model_error(annotation.error());
                span_count = annotation->spans.size();
                tagged_bytes = annotation->tagged.size();
                // Any count is accepted, so a long benchmark must stay
                // interruptible: pending signal handlers run between runs.
                check(PyErr_CheckSignals());
            }
            const auto elapsed = std::chrono::steady_clock::now() - start;
            return figures_dict(benchmark_figures(
                iterations, text.size(), count_chars(text),
                std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed), span_count,
                tagged_bytes));
        });
}

// On its own thread the object frees its segmenter with itself. Elsewhere the
// segmenter is left allocated, as nothing may touch it off its thread, and
// the unraisable hook hears of it.
void segmenter_dealloc(PyObject* self) {
    PySegmenter& state = instance_value<PySegmenter>(self);
    if (state.owner != current_thread_serial()) {
        static_cast<void>(state.segmenter.release());
        PendingError pending = PendingError::fetch();
        try {
            raise(PyExc_RuntimeError,
                  "PySegmenter is bound to the thread that created it, but is being released "
                  "on another thread");
        } catch (const PythonErrorSet&) {
            PyErr_WriteUnraisable(nullptr);
        }
        pending.restore();
    }
    destroy_instance<PySegmenter>(self);
}

PyMethodDef segmenter_methods[] = {
    {"default", segmenter_default, METH_NOARGS | METH_STATIC, "default()\n--\n\n"},
    {"from_model_dir", keyword_method(from_model_dir), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_model_dir(model_dir, config=None)\n--\n\n"},
    {"spans", keyword_method(segmenter_spans), METH_VARARGS | METH_KEYWORDS,
     "spans($self, text)\n--\n\n"},
    {"annotate", keyword_method(segmenter_annotate), METH_VARARGS | METH_KEYWORDS,
     "annotate($self, text)\n--\n\n"},
    {"tagged", keyword_method(segmenter_tagged), METH_VARARGS | METH_KEYWORDS,
     "tagged($self, text)\n--\n\n"},
    {"benchmark", keyword_method(segmenter_benchmark), METH_VARARGS | METH_KEYWORDS,
     "benchmark($self, text, iterations=10)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot segmenter_slots[] = {
    {Py_tp_doc, const_cast<char*>("Segmenter(config=None)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(segmenter_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(segmenter_dealloc)},
    {Py_tp_methods, segmenter_methods},
    {0, nullptr},
};

// "builtins." gives the class no module of its own; without a dot the
// interpreter warns and leaves __module__ unset.
PyType_Spec segmenter_spec = {
    "builtins.Segmenter",
    static_cast<int>(sizeof(Instance<PySegmenter>)),
    0,
    kClassFlags,
    segmenter_slots,
};

}  // namespace

PyRef create_segmenter_type() {
    PyRef type = create_type(segmenter_spec);
    segmenter_type = reinterpret_cast<PyTypeObject*>(type.get());
    return type;
}

}  // namespace quillbramble::python
