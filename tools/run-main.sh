#!/usr/bin/env bash
# The main job: install what is missing, build, generate a short 5.1 source
# set of six mono WAV files, then start the desktop application with that
# set loaded (its Left Front file on the command line). Without a display it
# says so and encodes the set with the command-line encoder instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
bash tools/build.sh

out=build/demo
mkdir -p "$out"
build/tools/make-test-set "$out" 10

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the application with the 5.1 set in $(pwd)/$out"
  exec build/app/ormalin "$(pwd)/$out/movie L.wav"
fi

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): the application"
echo "cannot start here. Encoding the set with the command-line encoder instead."
build/tools/cppencoder -b1536000 -l3/2/.1 -fm -o"$out/movie.dts" \
  "$out/movie L.wav" "$out/movie R.wav" "$out/movie Ls.wav" \
  "$out/movie Rs.wav" "$out/movie C.wav" "$out/movie LFE.wav"
echo "DTS stream written to $(pwd)/$out/movie.dts (report: $(pwd)/$out/movie.txt)"
