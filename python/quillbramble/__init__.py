"""Labelled span segmentation of UTF-8 text; the native module is _native."""

from quillbramble import _native

__version__ = _native.__version__
