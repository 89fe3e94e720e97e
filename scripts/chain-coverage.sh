#!/usr/bin/env bash
# Measures how much of the screen the chain covers while the bot plays every level of each
# catalogue offscreen: the renderer draws the chain material in a key colour (with nothing
# see-through or on screen over it) and logs its share of every frame. Prints the worst frame per
# catalogue and exits 1 when any frame is above the limit.
#   scripts/chain-coverage.sh [limit=0.20] [catalogue ...]   (default: V13_1 V14_1 V14_2)
set -euo pipefail
cd "$(dirname "$0")/.."
limit="${1:-0.20}"
shift || true
catalogues=("$@")
[ ${#catalogues[@]} -gt 0 ] || catalogues=(V13_1 V14_1 V14_2)
game=build/release/apps/chainslash
[ -x "$game" ] || { echo "build the release preset first ($game is missing)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for catalogue in "${catalogues[@]}"; do
    csv="$work/$catalogue.csv"
    # A fresh data folder so the bot starts at the first level.
    ENGINE_COVERAGE_MATERIAL=Chain ENGINE_COVERAGE_FILE="$csv" ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
        "$game" --bot --no-network --catalogue "$catalogue" --screenshot "$work/last.png" --frames 40000 \
        --resolution 270x480 --data-dir "$work/data-$catalogue" >"$work/$catalogue.log" 2>&1 || {
        if grep -q "has no levels" "$work/$catalogue.log"; then
            echo "$catalogue: no levels, skipped"
            continue
        fi
        echo "$catalogue: the bot run failed; see its log:" >&2
        tail -5 "$work/$catalogue.log" >&2
        status=1
        continue
    }
    levels=$(grep -c "completed in" "$work/$catalogue.log" || true)
    awk -F, -v cat="$catalogue" -v limit="$limit" -v levels="$levels" '
        NR > 1 { n++; if ($2 > worst) { worst = $2; frame = $1 } if ($2 > limit) over++ }
        END {
            printf "%s: %d levels, %d frames, worst frame %d covers %.1f %% of the screen, %d frames above %.0f %%\n",
                   cat, levels, n, frame, worst * 100, over, limit * 100
            exit over > 0 ? 1 : 0
        }' "$csv" || status=1
done
exit $status
