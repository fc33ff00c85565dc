#!/usr/bin/env bash
# Builds and installs quillbramble, then segments a sample document with the
# example bundle and prints its spans and tagged text. Usage: scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/python-env.sh msgpack
"${QB_VENV:-.venv}/bin/python" examples/demo.py examples/sample.txt
