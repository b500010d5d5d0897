#!/usr/bin/env bash
# The main job: install what is missing, build, generate a short 5.1 source
# set of six mono WAV files, and encode it to a DTS stream for DVD-Video.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
bash tools/build.sh

out=build/demo
mkdir -p "$out"
build/tools/make-test-set "$out" 10
build/tools/cppencoder -b1536000 -l3/2/.1 -fm -o"$out/movie.dts" \
  "$out/movie L.wav" "$out/movie R.wav" "$out/movie Ls.wav" \
  "$out/movie Rs.wav" "$out/movie C.wav" "$out/movie LFE.wav"
echo "DTS stream written to $(pwd)/$out/movie.dts (report: $(pwd)/$out/movie.txt)"
