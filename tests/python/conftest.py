"""Bundles that the Python tests share, written with tests/support."""

import pytest

import bundle_writer as writer
from bundle_writer import SMALL_SENTENCE_FEATURES, SMALL_STRUCTURE_FEATURES


@pytest.fixture(scope="session")
def every_char_bundle(tmp_path_factory):
    """Every character passes the sentence threshold with 0.5, so each
    visible character is a sentence of its own; no structure scorer."""
    width = writer.sentence_width(SMALL_SENTENCE_FEATURES)
    return str(writer.write_bundle(tmp_path_factory.mktemp("every_char"),
                                   writer.constant_sentence_layers(width, 0.5)))


@pytest.fixture(scope="session")
def paragraph_bundle(tmp_path_factory):
    """Every line is a paragraph (0.5) and every character closes a sentence."""
    return str(writer.write_bundle(
        tmp_path_factory.mktemp("paragraph"),
        writer.constant_sentence_layers(writer.sentence_width(SMALL_SENTENCE_FEATURES), 0.5),
        structure={"labels": ["paragraph"],
                   "layers": writer.constant_structure_layers(
                       writer.structure_width(SMALL_STRUCTURE_FEATURES), [0.5])}))


@pytest.fixture(scope="session")
def failing_bundle(tmp_path_factory):
    """An n-gram block whose shortest n-gram is 0: loading succeeds, and every
    text with a line that is not blank fails in the structure pass."""
    features = {**SMALL_STRUCTURE_FEATURES, "line_ngram_buckets": 4, "line_ngram_min_n": 0}
    return str(writer.write_bundle(
        tmp_path_factory.mktemp("failing"),
        writer.constant_sentence_layers(writer.sentence_width(SMALL_SENTENCE_FEATURES), 0.5),
        structure={"labels": ["paragraph"], "features": features,
                   "layers": writer.constant_structure_layers(
                       writer.structure_width(features), [0.5])}))
