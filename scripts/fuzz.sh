#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each briefly; any crash or leak fails.
#   FUZZ_SECONDS=N   seconds per target (default 20; the test command keeps it short)
#   FUZZ_RUNS=N      stop each target after N executions instead (a campaign: FUZZ_RUNS=100000)
#   FUZZ_PARALLEL=N  targets run at once (default 2)
#   FUZZ_SKIP="A B"  targets neither built nor run
#   FUZZ_BUILD_ONLY=1  builds the targets and runs none
# Each target's corpus grows in build/fuzz/corpus-<name>, seeded from fuzz/corpus/<name>; a crash is
# written to build/fuzz/crash-<name>-*, and belongs in fuzz/corpus/<name> with its fix. The level
# target (game_level) also starts from the game's own levels, prefabs and catalogues under assets/.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
targets=()
for src in fuzz/*.cpp; do
  [[ " ${FUZZ_SKIP:-} " == *" $(basename "$src" .cpp) "* ]] || targets+=("$src")
done
[ ${#targets[@]} -gt 0 ] || exit 0
FUZZ_BUILD="$(for src in "${targets[@]}"; do basename "$src" .cpp; done | tr '\n' ' ')" scripts/setup.sh fuzz
[ "${FUZZ_BUILD_ONLY:-0}" != 1 ] || exit 0
# Two targets at a time: each is single-threaded, so a two-core machine is kept busy.
run_target() {
  local src=$1 name corpus limit seeds start execs cov
  name=$(basename "$src" .cpp)
  corpus="fuzz/corpus/$name"
  mkdir -p "build/fuzz/corpus-$name"
  limit=(-max_total_time="${FUZZ_SECONDS:-20}")
  [ -z "${FUZZ_RUNS:-}" ] || limit=(-runs="$FUZZ_RUNS")
  seeds=()
  [ -d "$corpus" ] && seeds+=("$corpus")
  [ "$name" != game_level ] || seeds+=(assets/Levels assets/Prefabs)
  start=$(date +%s)
  "build/fuzz/fuzz/$name" "${limit[@]}" -timeout=10 -print_final_stats=1 -artifact_prefix="build/fuzz/crash-$name-" \
    "build/fuzz/corpus-$name" "${seeds[@]}" >/dev/null 2>"build/fuzz/$name.log" \
    || { cat "build/fuzz/$name.log"; return 1; }
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/$name.log")
  cov=$(grep -o 'cov: [0-9]*' "build/fuzz/$name.log" | tail -1)
  echo "fuzz: $name: $execs executions in $(( $(date +%s) - start )) s, $cov edges"
}
failed=0
running=()
for src in "${targets[@]}"; do
  run_target "$src" &
  running+=($!)
  if [ ${#running[@]} -ge "${FUZZ_PARALLEL:-2}" ]; then
    wait "${running[0]}" || failed=1
    running=("${running[@]:1}")
  fi
done
for pid in "${running[@]}"; do wait "$pid" || failed=1; done
exit $failed
