#!/usr/bin/env bash
# The main job: installs the dependencies, builds the library and the demo program in Release,
# installs both into build/molk_zuzo (the library, its headers and data, and bin/molk_demo),
# then runs the demo. Without arguments it runs the face demo on OpenCV's sample video; any
# arguments pass to the program (./scripts/demo.sh --help lists them). MOLK_JOBS limits the
# build's parallel jobs (all cores by default).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" >&2
build="$here/build/release"
prefix="$here/build/molk_zuzo"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOLK_BUILD_TESTS=OFF \
  -DMOLK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "${MOLK_JOBS:-$(nproc)}" >&2
cmake --install "$build" --prefix "$prefix" >/dev/null
exec "$prefix/bin/molk_demo" "$@"
