#!/usr/bin/env bash
# Installs the dependencies, then builds and runs every test in the normal build and under the
# sanitizers. Pass configuration names (normal, asan, tsan) to run only those.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"

configs=("$@")
((${#configs[@]})) || configs=(normal asan tsan)
jobs="$(nproc)"

for config in "${configs[@]}"; do
  # The normal build is built as a user builds it, source by source and with the benchmark
  # programs (built here, run by scripts/bench.sh), and runs each test program whole as well as
  # case by case. The sanitized builds compile each target's sources in batches (a unity build:
  # most of a source's compile time is the parsing of the headers it shares with its
  # neighbours), leave the benchmarks out, and run the cases one per process.
  case "$config" in
    normal) sanitize="" optimize="-O2" batched=OFF benchmarks=ON skipped_label="" ;;
    asan) sanitize="address" optimize="-O1" batched=ON benchmarks=OFF skipped_label=normal_build_only ;;
    tsan) sanitize="thread" optimize="-O2" batched=ON benchmarks=OFF skipped_label=normal_build_only ;;
    *) echo "unknown configuration: $config" >&2; exit 2 ;;
  esac
  build="$here/build/$config"
  echo "== $config: configure and build"
  # Optimised builds with line tables only: failures and sanitizer reports still name file and
  # line, and the objects are much smaller to write and link. The AddressSanitizer build, with
  # the undefined-behaviour checks, compiles a fifth faster at -O1.
  cmake -S "$here" -B "$build" -G Ninja -DMOLK_SANITIZE="$sanitize" -DMOLK_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimize -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimize -g1 -DNDEBUG" -DCMAKE_UNITY_BUILD="$batched" \
    -DMOLK_BUILD_BENCHMARKS="$benchmarks" >/dev/null
  cmake --build "$build" -j "$jobs"
  echo "== $config: test"
  (
    cd "$build"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/scripts/tsan.supp"
    export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp"
    ctest --output-on-failure -j "$jobs" ${skipped_label:+-LE "$skipped_label"} </dev/null
  )
done
