"""Writes weight files and model bundles for tests and examples.

A weight file is one MessagePack map: {"metadata": ..., "item": ..., "_b": None},
whose item holds one dense-layer record per layer. A dense layer's weight has
the shape [d_input, d_output] (row i holds the weights from input column i),
stored as little-endian 32-bit floats, row after row.

A bundle is a directory holding "manifest.json" and the weight files it lists.
The row widths of the two feature kernels follow from their settings, so
callers size the first layer with `sentence_width` and `structure_width`.
"""

import base64
import itertools
import json
import math
import struct
from pathlib import Path

import msgpack

FORMAT = "quillbramble.model-bundle.v1"
NAME = "quillbramble-default"
SENTENCE_ENGINE = "burn_shallow_mlp_sentence_v1"
STRUCTURE_ENGINE = "burn_multilabel_mlp_structure_v1"

# Settings that keep the feature rows short: a one-byte window, count windows
# of one byte on each side, no optional structure blocks.
SMALL_SENTENCE_FEATURES = {"encoded_left": 0, "encoded_right": 0, "count_radius": 1}
SMALL_STRUCTURE_FEATURES = {"encoded_left": 0, "encoded_right": 0, "count_radius": 1}

_parameter_ids = itertools.count(1)


def sentence_width(features):
    return features["encoded_left"] + features["encoded_right"] + 67


def structure_width(features):
    width = features["encoded_left"] + features["encoded_right"] + 81
    width += features.get("line_ngram_buckets", 0)
    if features.get("line_context_metrics", False):
        width += 22
    return width


def _parameter(values, shape):
    # Parameter ids are base32hex texts of a little-endian 64-bit number.
    number = next(_parameter_ids).to_bytes(8, "little")
    identifier = base64.b32hexencode(number).decode().rstrip("=").lower()
    data = struct.pack(f"<{len(values)}f", *values)
    return {"id": identifier, "param": {"bytes": data, "shape": list(shape), "dtype": "F32"}}


def dense_layer(weight, bias=None):
    """A dense-layer record from `weight`, a list of d_input rows of d_output
    values, and an optional bias of d_output values."""
    rows = len(weight)
    columns = len(weight[0]) if rows else (len(bias) if bias is not None else 0)
    assert all(len(row) == columns for row in weight)
    record = {"weight": _parameter([value for row in weight for value in row], (rows, columns))}
    if bias is not None:
        assert len(bias) == columns
        record["bias"] = _parameter(list(bias), (columns,))
    return record


def zeros(rows, columns):
    return [[0.0] * columns for _ in range(rows)]


def logit(probability):
    return math.log(probability / (1.0 - probability))


def constant_sentence_layers(width, probability):
    """Layers of a sentence scorer that gives `probability` to every row."""
    return [dense_layer(zeros(width, 1), [0.0]), dense_layer(zeros(1, 1), [logit(probability)])]


def constant_structure_layers(width, probabilities):
    """Layers of a structure scorer that gives probabilities[j] to label j of
    every row."""
    return [dense_layer(zeros(width, 1), [0.0]), dense_layer(zeros(1, 1), [0.0]),
            dense_layer(zeros(1, len(probabilities)), [logit(p) for p in probabilities])]


def _input_size(layer):
    return layer["weight"]["param"]["shape"][0]


def write_weight_file(path, layers):
    """Writes a sentence scorer's file for two layers (input, output) or a
    structure scorer's for three (input, hidden2, output)."""
    names = {2: ["input", "output"], 3: ["input", "hidden2", "output"]}[len(layers)]
    envelope = {
        "metadata": {"float": "f32", "int": "i32", "format": "burn-mpk", "version": "0.1",
                     "settings": "full"},
        "item": dict(zip(names, layers)),
        "_b": None,
    }
    Path(path).write_bytes(msgpack.packb(envelope, use_bin_type=True))


def write_bundle(directory, sentence_layers, sentence_features=SMALL_SENTENCE_FEATURES,
                 sentence_threshold=None, structure=None):
    """Writes a bundle and returns its directory.

    `sentence_features` gives the kernel settings (the sizes are filled in
    from the layers); `structure`, when given, is a dict with "layers",
    "labels" and optionally "features" and "thresholds".
    """
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    write_weight_file(directory / "sentence.mpk", sentence_layers)
    manifest = {
        "format": FORMAT,
        "name": NAME,
        "engine": SENTENCE_ENGINE,
        "features": {**sentence_features, "feature_dim": sentence_width(sentence_features),
                     "hidden_dim": _input_size(sentence_layers[1])},
        "thresholds": {} if sentence_threshold is None else {"sentence.end": sentence_threshold},
        "files": [{"path": "sentence.mpk", "role": "sentence_boundary"}],
    }
    if structure is not None:
        layers = structure["layers"]
        features = structure.get("features", SMALL_STRUCTURE_FEATURES)
        write_weight_file(directory / "structure.mpk", layers)
        manifest["structure"] = {
            "engine": STRUCTURE_ENGINE,
            "features": {**features, "feature_dim": structure_width(features),
                         "hidden_dim1": _input_size(layers[1]),
                         "hidden_dim2": _input_size(layers[2]),
                         "output_dim": len(structure["labels"])},
            "labels": list(structure["labels"]),
            "thresholds": dict(structure.get("thresholds", {})),
        }
        manifest["files"].append({"path": "structure.mpk", "role": "semantic_structure"})
    (directory / "manifest.json").write_text(json.dumps(manifest, indent=2) + "\n")
    return directory
