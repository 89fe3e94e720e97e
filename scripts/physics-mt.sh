#!/usr/bin/env bash
# Measures raw Bullet's multithreaded world on the reference scene: compiles Bullet from Debian's
# source package with BT_THREADSAFE and its own task scheduler (fetched into the build folder,
# never committed; the browser build's copy is reused when present), builds bench/mt against it
# and runs it. The speed-up and determinism figures run on four cores (MT_CORES), the 8-thread
# speed-up on eight (MT_CORES_8); the single-threaded side of each pair is pinned to one of them.
#   scripts/physics-mt.sh [out.json]     -> Google Benchmark JSON of every figure in out.json
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${PHYSICS_MT_BUILD_DIR:-$ROOT/build/release/physics-mt}
JOBS=${JOBS:-4}
MT_CORES=${MT_CORES:-2-5}
MT_CORES_8=${MT_CORES_8:-2-9}
JSON=${1:-$OUT/physics-mt.json}
mkdir -p "$OUT"

SRC=$OUT/bullet-src
if [ -f "$ROOT/build/release/wasm/bullet-src/src/btBulletDynamicsAll.cpp" ]; then
  SRC=$ROOT/build/release/wasm/bullet-src
elif [ ! -f "$SRC/src/btBulletDynamicsAll.cpp" ]; then
  if ! apt-get source --help >/dev/null 2>&1; then echo "physics-mt: apt-get source is not available"; exit 1; fi
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  need_update=0
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "physics-mt: adding deb-src lines so Debian's Bullet source can be fetched"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
    else
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee -a /etc/apt/sources.list >/dev/null
    fi
    need_update=1
  fi
  if [ $need_update = 1 ] || ! apt-cache showsrc bullet >/dev/null 2>&1; then
    $SUDO apt-get update -qq
  fi
  rm -rf "$OUT/bullet-fetch" && mkdir -p "$OUT/bullet-fetch"
  (cd "$OUT/bullet-fetch" && apt-get source --download-only -qq bullet >/dev/null 2>&1 && \
   dpkg-source --no-check -x ./*.dsc src >/dev/null)
  rm -rf "$SRC" && mv "$OUT/bullet-fetch/src" "$SRC" && rm -rf "$OUT/bullet-fetch"
fi

cmake -S cmake/physics-mt -B "$OUT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBULLET_SOURCE_DIR="$SRC" -DCHAINSLASH_ROOT="$ROOT" >/dev/null
cmake --build "$OUT/build" -j "$JOBS"

bench=$OUT/build/bench_physics_mt
echo "physics-mt: islands, step phases, determinism and the 2- and 4-thread speed-ups on cores $MT_CORES"
taskset -c "$MT_CORES" "$bench" --benchmark_filter='Islands|Phases|Determinism|threads:[24]/' \
  --benchmark_out="$OUT/four.json" --benchmark_out_format=json
echo "physics-mt: the 8-thread speed-up on cores $MT_CORES_8"
taskset -c "$MT_CORES_8" "$bench" --benchmark_filter='threads:8/' \
  --benchmark_out="$OUT/eight.json" --benchmark_out_format=json
python3 - "$OUT/four.json" "$OUT/eight.json" "$JSON" <<'PY'
import json, sys
four, eight = (json.load(open(p)) for p in sys.argv[1:3])
four["benchmarks"] += eight["benchmarks"]
json.dump(four, open(sys.argv[3], "w"), indent=2)
PY
echo "physics-mt: wrote $JSON"
