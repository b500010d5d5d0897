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

# The player's tests also run under the address and undefined-behaviour
# sanitizers, in a build folder of their own: they replace the program's
# allocation functions and drive the player's callback thread, where a free
# of the wrong allocator or a use of a released buffer would pass unnoticed.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMALIN_BUILD_APP=OFF -DORMALIN_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan -j "$jobs" --target audio_tests
build-asan/tests/audio_tests --gtest_brief=1

# The file parsers also run under libFuzzer for a bounded time each: the
# WAV/AIFF reader, the engine's configuration file with the construction
# and encode that follow it, and the settings-file reader. The fuzzer needs
# clang, so it has a build folder of its own; only the fuzz targets are
# built there (no Qt). The three run side by side; a crash or a sanitizer
# report fails the run and leaves its input in build-fuzz/.
if command -v clang++ >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORMALIN_BUILD_FUZZ=ON -DORMALIN_BUILD_APP=OFF -DORMALIN_BUILD_TESTS=ON \
    -DORMALIN_BUILD_BENCH=OFF >/dev/null
  fuzzers=(wave_file configuration settings_file)
  targets=()
  for f in "${fuzzers[@]}"; do targets+=("${f}_fuzz" "${f}_seeds"); done
  cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"
  # Absolute paths: the configuration fuzzer works in a folder of its own.
  here=$(pwd)
  pids=()
  for f in "${fuzzers[@]}"; do
    corpus="$here/build-fuzz/corpus/$f"
    rm -rf "$corpus" && mkdir -p "$corpus"
    "build-fuzz/tests/fuzz/${f}_seeds" "$corpus"
    "build-fuzz/tests/fuzz/${f}_fuzz" -max_total_time=45 -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$here/build-fuzz/$f-" "$corpus" \
      >"build-fuzz/$f.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for i in "${!fuzzers[@]}"; do
    if ! wait "${pids[$i]}"; then
      failed=1
      echo "=== ${fuzzers[$i]}_fuzz FAILED (log: build-fuzz/${fuzzers[$i]}.log)"
      tail -n 60 "build-fuzz/${fuzzers[$i]}.log"
    else
      echo "=== ${fuzzers[$i]}_fuzz: $(grep -E '^Done [0-9]+ runs' "build-fuzz/${fuzzers[$i]}.log" || echo done)"
    fi
  done
  [ "$failed" -eq 0 ]
else
  echo "clang++ not found: fuzz targets skipped"
fi
