"""Segments a document with the example bundle; prints its spans and its
tagged text. Usage: python examples/demo.py FILE"""

import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))

from example_bundle import write_example_bundle  # noqa: E402
from quillbramble._native import Segmenter  # noqa: E402


def main(path):
    text = Path(path).read_text(encoding="utf-8")
    with tempfile.TemporaryDirectory() as directory:
        segmenter = Segmenter.from_model_dir(str(write_example_bundle(directory)))
    result = segmenter.annotate(text)
    print(f"{'label':<10} {'start':>5} {'end':>5}  {'score':>6}  text")
    for span in result["spans"]:
        excerpt = text[span["start"]:span["end"]].replace("\n", " ")
        if len(excerpt) > 56:
            excerpt = excerpt[:53] + "..."
        print(f"{span['label']:<10} {span['start']:>5} {span['end']:>5}  "
              f"{span['score']:>6.3f}  {excerpt}")
    print()
    print(result["tagged"])


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).with_name("sample.txt"))
