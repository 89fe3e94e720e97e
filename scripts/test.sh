#!/usr/bin/env bash
# Builds the optimised and the sanitizer (address + undefined) configurations and runs every
# test of both through one ctest run, which ends with ctest's summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
CHAINSLASH_WASM=1 scripts/setup.sh release asan
scripts/fuzz.sh
mkdir -p build/all
cat > build/all/CTestTestfile.cmake <<CTEST
subdirs("$PWD/build/release")
subdirs("$PWD/build/asan")
CTEST
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
exec ctest --test-dir build/all --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
