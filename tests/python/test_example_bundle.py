"""End to end: the example bundle over the sample document, which has
metadata, headings, paragraphs, dialogue, a list and multi-byte text."""

import re
from pathlib import Path

import pytest

from example_bundle import write_example_bundle
from quillbramble._native import Segmenter, SegmenterConfig

SAMPLE = Path(__file__).resolve().parents[2] / "examples" / "sample.txt"

# (label, covered text) in span order.
EXPECTED = [
    ("sentence", "Title: The Lighthouse Keeper"),
    ("metadata", "Title: The Lighthouse Keeper\nAuthor: Mara Quill\nDate: 2024-05-01"),
    ("sentence", "Author: Mara Quill"),
    ("sentence", "Date: 2024-05-01"),
    ("section", "# Arrival"),
    ("sentence", "# Arrival"),
    ("sentence", "The boat reached the island just before dusk."),
    ("paragraph", "The boat reached the island just before dusk. Waves broke against the rocks "
                  "below the tower, and the keeper was already waiting on the pier."),
    ("sentence", "Waves broke against the rocks below the tower, and the keeper was already "
                 "waiting on the pier."),
    ("sentence", '"You must be the new assistant," she called.'),
    ("dialogue", '"You must be the new assistant," she called. "Bring your bag up before the '
                 'rain starts!"'),
    ("sentence", '"Bring your bag up before the rain starts!"'),
    ("sentence", "I nodded and followed her up the narrow path."),
    ("paragraph", "I nodded and followed her up the narrow path. The lamp above us turned "
                  "slowly; its beam swept across the dark water… Neither of us spoke."),
    ("sentence", "The lamp above us turned slowly; its beam swept across the dark water…"),
    ("sentence", "Neither of us spoke."),
    ("section", "# Duties"),
    ("sentence", "# Duties"),
    ("paragraph", "The keeper listed what had to be done every night:"),
    ("sentence", "The keeper listed what had to be done every night:"),
    ("sentence", "- Trim the wick and clean the lens."),
    ("list_item", "- Trim the wick and clean the lens.\n- Wind the clockwork before midnight.\n"
                  "- Record the weather in the log book."),
    ("sentence", "- Wind the clockwork before midnight."),
    ("sentence", "- Record the weather in the log book."),
    ("sentence", "Nothing else mattered."),
    ("paragraph", "Nothing else mattered. Ships depended on the light, and the light depended "
                  "on us."),
    ("sentence", "Ships depended on the light, and the light depended on us."),
]


@pytest.fixture(scope="module")
def segmenter(tmp_path_factory):
    return Segmenter.from_model_dir(str(write_example_bundle(tmp_path_factory.mktemp("example"))))


def test_sample_document(segmenter):
    text = SAMPLE.read_text(encoding="utf-8")
    annotation = segmenter.annotate(text)
    spans = annotation["spans"]
    assert [(span["label"], text[span["start"]:span["end"]]) for span in spans] == EXPECTED
    for span in spans:
        assert text.encode()[span["start_byte"]:span["end_byte"]].decode() == \
            text[span["start"]:span["end"]]
        assert span["score"] > 0.99
    assert re.sub(r"</?\|[a-z_]+\|>", "", annotation["tagged"]) == text
    assert annotation["tagged"].startswith(
        "<|metadata|><|sentence|>Title: The Lighthouse Keeper</|sentence|>\n")


def test_settings_reach_the_segmenter(tmp_path):
    bundle = str(write_example_bundle(tmp_path))
    text = SAMPLE.read_text(encoding="utf-8")
    structure_only = Segmenter.from_model_dir(bundle, SegmenterConfig(include_sentences=False))
    assert [span["label"] for span in structure_only.spans(text)] == [
        label for label, _ in EXPECTED if label != "sentence"]
    long_only = Segmenter.from_model_dir(bundle, SegmenterConfig(min_span_bytes=100))
    assert all(span["end_byte"] - span["start_byte"] >= 100 for span in long_only.spans(text))
