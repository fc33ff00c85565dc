"""The example bundle: two scorers whose weights are set by hand so that they
follow a few readable rules over the feature columns.

Every rule is a hidden unit ReLU(bias + sum of weight × column) over columns
that hold 0.0 or 1.0, so a unit is 1 exactly when its conditions hold (the
bias subtracts all but one of them) and 0 otherwise. The output turns "some
unit fired" into a probability near 1 and "none fired" into one near 0.

Sentences close at a character when
  - it is a terminal character (. ! ? …) that no closer follows, and the next
    visible character is upper case, an opening quote, or there is none;
  - it is a closer right after a terminal character (no space between),
    under the same rule;
  - a blank line follows it, or nothing visible does;
  - a line break follows it and its line is a heading, list item or metadata
    line.

Lines are labelled
  - section: starts with "#", or starts with a capital, has a colon among
    its first 48 characters and ends with one ("Ingredients:");
  - metadata: a short field name, a colon and a value ("Author: Ann") that
    ends neither in a colon nor in , . or ;
  - list_item: starts with "-", "*", "•" or "12." / "12)";
  - dialogue: starts with a quotation mark or an apostrophe;
  - paragraph: starts with a letter or digit and is none of the above.
Consecutive lines with one label join into one span, as the engine does for
lines separated by one line break or one blank line.
"""

from bundle_writer import (SMALL_SENTENCE_FEATURES, SMALL_STRUCTURE_FEATURES, dense_layer,
                           sentence_width, structure_width, write_bundle, zeros)

LABELS = ["paragraph", "metadata", "section", "list_item", "dialogue"]

# Columns of the rows under the small settings (one-byte window, count radius
# 1). Both kernels start with the code of the byte at the position (column 0),
# then six ASCII class columns, then the 22 boundary shape columns.
ENCODED_BYTE = 0
SPACE_BEFORE = 1
BOUNDARY = 7
TERMINAL, CLOSER, AFTER_TERMINAL = BOUNDARY + 0, BOUNDARY + 5, BOUNDARY + 6
NEXT_UPPER, NEXT_QUOTE, NOTHING_NEXT = BOUNDARY + 7, BOUNDARY + 10, BOUNDARY + 13
CLOSER_FOLLOWS, BLANK_LINE_FOLLOWS = BOUNDARY + 14, BOUNDARY + 15
HEADING_LINE, LIST_LINE, METADATA_LINE = BOUNDARY + 17, BOUNDARY + 18, BOUNDARY + 19
# Sentence kernel: the right-hand byte class counts over one byte; the sixth
# class is the line break.
LINE_BREAK_FOLLOWS = BOUNDARY + 22 + 8 + 5
# Structure kernel: the line shape block's last three columns.
ENDS_WITH_COLON, ENDS_WITH_CLAUSE_MARK = 78, 79

# The output is sigmoid(12 × units fired − 6): 0.0025 for none, 0.9975 for one.
GAIN, OFFSET = 12.0, -6.0


def units_layer(width, units):
    """A dense layer of one output column per unit (bias, {input: weight})."""
    weight = zeros(width, len(units))
    for column, (_, weights) in enumerate(units):
        for row, value in weights.items():
            weight[row][column] = value
    return dense_layer(weight, [bias for bias, _ in units])


SENTENCE_UNITS = [
    (-1, {TERMINAL: 1, CLOSER_FOLLOWS: -1, NEXT_UPPER: 1, NEXT_QUOTE: 1, NOTHING_NEXT: 1}),
    (-2, {CLOSER: 1, AFTER_TERMINAL: 1, SPACE_BEFORE: -1, CLOSER_FOLLOWS: -1, NEXT_UPPER: 1,
          NEXT_QUOTE: 1, NOTHING_NEXT: 1}),
    (0, {BLANK_LINE_FOLLOWS: 1, CLOSER_FOLLOWS: -1}),
    (0, {NOTHING_NEXT: 1, CLOSER_FOLLOWS: -1}),
    (-1, {LINE_BREAK_FOLLOWS: 1, HEADING_LINE: 1}),
    (-1, {LINE_BREAK_FOLLOWS: 1, LIST_LINE: 1}),
    (-1, {LINE_BREAK_FOLLOWS: 1, METADATA_LINE: 1}),
]

# First structure layer: the code of the line's first byte through four ramps
# (letters code 1 to 26, digits 0, quotes and stops -1), and the line tests.
CODE_FROM_MINUS_2, CODE_FROM_MINUS_1, CODE_FROM_0, CODE_FROM_1 = range(4)
HEADING, LIST, METADATA, COLON_END, CLAUSE_END, METADATA_CLAUSE_END = range(4, 10)
STRUCTURE_TESTS = [
    (2, {ENCODED_BYTE: 1}),
    (1, {ENCODED_BYTE: 1}),
    (0, {ENCODED_BYTE: 1}),
    (-1, {ENCODED_BYTE: 1}),
    (0, {HEADING_LINE: 1}),
    (0, {LIST_LINE: 1}),
    (0, {METADATA_LINE: 1}),
    (0, {ENDS_WITH_COLON: 1}),
    (0, {ENDS_WITH_CLAUSE_MARK: 1}),
    (-1, {ENDS_WITH_CLAUSE_MARK: 1, METADATA_LINE: 1}),
]
# Differences of the ramps: starts with a letter or digit (FROM_MINUS_1 −
# FROM_0), with a letter (FROM_0 − FROM_1), with a quote (a bump at -1).
STARTS_ALNUM = {CODE_FROM_MINUS_1: 1, CODE_FROM_0: -1}
STARTS_LETTER = {CODE_FROM_0: 1, CODE_FROM_1: -1}
STARTS_QUOTE = {CODE_FROM_MINUS_2: 1, CODE_FROM_MINUS_1: -2, CODE_FROM_0: 1}

# Second structure layer: one unit per label, in LABELS order.
STRUCTURE_LABELS = [
    (0, {**STARTS_ALNUM, HEADING: -1, LIST: -1, METADATA: -1, METADATA_CLAUSE_END: 1}),
    (-1, {METADATA: 1, **STARTS_LETTER, COLON_END: -1, CLAUSE_END: -1}),
    (-1, {HEADING: 2, CODE_FROM_0: -1, CODE_FROM_1: 1, COLON_END: 1}),
    (0, {LIST: 1}),
    (0, STARTS_QUOTE),
]


def write_example_bundle(directory):
    """Writes the example bundle into `directory` and returns its path."""
    sentence = [units_layer(sentence_width(SMALL_SENTENCE_FEATURES), SENTENCE_UNITS),
                units_layer(len(SENTENCE_UNITS),
                            [(OFFSET, {unit: GAIN for unit in range(len(SENTENCE_UNITS))})])]
    structure = [units_layer(structure_width(SMALL_STRUCTURE_FEATURES), STRUCTURE_TESTS),
                 units_layer(len(STRUCTURE_TESTS), STRUCTURE_LABELS),
                 units_layer(len(LABELS), [(OFFSET, {j: GAIN}) for j in range(len(LABELS))])]
    return write_bundle(directory, sentence, sentence_threshold=0.5,
                        structure={"layers": structure, "labels": LABELS,
                                   "thresholds": {label: 0.5 for label in LABELS}})
