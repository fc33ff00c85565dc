"""SegmenterConfig: construction, conversions and attributes."""

import pytest

from quillbramble._native import SegmenterConfig


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


ACCEPTED = [
    ((), {}, True, 1),
    ((False, 0), {}, False, 0),
    ((), {"min_span_bytes": True}, True, 1),
    ((), {"min_span_bytes": Index(7)}, True, 7),
    ((True, 2**64 - 1), {}, True, 2**64 - 1),
    ((), {"include_sentences": False}, False, 1),
]


@pytest.mark.parametrize("args, kwargs, include_sentences, min_span_bytes", ACCEPTED)
def test_accepted_values(args, kwargs, include_sentences, min_span_bytes):
    config = SegmenterConfig(*args, **kwargs)
    assert config.include_sentences is include_sentences
    assert config.min_span_bytes == min_span_bytes
    assert type(config.min_span_bytes) is int


def test_default():
    config = SegmenterConfig.default()
    assert (config.include_sentences, config.min_span_bytes) == (True, 1)


REFUSED = [
    ((1,), TypeError, "argument 'include_sentences'"),
    ((None,), TypeError, "argument 'include_sentences'"),
    ((True, -1), OverflowError, None),
    ((True, 2**64), OverflowError, None),
    ((True, 2.0), TypeError, "argument 'min_span_bytes'"),
    ((True, None), TypeError, "argument 'min_span_bytes'"),
    ((True, "1"), TypeError, "argument 'min_span_bytes'"),
    ((1, -1), TypeError, "argument 'include_sentences'"),
    ((True, Index(-1)), OverflowError, None),
]


@pytest.mark.parametrize("args, error, message", REFUSED)
def test_refused_values(args, error, message):
    with pytest.raises(error) as raised:
        SegmenterConfig(*args)
    assert type(raised.value) is error
    if message:
        assert message in str(raised.value)


def test_numpy_bool_is_accepted():
    numpy = pytest.importorskip("numpy")
    assert SegmenterConfig(numpy.bool_(False)).include_sentences is False


def test_assignment_converts_and_keeps_old_value_on_failure():
    config = SegmenterConfig()
    config.min_span_bytes = 5
    config.include_sentences = False
    assert (config.include_sentences, config.min_span_bytes) == (False, 5)
    with pytest.raises(OverflowError):
        config.min_span_bytes = -5
    with pytest.raises(TypeError, match="argument 'include_sentences'"):
        config.include_sentences = 0
    with pytest.raises(TypeError, match="argument 'min_span_bytes'"):
        config.min_span_bytes = 1.5
    assert (config.include_sentences, config.min_span_bytes) == (False, 5)


@pytest.mark.parametrize("name", ["include_sentences", "min_span_bytes"])
def test_attributes_cannot_be_deleted(name):
    config = SegmenterConfig()
    with pytest.raises(AttributeError) as raised:
        delattr(config, name)
    assert raised.value.args == ("can't delete attribute",)
