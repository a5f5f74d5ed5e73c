#!/usr/bin/env bash
# Installs what is missing, builds everything in Release and runs every test,
# then builds the library, the tool and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the tests again, then builds every fuzz
# target and gives each a short run from its seeds. Stops at the first
# failing stage; the exit code is non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs="$(nproc)"

# Both runs decode the same files with the same oracles: they do it once,
# into a cache that starts empty on every run.
export PERLINDRE_ORACLE_CACHE="$PWD/build/oracle-cache"
rm -rf "$PERLINDRE_ORACLE_CACHE"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest -j"$jobs" --output-on-failure --timeout 600)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPERLINDRE_SANITIZE=ON -DPERLINDRE_BUILD_VIEWER=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:abort_on_error=1 \
  ctest -j"$jobs" --output-on-failure --timeout 900)

scripts/fuzz.sh --smoke
