#!/usr/bin/env bash
# Installs what building and testing need on Debian, skipping what is there.
set -euo pipefail

missing=()
for pkg in g++ make pkg-config libgtest-dev libopenblas-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
# A cmake from pip serves as well as Debian's.
command -v cmake >/dev/null 2>&1 || missing+=(cmake)

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
