"""Segmenter.benchmark: keys, counts, rates and argument errors."""

import signal
import sys

import pytest

from quillbramble._native import Segmenter

KEYS = ["iterations", "input_bytes", "input_chars", "processed_bytes", "processed_chars",
        "seconds", "bytes_per_second", "chars_per_second", "mib_per_second", "span_count",
        "tagged_bytes"]


@pytest.fixture(scope="module")
def segmenter(paragraph_bundle):
    return Segmenter.from_model_dir(paragraph_bundle)


@pytest.mark.parametrize("args, kwargs, iterations", [
    ((), {}, 10), ((0,), {}, 1), ((1,), {}, 1), ((), {"iterations": 3}, 3), ((True,), {}, 1)])
def test_iterations(segmenter, args, kwargs, iterations):
    figures = segmenter.benchmark("Hello there.", *args, **kwargs)
    assert list(figures) == KEYS
    assert figures["iterations"] == iterations
    assert figures["processed_bytes"] == 12 * iterations


@pytest.mark.parametrize("iterations, error", [
    (None, TypeError), (2.0, TypeError), ("3", TypeError), (-1, OverflowError),
    (2**64, OverflowError)])
def test_iteration_errors(segmenter, iterations, error):
    with pytest.raises(error) as raised:
        segmenter.benchmark("x", iterations)
    assert type(raised.value) is error
    if error is TypeError:
        assert "argument 'iterations'" in str(raised.value)


class Interrupted(Exception):
    pass


def test_long_benchmark_can_be_interrupted(segmenter):
    events = []

    def interrupt(signum, frame):
        events.append("signal")
        raise Interrupted

    def profile(frame, event, arg):
        if event.startswith("c_") and getattr(arg, "__name__", "") == "benchmark":
            events.append(event)

    previous = signal.signal(signal.SIGALRM, interrupt)
    sys.setprofile(profile)
    signal.setitimer(signal.ITIMER_REAL, 0.05)
    try:
        with pytest.raises(Interrupted):
            segmenter.benchmark("x", 10**6)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        sys.setprofile(None)
        signal.signal(signal.SIGALRM, previous)
    # The handler ran inside the call and ended it, not after it returned.
    assert events == ["c_call", "signal", "c_exception"]


def test_text_is_converted_before_iterations(segmenter):
    with pytest.raises(TypeError, match="argument 'text'"):
        segmenter.benchmark(b"x", None)


def test_empty_text(segmenter):
    figures = segmenter.benchmark("", 2)
    assert {key: figures[key] for key in KEYS if key != "seconds"} == {
        "iterations": 2, "input_bytes": 0, "input_chars": 0, "processed_bytes": 0,
        "processed_chars": 0, "bytes_per_second": 0.0, "chars_per_second": 0.0,
        "mib_per_second": 0.0, "span_count": 0, "tagged_bytes": 0}


@pytest.mark.parametrize("text", ["Plain ASCII text.\nTwo lines.", "Grüße, 𝄞 und “Zitate”."])
def test_figures_match_the_text(segmenter, text):
    figures = segmenter.benchmark(text, 3)
    size = len(text.encode())
    assert (figures["input_bytes"], figures["input_chars"]) == (size, len(text))
    assert figures["processed_chars"] == 3 * len(text)
    assert figures["span_count"] == len(segmenter.spans(text))
    assert figures["tagged_bytes"] == len(segmenter.tagged(text).encode())
    assert figures["mib_per_second"] == figures["bytes_per_second"] / 1048576
    assert figures["seconds"] >= 0.0
    if text.isascii():
        assert figures["bytes_per_second"] == figures["chars_per_second"]
    else:
        assert figures["input_bytes"] > figures["input_chars"]
    for key in KEYS:
        assert type(figures[key]) is (float if key in KEYS[5:9] else int)
