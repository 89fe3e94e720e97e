#!/usr/bin/env bash
# Builds the optimised and the sanitizer (address + undefined) configurations and runs every
# test of both through one ctest run, which ends with ctest's summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
# A failed step ends the command: the builds still running beside it end with it.
kill_tree() {
  local child
  for child in $(pgrep -P "$1"); do kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
trap 'for job in $(jobs -p); do kill_tree "$job"; done' EXIT
CHAINSLASH_WASM=1 scripts/setup.sh --no-build
# The browser build is the longest single compile and mostly serial: it runs beside the native
# builds, filling their idle and link phases, and the browser case then finds it built.
mkdir -p build
JOBS="${JOBS:-$(nproc)}" scripts/wasm-build.sh >build/wasm-build.log 2>&1 &
wasm_pid=$!
# Built from scratch, in batches of sources: each batch compiles the shared headers and the
# templates they use once. The sanitizer build runs beside the optimised one at a lower priority:
# it takes the cores the other leaves idle (its links, the ends of its batches) and all of them
# once that one is done.
CHAINSLASH_UNITY=ON nice -n 10 scripts/setup.sh asan >build/asan-build.log 2>&1 &
asan_pid=$!
# The level target needs a clang build of the whole game, more than the rest of the fuzzing
# together; its campaigns run apart (scripts/fuzz.sh with FUZZ_RUNS). The other targets build
# at the lowest priority of all, in the idle moments of the two builds.
export FUZZ_SKIP=game_level
FUZZ_BUILD_ONLY=1 nice -n 15 scripts/fuzz.sh >build/fuzz-build.log 2>&1 &
fuzz_pid=$!
CHAINSLASH_UNITY=ON scripts/setup.sh release
asan_status=0
wait $asan_pid || asan_status=$?
if [ $asan_status != 0 ]; then
  cat build/asan-build.log
  exit $asan_status
fi
tail -n 1 build/asan-build.log
wasm_status=0
wait $wasm_pid || wasm_status=$?
# 3: no emscripten, the browser case reports itself skipped; any other failure shows again there.
if [ $wasm_status != 0 ] && [ $wasm_status != 3 ]; then cat build/wasm-build.log; fi
fuzz_status=0
wait $fuzz_pid || fuzz_status=$?
if [ $fuzz_status != 0 ]; then
  cat build/fuzz-build.log
  exit $fuzz_status
fi
scripts/fuzz.sh
mkdir -p build/all
cat > build/all/CTestTestfile.cmake <<CTEST
subdirs("$PWD/build/release")
subdirs("$PWD/build/asan")
CTEST
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
exec ctest --test-dir build/all --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
