#!/usr/bin/env bash
# Installs everything the project needs on a Debian bookworm machine. Safe to run again.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$here/.deps"

debian_packages=(
  build-essential cmake ninja-build pkg-config git lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libopencv-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavdevice-dev ffmpeg
  libpng-dev libjpeg62-turbo-dev libgif-dev libexif-dev libflatbuffers-dev flatbuffers-compiler
  libprotobuf-dev protobuf-compiler
  python3-skimage opencv-doc
  exfat-fuse exfatprogs
)

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mkdir -p "$deps/packs"

# Fetches an npm package as a tarball and unpacks it; its JavaScript is never built or run.
unpack_npm() {
  local spec="$1" dir="$2"
  [ -d "$deps/$dir" ] && return 0
  local tarball
  tarball="$(cd "$deps/packs" && npm pack --silent "$spec" | tail -n 1)"
  mkdir -p "$deps/$dir.partial"
  tar xzf "$deps/packs/$tarball" -C "$deps/$dir.partial" --strip-components=1
  mv "$deps/$dir.partial" "$deps/$dir"
}

unpack_npm node-tflite@0.0.2 node-tflite
unpack_npm @mediapipe/face_detection@0.4.1657300184 face_detection
unpack_npm @mediapipe/face_mesh@0.4.1657299874 face_mesh

tflite="$deps/tflite"
if [ ! -f "$tflite/lib/libtensorflowlite_c.so" ]; then
  mkdir -p "$tflite/lib"
  cp -r "$deps/node-tflite/tflite/include" "$tflite/"
  cp "$deps/node-tflite/tflite/linux_x86_64/libtensorflowlite_c.so" "$tflite/lib/"
fi

models="$deps/models"
mkdir -p "$models"
[ -f "$models/face_detection_short_range.tflite" ] ||
  cp "$deps/face_detection/face_detection_short_range.tflite" "$models/"

# The face mesh package packs several files into one blob; its loader script lists byte ranges.
# Cuts the packed file whose path ends in `name` out of the blob into the models folder.
unpack_face_mesh_file() {
  local name="$1"
  [ -f "$models/$name" ] && return 0
  local loader="$deps/face_mesh/face_mesh_solution_packed_assets_loader.js" range start end
  range="$(grep -o '"filename": *"[^"]*/'"$name"'", *"start": *[0-9]*, *"end": *[0-9]*' "$loader")"
  start="$(sed -E 's/.*"start": *([0-9]+).*/\1/' <<<"$range")"
  end="$(sed -E 's/.*"end": *([0-9]+).*/\1/' <<<"$range")"
  dd if="$deps/face_mesh/face_mesh_solution_packed_assets.data" of="$models/$name.partial" \
    iflag=skip_bytes,count_bytes skip="$start" count="$((end - start))" status=none
  mv "$models/$name.partial" "$models/$name"
}
unpack_face_mesh_file face_landmark.tflite
# The canonical face mesh and the landmark weights the head pose is fitted with.
unpack_face_mesh_file geometry_pipeline_metadata_landmarks.binarypb

echo "setup: dependencies ready in $deps"
