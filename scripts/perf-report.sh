#!/usr/bin/env bash
# Builds the optimised configuration, runs the benchmarks and rewrites docs/performance.md with
# its frame-cost plot docs/performance-frames.svg. Frame figures run pinned to one core (the first
# this process may use, or PERF_CORE); the multithreaded physics figures get four cores (eight for
# eight threads) and a thread-safe build of Bullet (scripts/physics-mt.sh).
#   scripts/perf-report.sh                      PERF_MT=0: without that build's figures
#   PERF_MT_FIGURES=FILE scripts/perf-report.sh   reuses FILE from scripts/physics-mt.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release >/dev/null

bench=build/release/bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
core="${PERF_CORE:-$(taskset -pc $$ | sed -E 's/.*: *//; s/[-,].*//')}"
pin=(taskset -c "$core")

echo "perf-report: playing every catalogue with the bot on core $core"
: >"$out/play.tsv"
for file in assets/Levels/Catalogues/*.json; do
  catalogue=$(basename "$file" .json)
  "${pin[@]}" "$bench/bench_play" --catalogue "$catalogue" 2>/dev/null | grep -E '^(level|speed)' >>"$out/play.tsv"
done

echo "perf-report: start-up"
for _ in 1 2 3 4 5; do
  started=$(date +%s%N)
  line=$("${pin[@]}" "$bench/bench_play" --startup 2>/dev/null | grep '^startup')
  ended=$(date +%s%N)
  echo "$line	$(((ended - started) / 1000))" >>"$out/startup.tsv"
done

echo "perf-report: the heavy levels' frames"
"${pin[@]}" "$bench/bench_game" --benchmark_format=json --benchmark_out="$out/game.json" \
  --benchmark_out_format=json >/dev/null 2>&1
echo "perf-report: physics"
"${pin[@]}" "$bench/bench_physics" --benchmark_filter=OurLayerOverRawBullet --benchmark_out="$out/physics.json" \
  --benchmark_out_format=json >/dev/null 2>&1
cores=$(taskset -pc $$ | sed -E 's/.*: *//')
# The first N of the cores this script may use, counted from the pinned one.
first_cores() {
  python3 - "$cores" "$core" "$1" <<'PY'
import sys
cpus = []
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    cpus += range(int(a), int(b or a) + 1)
start = cpus.index(int(sys.argv[2])) if int(sys.argv[2]) in cpus else 0
print(",".join(str(c) for c in (cpus[start:] + cpus[:start])[:int(sys.argv[3])]))
PY
}
mt_cores=$(first_cores 4)
taskset -c "$mt_cores" "$bench/bench_physics" --benchmark_filter=OverMt --benchmark_out="$out/mt.json" \
  --benchmark_out_format=json >/dev/null 2>&1
# PERF_MT_FIGURES=FILE reuses a run of scripts/physics-mt.sh; PERF_MT=0 leaves these figures out.
if [ -n "${PERF_MT_FIGURES:-}" ]; then
  cp "$PERF_MT_FIGURES" "$out/mt-safe.json"
elif [ "${PERF_MT:-1}" != 0 ]; then
  echo "perf-report: Bullet built thread-safe (about ten minutes)"
  mt_cores_8=$(first_cores 8)
  MT_CORES="$mt_cores" MT_CORES_8="$mt_cores_8" scripts/physics-mt.sh "$out/mt-safe.json" >/dev/null 2>&1
fi
echo "perf-report: voxel figures"
"${pin[@]}" "$bench/bench_voxel" --benchmark_filter=BuildSolidFigure --benchmark_out="$out/voxel.json" \
  --benchmark_out_format=json >/dev/null 2>&1

python3 scripts/perf_report.py "$out" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" \
  "$(git rev-parse --short HEAD)" docs/performance.md docs/performance-frames.svg
echo "perf-report: wrote docs/performance.md and docs/performance-frames.svg"
