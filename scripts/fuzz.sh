#!/usr/bin/env bash
# Fuzzing with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), in build-fuzz/.
#
#   scripts/fuzz.sh --smoke [SECONDS]   every target for 2000 inputs from a fixed
#                                      seed (at most SECONDS, default 30, each), so
#                                      that every run tries the same inputs;
#                                      ./test.sh runs this
#   scripts/fuzz.sh TARGET [SECONDS]    one target (tga, png, color, ...) for
#                                      SECONDS (default 600)
#
# Each target starts from its seeds in fuzz/corpus/TARGET; what it learns is
# kept in build-fuzz/corpus/TARGET for the next run, and inputs that crash,
# leak, hang or run out of memory are saved as build-fuzz/findings/TARGET-*.
# Keep a finding as a fixture (tests/fixtures/crashers) once it is mended.
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:?usage: scripts/fuzz.sh --smoke [SECONDS] | TARGET [SECONDS]}"
if [ "$mode" = "--smoke" ]; then seconds="${2:-30}"; else seconds="${2:-600}"; fi

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPERLINDRE_BUILD_FUZZ=ON -DPERLINDRE_SANITIZE=ON -DPERLINDRE_BUILD_VIEWER=OFF -DPERLINDRE_BUILD_TESTS=OFF >/dev/null
if [ "$mode" = "--smoke" ]; then
  cmake --build build-fuzz -j"$(nproc)"
  targets=$(cd build-fuzz/fuzz && ls fuzz_* | sed 's/^fuzz_//')
else
  cmake --build build-fuzz -j"$(nproc)" --target "fuzz_$mode"
  targets="$mode"
fi

mkdir -p build-fuzz/findings
failed=()
for target in $targets; do
  work="build-fuzz/corpus/$target"
  limits=(-max_total_time="$seconds")
  if [ "$mode" = "--smoke" ]; then
    work="build-fuzz/smoke/$target"
    rm -rf "$work"
    limits+=(-seed=1 -runs=2000)
  fi
  mkdir -p "$work"
  seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  echo "fuzz_$target"
  # A finding of a forked child (the metafile targets draw in one) is saved
  # while the fuzzer goes on: new inputs count as a failure too.
  stamp="build-fuzz/findings/.$target.start"
  touch "$stamp"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "build-fuzz/fuzz/fuzz_$target" "${limits[@]}" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build-fuzz/findings/$target-" -print_final_stats=0 "$work" "${seeds[@]}" \
      >"build-fuzz/findings/$target.log" 2>&1; then
    tail -n 40 "build-fuzz/findings/$target.log"
    failed+=("$target")
  elif [ -n "$(find build-fuzz/findings -name "$target-*" -newer "$stamp" -print -quit)" ]; then
    echo "inputs saved by a child process:"; find build-fuzz/findings -name "$target-*" -newer "$stamp"
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in build-fuzz/findings/)"
  exit 1
fi
echo "fuzzing: every target ran without a finding"
