#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer on FOLDER
# (samples/ when none is given).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
if [ ! -x build/viewer/perlindre ]; then
  echo "The viewer is not built yet; the library and build/tools/zuridurar/zuridurar are." >&2
  exit 0
fi
exec build/viewer/perlindre "${1:-samples}"
