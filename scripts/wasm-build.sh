#!/usr/bin/env bash
# Builds the playable for the browser with Debian's emscripten: Bullet from Debian's source
# package (fetched into the build folder, never committed), our engine slice and the playable,
# emitted as JavaScript + WebAssembly + a preloaded asset package next to web/index.html.
#   scripts/wasm-build.sh            -> build/release/wasm/site/
# Exits 3 (with a message) when emcc is missing, so callers can skip the browser build.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${WASM_BUILD_DIR:-$ROOT/build/release/wasm}
JOBS=${JOBS:-4}
# Debian's emscripten needs its acorn and friends from the system node modules.
export NODE_PATH=/usr/share/nodejs

if ! command -v emcc >/dev/null; then
  echo "wasm-build: emcc not found (apt-get install emscripten node-acorn); the browser build is skipped"
  exit 3
fi
mkdir -p "$OUT"

# Bullet from Debian's source package, once per build folder.
source scripts/bullet-source.sh
fetch_bullet_source "$OUT/bullet-src" wasm-build

emcmake cmake -S cmake/wasm -B "$OUT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBULLET_SOURCE_DIR="$OUT/bullet-src" -DCHAINSLASH_ROOT="$ROOT" >/dev/null
cmake --build "$OUT/build" -j "$JOBS"

# The page: our own HTML and glue beside the emitted JavaScript, WebAssembly and asset package.
SITE=$OUT/site
rm -rf "$SITE" && mkdir -p "$SITE"
cp "$OUT/build/chainslash-playable.js" "$OUT/build/chainslash-playable.wasm" "$OUT/build/chainslash-playable.data" "$SITE/"
cp web/index.html web/playable.js "$SITE/"
ls -l "$SITE"
