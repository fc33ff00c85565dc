"""The module's surface: names, doc strings, classes and refusing entry points."""

import importlib
import inspect
import sys
import weakref

import pytest

from quillbramble import _native
from quillbramble._native import Segmenter, SegmenterConfig

ALL = ["SegmenterConfig", "Segmenter", "annotate", "spans", "tagged", "render",
       "render_bytes", "__version__"]


def test_names_version_and_doc():
    assert _native.__all__ == ALL
    assert [name for name in vars(_native) if name in ALL] == ALL
    assert _native.__version__ == "0.1.4"
    assert _native.__doc__ == ""


SIGNATURES = [
    (SegmenterConfig, "(include_sentences=True, min_span_bytes=1)",
     "SegmenterConfig(include_sentences=True, min_span_bytes=1)\n--\n\n"),
    (SegmenterConfig.default, "()", "default()\n--\n\n"),
    (Segmenter, "(config=None)", "Segmenter(config=None)\n--\n\n"),
    (Segmenter.default, "()", "default()\n--\n\n"),
    (Segmenter.from_model_dir, "(model_dir, config=None)",
     "from_model_dir(model_dir, config=None)\n--\n\n"),
    (Segmenter.spans, "(self, /, text)", "spans($self, text)\n--\n\n"),
    (Segmenter.annotate, "(self, /, text)", "annotate($self, text)\n--\n\n"),
    (Segmenter.tagged, "(self, /, text)", "tagged($self, text)\n--\n\n"),
    (Segmenter.benchmark, "(self, /, text, iterations=10)",
     "benchmark($self, text, iterations=10)\n--\n\n"),
    (_native.annotate, "(text)", "annotate(text)\n--\n\n"),
    (_native.spans, "(text)", "spans(text)\n--\n\n"),
    (_native.tagged, "(text)", "tagged(text)\n--\n\n"),
    (_native.render, "(text, spans)", "render(text, spans)\n--\n\n"),
    (_native.render_bytes, "(text, spans)", "render_bytes(text, spans)\n--\n\n"),
]


@pytest.mark.parametrize("callable_, signature, doc", SIGNATURES,
                         ids=[row[2].split("(")[0] for row in SIGNATURES])
def test_signatures(callable_, signature, doc):
    assert str(inspect.signature(callable_)) == signature
    # The interpreter keeps the registered text: the signature, then nothing.
    assert f"{callable_.__name__}{callable_.__text_signature__}\n--\n\n" == doc
    assert not callable_.__doc__


@pytest.mark.parametrize("cls", [Segmenter, SegmenterConfig])
def test_classes(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    assert cls.__bases__ == (object,)
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})
    # Fixed like a built-in class: no way to slip past the constructor.
    with pytest.raises(TypeError):
        cls.__new__ = lambda *args: object.__new__(cls)


def test_config_has_no_dict_or_weakrefs():
    config = SegmenterConfig()
    with pytest.raises(AttributeError):
        config.other = 1
    assert not hasattr(config, "__dict__")
    with pytest.raises(TypeError):
        weakref.ref(config)


SEGMENTER_REFUSAL = ("Segmenter requires a model bundle; use Segmenter.from_model_dir() or "
                     "quillbramble.Segmenter.default()")
DEFAULT_REFUSAL = ("native default construction is disabled; use the Python "
                   "quillbramble.Segmenter.default() model resolver")

REFUSALS = [
    (lambda: Segmenter(), RuntimeError, SEGMENTER_REFUSAL),
    (lambda: Segmenter(None), RuntimeError, SEGMENTER_REFUSAL),
    (lambda: Segmenter(config=SegmenterConfig()), RuntimeError, SEGMENTER_REFUSAL),
    (lambda: Segmenter(5), TypeError, "argument 'config'"),
    (lambda: Segmenter(None, None), TypeError, "takes 1 positional argument"),
    (lambda: Segmenter.default(), RuntimeError, DEFAULT_REFUSAL),
    (lambda: Segmenter.default(1), TypeError, "takes no arguments"),
    (lambda: SegmenterConfig.default(1), TypeError, "takes no arguments"),
]


@pytest.mark.parametrize("call, error, message", REFUSALS)
def test_construction_refusals(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)
    if error is RuntimeError:
        assert raised.value.args == (message,)


def test_static_methods_through_an_instance():
    config = SegmenterConfig(False, 3)
    copy = config.default()
    assert (copy.include_sentences, copy.min_span_bytes) == (True, 1)


@pytest.mark.parametrize("name", ["spans", "tagged", "annotate"])
@pytest.mark.parametrize("text", ["", "Hello.", "é"])
def test_module_functions_need_a_bundle(name, text):
    message = (f"native {name}() requires a model bundle; use quillbramble.{name}() "
               "from the Python wrapper")
    with pytest.raises(RuntimeError) as raised:
        getattr(_native, name)(text)
    assert raised.value.args == (message,)
    with pytest.raises(RuntimeError):
        getattr(_native, name)(text=text)


ARGUMENT_ERRORS = [
    (lambda: _native.spans(b"x"), TypeError, "argument 'text'"),
    (lambda: _native.spans(None), TypeError, "argument 'text'"),
    (lambda: _native.spans("\udc80"), UnicodeEncodeError, "surrogates not allowed"),
    (lambda: _native.spans(), TypeError, "missing required argument 'text'"),
    (lambda: _native.spans("a", "b"), TypeError, "takes 1 positional argument but 2"),
    (lambda: _native.spans(txt="a"), TypeError, "unexpected keyword argument 'txt'"),
    (lambda: _native.render("a", [], text="a"), TypeError, "multiple values for argument 'text'"),
]


@pytest.mark.parametrize("call, error, message", ARGUMENT_ERRORS)
def test_argument_matching_and_text_conversion(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def test_str_subclass_is_text():
    class Text(str):
        pass

    assert _native.render(Text("ab"), [("sentence", 0, 1, None)]) == "<|sentence|>a</|sentence|>b"


def test_one_module_per_process():
    del sys.modules["quillbramble._native"]
    assert importlib.import_module("quillbramble._native") is _native
    interpreters = pytest.importorskip("_xxsubinterpreters")
    interpreter = interpreters.create()
    try:
        with pytest.raises(interpreters.RunFailedError, match="ImportError"):
            interpreters.run_string(interpreter, "import quillbramble._native")
    finally:
        interpreters.destroy(interpreter)
