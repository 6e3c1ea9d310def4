#!/usr/bin/env bash
# Installs the dependencies, builds the benchmark programs and runs each of them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOLK_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
for program in "$build"/bench/*; do
  [ -x "$program" ] && [ -f "$program" ] || continue
  echo "== $(basename "$program")"
  "$program"
done
