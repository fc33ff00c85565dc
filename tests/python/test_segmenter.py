"""Segmenter: loading, span dictionaries, tagged text and thread binding."""

import gc
import pathlib
import struct
import sys
import threading

import pytest

from quillbramble._native import Segmenter, SegmenterConfig, render_bytes

SCORE = 0.5  # sigmoid(0), exact in every precision
KEYS = ["label", "start", "end", "start_byte", "end_byte", "score"]


def sentence(start, end, start_byte, end_byte):
    return {"label": "sentence", "start": start, "end": end, "start_byte": start_byte,
            "end_byte": end_byte, "score": SCORE}


def load_error(model_dir, message):
    return f"failed to load QuillBramble model from `{model_dir}`: {message}"


def test_missing_directory_message_keeps_model_dir_as_passed(tmp_path):
    missing = str(tmp_path / "missing") + "/"
    with pytest.raises(RuntimeError) as raised:
        Segmenter.from_model_dir(missing)
    assert raised.value.args == (load_error(
        missing, f"failed to read model manifest `{missing}manifest.json`: "
                 "No such file or directory (os error 2)"),)


def test_loader_messages_are_wrapped(tmp_path):
    (tmp_path / "manifest.json").write_text("{}")
    with pytest.raises(RuntimeError) as raised:
        Segmenter.from_model_dir(str(tmp_path))
    assert str(raised.value).startswith(
        load_error(tmp_path, "model artifact JSON error: missing field `format` at line 1"))


LOAD_REFUSALS = [
    (lambda d: Segmenter.from_model_dir(pathlib.Path(d)), TypeError, "argument 'model_dir'"),
    (lambda d: Segmenter.from_model_dir(d.encode()), TypeError, "argument 'model_dir'"),
    (lambda d: Segmenter.from_model_dir(d, 3), TypeError, "argument 'config'"),
    (lambda d: Segmenter.from_model_dir(d, config=SegmenterConfig), TypeError,
     "argument 'config'"),
    (lambda d: Segmenter.from_model_dir(), TypeError, "missing required argument 'model_dir'"),
    (lambda d: Segmenter.from_model_dir(None, 3), TypeError, "argument 'model_dir'"),
    # The loader refuses to read a path that holds a NUL rather than cut it.
    (lambda d: Segmenter.from_model_dir(d + "\0x"), RuntimeError,
     "failed to load QuillBramble model from `.*`: failed to read model manifest"),
]


@pytest.mark.parametrize("call, error, message", LOAD_REFUSALS)
def test_load_refusals(every_char_bundle, call, error, message):
    with pytest.raises(error, match=message):
        call(every_char_bundle)


def test_span_dictionaries_over_multibyte_text(every_char_bundle):
    segmenter = Segmenter.from_model_dir(every_char_bundle)
    # a (1 byte), é (2), 𝄞 (4), space, b (1): shared offsets, one character
    # per code point.
    spans = segmenter.spans("aé𝄞 b")
    assert spans == [sentence(0, 1, 0, 1), sentence(1, 2, 1, 3), sentence(2, 3, 3, 7),
                     sentence(4, 5, 8, 9)]
    assert all(list(span) == KEYS for span in spans)
    assert all(type(span[key]) is int for span in spans for key in KEYS[1:5])
    spans[0]["label"] = "changed"
    assert spans[1]["label"] == "sentence"
    assert segmenter.spans("aé𝄞 b")[0]["label"] == "sentence"


def test_ascii_offsets_agree_and_slices_match(every_char_bundle):
    segmenter = Segmenter.from_model_dir(every_char_bundle)
    text = "Hi. Yo!"
    for span in segmenter.spans(text):
        assert (span["start"], span["end"]) == (span["start_byte"], span["end_byte"])
        assert text[span["start"]:span["end"]] in "HiYo.!"


def test_score_is_the_32_bit_value_widened(tmp_path):
    import bundle_writer as writer
    width = writer.sentence_width(writer.SMALL_SENTENCE_FEATURES)
    bundle = writer.write_bundle(tmp_path, writer.constant_sentence_layers(width, 0.7))
    score = Segmenter.from_model_dir(str(bundle)).spans("x")[0]["score"]
    assert score == struct.unpack("<f", struct.pack("<f", score))[0]
    assert score != 0.7 and abs(score - 0.7) < 1e-6


@pytest.mark.parametrize("text", ["", "Hello there. é𝄞!", "\n\n  \r\n", "One.\nTwo.\n\n\nThree"])
def test_annotate_and_tagged_agree_with_spans(paragraph_bundle, text):
    segmenter = Segmenter.from_model_dir(paragraph_bundle)
    spans = segmenter.spans(text)
    tagged = segmenter.tagged(text)
    annotation = segmenter.annotate(text)
    assert list(annotation) == ["tagged", "spans"]
    assert annotation == {"tagged": tagged, "spans": spans}
    tuples = [(s["label"], s["start_byte"], s["end_byte"], s["score"]) for s in spans]
    assert tagged == render_bytes(text, tuples)


def test_empty_text(every_char_bundle):
    segmenter = Segmenter.from_model_dir(every_char_bundle)
    assert segmenter.spans("") == []
    assert segmenter.tagged("") == ""
    assert segmenter.annotate("") == {"tagged": "", "spans": []}


def test_configuration_is_copied_once(paragraph_bundle):
    config = SegmenterConfig(include_sentences=False)
    segmenter = Segmenter.from_model_dir(paragraph_bundle, config)
    config.include_sentences = True
    config.min_span_bytes = 100
    text = "One.\nTwo.\n\n\nThree"
    assert [(s["label"], s["start"], s["end"]) for s in segmenter.spans(text)] == [
        ("paragraph", 0, 9), ("paragraph", 12, 17)]
    short = Segmenter.from_model_dir(paragraph_bundle, config=SegmenterConfig(True, 5))
    assert [s["label"] for s in short.spans(text)] == ["paragraph", "paragraph"]
    assert len(Segmenter.from_model_dir(paragraph_bundle, None).spans(text)) == 15


def test_segmentation_failure_is_a_runtime_error(failing_bundle):
    segmenter = Segmenter.from_model_dir(failing_bundle)
    message = ("model feature extraction error: line-byte-ngram-hash appender got an "
               "invalid configuration")
    for method in (segmenter.spans, segmenter.tagged, segmenter.annotate, segmenter.benchmark):
        with pytest.raises(RuntimeError) as raised:
            method("text")
        assert raised.value.args == (message,)
    assert segmenter.spans(" \n") == []


METHOD_ERRORS = [
    (lambda s: s.spans(b"x"), TypeError, "argument 'text'"),
    (lambda s: s.tagged(None), TypeError, "argument 'text'"),
    (lambda s: s.annotate("\ud800"), UnicodeEncodeError, "surrogates"),
    (lambda s: s.spans(), TypeError, "missing required argument 'text'"),
    (lambda s: s.spans("a", text="b"), TypeError, "multiple values"),
    (lambda s: Segmenter.spans(5, "a"), TypeError, "Segmenter"),
]


@pytest.mark.parametrize("call, error, message", METHOD_ERRORS)
def test_method_argument_errors(every_char_bundle, call, error, message):
    segmenter = Segmenter.from_model_dir(every_char_bundle)
    with pytest.raises(error, match=message):
        call(segmenter)


def test_static_methods_through_an_instance(every_char_bundle):
    segmenter = Segmenter.from_model_dir(every_char_bundle)
    assert segmenter.from_model_dir(every_char_bundle).spans("a") == segmenter.spans("a")
    with pytest.raises(RuntimeError, match="native default construction is disabled"):
        segmenter.default()


def run_in_thread(function):
    outcome = {}

    def target():
        try:
            outcome["result"] = function()
        except BaseException as error:  # the internal failure is no Exception
            outcome["error"] = error

    thread = threading.Thread(target=target)
    thread.start()
    thread.join()
    return outcome


def test_segmenter_is_bound_to_its_thread(every_char_bundle):
    segmenter = Segmenter.from_model_dir(every_char_bundle)
    for method in ("spans", "tagged", "annotate", "benchmark"):
        error = run_in_thread(lambda: getattr(segmenter, method)("a"))["error"]
        assert isinstance(error, BaseException) and not isinstance(error, Exception)
        assert type(error).__bases__ == (BaseException,)
        assert "PySegmenter" in str(error) and "another thread" in str(error)
    # Argument matching comes first; the object stays usable at home.
    assert isinstance(run_in_thread(lambda: segmenter.spans())["error"], TypeError)
    assert segmenter.spans("a") == [sentence(0, 1, 0, 1)]
    # A segmenter made on a thread works there; configurations are not bound.
    config = SegmenterConfig()
    spans = run_in_thread(
        lambda: Segmenter.from_model_dir(every_char_bundle, config).spans("a"))
    assert spans == {"result": [sentence(0, 1, 0, 1)]}


def test_freed_on_another_thread_reports_unraisable(every_char_bundle, monkeypatch):
    # Segmenters of earlier tests caught in reference cycles would otherwise
    # be collected, and reported, whenever a collection runs on the thread.
    gc.collect()
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", reports.append)
    holder = [Segmenter.from_model_dir(every_char_bundle)]
    run_in_thread(holder.clear)
    assert len(reports) == 1
    assert isinstance(reports[0].exc_value, RuntimeError)
    assert "PySegmenter" in str(reports[0].exc_value)
    assert "another thread" in str(reports[0].exc_value)
