#!/usr/bin/env bash
# Installs the Debian packages the project needs (only what is missing), then configures and
# builds the given presets (default: release; --no-build: the packages only).
#   scripts/setup.sh [--no-build | preset...]
#   CHAINSLASH_UNITY=ON  compiles the sources in batches (a faster whole build; the test command)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang clang-format libclang-rt-14-dev
  libbullet-dev libsdl2-dev libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libgbm1
  libopenal-dev libsndfile1-dev nlohmann-json3-dev libglm-dev libstb-dev libsqlite3-dev
  libimgui-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core xvfb xdotool x11-utils chromium mold
  procps
)
# The tests also build the playable for the browser (emscripten; Bullet from its source package).
if [ "${CHAINSLASH_WASM:-0}" = 1 ]; then
  PACKAGES+=(emscripten node-acorn dpkg-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser test drives Chromium through playwright-core, pinned by web/package-lock.json. A
# node that came without npm gets Debian's.
if [ "${CHAINSLASH_WASM:-0}" = 1 ] && ! command -v npm >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm
fi
if [ "${CHAINSLASH_WASM:-0}" = 1 ] && [ ! -d web/node_modules/playwright-core ]; then
  (cd web && npm ci --no-audit --no-fund --silent)
fi

[ "${1:-}" != --no-build ] || exit 0
JOBS="${JOBS:-$(nproc)}"
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release)
for preset in "${presets[@]}"; do
  cmake --preset "$preset" -DCHAINSLASH_UNITY="${CHAINSLASH_UNITY:-OFF}" >/dev/null
  if [ "$preset" = fuzz ]; then
    # shellcheck disable=SC2086 # FUZZ_BUILD is a list of target names
    cmake --build --preset fuzz -j "$JOBS" --target ${FUZZ_BUILD:-fuzz_all}
  else
    cmake --build --preset "$preset" -j "$JOBS"
  fi
done
