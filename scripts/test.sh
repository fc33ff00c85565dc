#!/usr/bin/env bash
# Builds everything and runs every test, C++ and Python. Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${QB_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQB_BUILD_TESTS=ON
cmake --build "$build_dir" -j "$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

scripts/python-env.sh msgpack numpy pytest
status=0
"${QB_VENV:-.venv}/bin/python" -m pytest -q tests/python || status=$?
# pytest's 5 means that no test was collected: a broken test tree, not a pass.
[ "$status" -ne 5 ] || echo "error: pytest collected no tests" >&2
exit "$status"
