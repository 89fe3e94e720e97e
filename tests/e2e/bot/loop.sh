#!/usr/bin/env bash
# The looped bot: RUNS headless bot runs (default 100), each continuing from the level index that
# the run before it stored in the same user data folder. Folders play side by side, one on the
# drawn catalogue and one on each catalogue in the asset folder, the runs dealt out in turn.
# Prints "N of RUNS passed" and the failures; exit status 1 when any run failed.
# GAME (the executable) and ASSETS (its asset folder) may be given in the environment; with
# VARY_SEED=1 run i plays with --seed i+1 instead of the game's default seed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
game="${GAME:-$root/build/release/apps/chainslash}"
assets="${ASSETS:-$root/assets}"
runs="${RUNS:-100}"
work="$(mktemp -d /tmp/chainslash-loop-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy

# CATALOGUES may name the folders' catalogues instead, "drawn" for the level table's draw.
catalogues=()
if [ -n "${CATALOGUES:-}" ]; then
    for name in $CATALOGUES; do catalogues+=("$([ "$name" = drawn ] || echo "$name")"); done
else
    catalogues=("")
    for file in "$assets"/Levels/Catalogues/*.json; do catalogues+=("$(basename "$file" .json)"); done
fi
folders=${#catalogues[@]}

play_folder() {
    local k=$1 catalogue=$2 dir="$work/data$1"
    mkdir -p "$dir"
    for ((i = k; i < runs; i += folders)); do
        local args=(--headless --bot --assets "$assets" --data-dir "$dir")
        if [ "${VARY_SEED:-0}" = 1 ]; then args+=(--seed $((i + 1))); fi
        if [ -n "$catalogue" ]; then args+=(--catalogue "$catalogue"); fi
        if "$game" "${args[@]}" >"$work/run$i.log" 2>&1; then
            echo passed >"$work/run$i.result"
        else
            echo failed >"$work/run$i.result"
        fi
    done
}

for ((k = 0; k < folders; k++)); do play_folder "$k" "${catalogues[$k]}" & done
wait

passed=0
for ((i = 0; i < runs; i++)); do
    if [ "$(cat "$work/run$i.result")" = passed ]; then
        passed=$((passed + 1))
    else
        k=$((i % folders))
        echo "run $i (${catalogues[$k]:-drawn catalogue}): $(grep -m1 -e FAILED -e error "$work/run$i.log" || tail -n1 "$work/run$i.log")"
    fi
done
echo "bot loop: $passed of $runs passed"
[ "$passed" -eq "$runs" ]
