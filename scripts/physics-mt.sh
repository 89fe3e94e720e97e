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

# The browser build's copy of Bullet's source is reused when present.
SRC=$OUT/bullet-src
if [ -d "$ROOT/build/release/wasm/bullet-src/src/BulletDynamics" ]; then
  SRC=$ROOT/build/release/wasm/bullet-src
else
  source scripts/bullet-source.sh
  fetch_bullet_source "$SRC" physics-mt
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
