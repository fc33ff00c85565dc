#!/usr/bin/env bash
# Installs what building and testing need on Debian, skipping what is there.
set -euo pipefail

missing=()
# ca-certificates lets pip reach PyPI over TLS.
for pkg in g++ make pkg-config libgtest-dev libopenblas-dev ca-certificates; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
# A cmake from pip serves as well as Debian's.
command -v cmake >/dev/null 2>&1 || missing+=(cmake)

# The extension needs the interpreter's headers, and the scripts make a
# virtual environment; Debian ships both apart from python3 itself.
if ! command -v python3 >/dev/null 2>&1; then
  missing+=(python3 python3-dev python3-venv)
else
  python3 -c 'import os, sysconfig
raise SystemExit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))' \
    || missing+=(python3-dev)
  python3 -c 'import ensurepip, venv' 2>/dev/null || missing+=(python3-venv)
fi

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
