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
if [ ! -d "$OUT/bullet-src/src/BulletDynamics" ]; then
  if ! apt-get source --help >/dev/null 2>&1; then echo "wasm-build: apt-get source is not available"; exit 1; fi
  need_update=0
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "wasm-build: adding deb-src lines so Debian's Bullet source can be fetched"
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
    else
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee -a /etc/apt/sources.list >/dev/null
    fi
    need_update=1
  fi
  if [ $need_update = 1 ] || ! apt-cache showsrc bullet >/dev/null 2>&1; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
  fi
  rm -rf "$OUT/bullet-fetch" && mkdir -p "$OUT/bullet-fetch"
  (cd "$OUT/bullet-fetch" && apt-get source --download-only -qq bullet >/dev/null && \
   dpkg-source --no-check -x ./*.dsc src >/dev/null)
  rm -rf "$OUT/bullet-src" && mv "$OUT/bullet-fetch/src" "$OUT/bullet-src" && rm -rf "$OUT/bullet-fetch"
fi

emcmake cmake -S cmake/wasm -B "$OUT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBULLET_SOURCE_DIR="$OUT/bullet-src" -DCHAINSLASH_ROOT="$ROOT" >/dev/null
cmake --build "$OUT/build" -j "$JOBS"

# The page: our own HTML and glue beside the emitted JavaScript, WebAssembly and asset package.
SITE=$OUT/site
rm -rf "$SITE" && mkdir -p "$SITE"
cp "$OUT/build/chainslash-playable.js" "$OUT/build/chainslash-playable.wasm" "$OUT/build/chainslash-playable.data" "$SITE/"
cp web/index.html web/playable.js "$SITE/"
ls -l "$SITE"
