#!/usr/bin/env bash
# Installs what the viewer needs, builds it, and starts it on FOLDER
# (samples/ when none is given). Only the viewer is built, in build-viewer/,
# so a first run is mostly the installation of packages.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --viewer
cmake -S . -B build-viewer -DCMAKE_BUILD_TYPE=Release -DPERLINDRE_BUILD_VIEWER=ON -DPERLINDRE_BUILD_TESTS=OFF >/dev/null
cmake --build build-viewer -j"$(nproc)" --target perlindre
exec build-viewer/viewer/perlindre "${1:-samples}"
