"""render and render_bytes: span tuples, offsets, labels and their errors."""

import collections.abc
import sys

import pytest

from quillbramble._native import render, render_bytes

LABELS = ["paragraph", "metadata", "section", "list_item", "dialogue", "sentence"]


def out_of_range(offset):
    return f"character offset `{offset}` is out of range for this text"


RENDERED = [
    # (function, text, spans, expected)
    (render, "Hi. Yo.", [], "Hi. Yo."),
    (render_bytes, "Hi. Yo.", (), "Hi. Yo."),
    (render, "Hi. Yo.",
     [("paragraph", 0, 7, None), ("sentence", 0, 3, 1), ("sentence", 4, 7, 0.25)],
     "<|paragraph|><|sentence|>Hi.</|sentence|> <|sentence|>Yo.</|sentence|></|paragraph|>"),
    # A first character of two bytes: one character, two bytes.
    (render, "éa", [("sentence", 0, 1, None)], "<|sentence|>é</|sentence|>a"),
    (render_bytes, "éa", [("sentence", 0, 2, None)], "<|sentence|>é</|sentence|>a"),
    (render_bytes, "éa", [("sentence", 0, 1, None)], "éa"),
    # Four-byte characters count as one character each.
    (render, "𝄞𝄞x", [("section", 1, 3, None)], "𝄞<|section|>𝄞x</|section|>"),
    (render_bytes, "𝄞𝄞x", [("section", 4, 9, None)], "𝄞<|section|>𝄞x</|section|>"),
    # The character count reaches the end of the text.
    (render, "aé", [("metadata", 0, 2, None)], "<|metadata|>aé</|metadata|>"),
    # Empty and reversed spans are dropped without failing.
    (render, "abc", [("sentence", 2, 2, None), ("sentence", 3, 1, None)], "abc"),
    # Byte offsets past the text are dropped silently.
    (render_bytes, "abc", [("sentence", 0, 4, None)], "abc"),
    # Of two crossing spans the lower label code survives.
    (render, "abcdefgh", [("sentence", 3, 8, None), ("paragraph", 0, 5, None)],
     "<|paragraph|>abcde</|paragraph|>fgh"),
    # Scores never reach the output, whatever they are.
    (render, "ab", [("dialogue", 0, 2, 1e300), ("list_item", 0, 1, 0)],
     "<|dialogue|><|list_item|>a</|list_item|>b</|dialogue|>"),
]


@pytest.mark.parametrize("function, text, spans, expected", RENDERED)
def test_rendered(function, text, spans, expected):
    assert function(text, spans) == expected


@pytest.mark.parametrize("label", LABELS)
def test_every_label_name(label):
    assert render("x", [(label, 0, 1, None)]) == f"<|{label}|>x</|{label}|>"


class SpanList(collections.abc.Sequence):
    """A sequence only by registration: no sequence slots of its own type."""

    def __init__(self, items):
        self.items = items

    def __getitem__(self, index):
        return self.items[index]

    def __len__(self):
        return len(self.items)


class BoastfulSpanList(SpanList):
    """Iterates its items but claims far more than memory could hold."""

    def __len__(self):
        return sys.maxsize


class Tuple(tuple):
    pass


def test_sequence_and_tuple_forms():
    assert render("ab", SpanList([("sentence", 0, 1, None)])) == "<|sentence|>a</|sentence|>b"
    assert render("ab", BoastfulSpanList([("sentence", 0, 1, None)])) == (
        "<|sentence|>a</|sentence|>b")
    assert render("ab", [Tuple(("sentence", 0, 1, None))]) == "<|sentence|>a</|sentence|>b"


class Index:
    def __index__(self):
        return 1


class Real:
    def __float__(self):
        return 0.5


def test_offset_and_score_conversions():
    assert render("ab", [("sentence", False, Index(), Real())]) == "<|sentence|>a</|sentence|>b"


ERRORS = [
    # (function, text, spans, error, message)
    (render, "ab", [("sentence", 0, 3, None)], ValueError, out_of_range(3)),
    (render, "", [("sentence", 0, 1, None)], ValueError, out_of_range(1)),
    (render, "éé", [("sentence", 0, 4, None), ("sentence", 0, 3, None)],
     ValueError, out_of_range(3)),
    # An out-of-range offset in a later tuple wins over an earlier bad label
    # in render; render_bytes looks at no offset.
    (render, "ab", [("Sentence", 0, 1, None), ("sentence", 0, 9, None)],
     ValueError, out_of_range(9)),
    (render_bytes, "ab", [("Sentence", 0, 1, None), ("sentence", 0, 9, None)],
     ValueError, "unknown label `Sentence`"),
    (render, "ab", [("sentence", 0, 1, None), ("sentencex", 0, 1, None),
                    ("Paragraph", 0, 1, None)], ValueError, "unknown label `sentencex`"),
    (render, "ab", [(" sentence", 0, 1, None)], ValueError, "unknown label ` sentence`"),
    (render, "ab", "sentence", TypeError, "argument 'spans'"),
    (render, "ab", [["sentence", 0, 1, None]], TypeError, "argument 'spans'"),
    (render, "ab", [("sentence", 0, 1)], TypeError, "argument 'spans'"),
    (render, "ab", [("sentence", 0, 1, None, None)], TypeError, "argument 'spans'"),
    (render, "ab", [(5, 0, 1, None)], TypeError, "argument 'spans'"),
    (render, "ab", [("sentence", 0.0, 1, None)], TypeError, "argument 'spans'"),
    (render, "ab", [("sentence", 0, 1, "high")], TypeError, "argument 'spans'"),
    (render, "ab", (span for span in []), TypeError, "argument 'spans'"),
    (render, "ab", {("sentence", 0, 1, None)}, TypeError, "argument 'spans'"),
    (render, "ab", {"sentence": 1}, TypeError, "argument 'spans'"),
    (render, "ab", 5, TypeError, "argument 'spans'"),
    (render_bytes, b"ab", [], TypeError, "argument 'text'"),
    (render, "ab", [("sentence", -1, 1, None)], OverflowError, None),
    (render_bytes, "ab", [("sentence", 0, 2**64, None)], OverflowError, None),
    (render, "ab", [("sentence", 0, 1, 10**400)], OverflowError, None),
    (render, "ab", [("\udc80", 0, 1, None)], UnicodeEncodeError, None),
]


@pytest.mark.parametrize("function, text, spans, error, message", ERRORS)
def test_errors(function, text, spans, error, message):
    with pytest.raises(error) as raised:
        function(text, spans)
    assert type(raised.value) is error
    if message:
        assert message in str(raised.value)
    if error is ValueError:
        assert raised.value.args == (message,)
