#!/usr/bin/env bash
# Makes the project's virtual environment (.venv, or $QB_VENV) when it is
# missing, installs the PyPI packages named as arguments into it, then builds
# and installs quillbramble itself with `pip install .`.
# Usage: scripts/python-env.sh [package...]
set -euo pipefail
cd "$(dirname "$0")/.."

venv=${QB_VENV:-.venv}
[ -x "$venv/bin/python" ] || python3 -m venv "$venv"
if [ $# -gt 0 ]; then
  "$venv/bin/python" -m pip install --quiet --disable-pip-version-check "$@"
fi
"$venv/bin/python" -m pip install --quiet --disable-pip-version-check .
