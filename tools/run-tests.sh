#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
bash tools/build.sh
jobs=$(nproc 2>/dev/null || echo 4)
# No display and no sound card are needed: Qt runs offscreen.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$jobs"

# The file parsers also run under libFuzzer for a bounded time. The fuzzer
# needs clang, so it has a build folder of its own; only the fuzz targets
# are built there (no engine, no Qt). A crash fails the run.
if command -v clang++ >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORMALIN_BUILD_FUZZ=ON -DORMALIN_BUILD_APP=OFF -DORMALIN_BUILD_TESTS=ON \
    -DORMALIN_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target wave_file_fuzz wave_file_seeds
  corpus=build-fuzz/corpus/wave_file
  rm -rf "$corpus" && mkdir -p "$corpus"
  build-fuzz/tests/fuzz/wave_file_seeds "$corpus"
  build-fuzz/tests/fuzz/wave_file_fuzz -max_total_time=45 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/ "$corpus"
else
  echo "clang++ not found: fuzz targets skipped"
fi
