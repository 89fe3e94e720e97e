#!/usr/bin/env bash
# Measures how much of the screen the chain covers while the bot plays every level of each
# catalogue offscreen: the renderer draws the chain material in a key colour (with nothing
# see-through or on screen over it) and logs its share of every frame. Its count takes every
# strongly magenta pixel, so pink surfaces (the boss's thrown blocks) count as chain too: the frames
# it puts above the limit are drawn again and counted on the key colour itself. Prints the worst
# frame per catalogue and exits 1 when any frame is above the limit.
#   scripts/chain-coverage.sh [limit=0.20] [catalogue ...]   (default: V13_1 V14_1 V14_2)
set -euo pipefail
cd "$(dirname "$0")/.."
limit="${1:-0.20}"
shift || true
catalogues=("$@")
[ ${#catalogues[@]} -gt 0 ] || catalogues=(V13_1 V14_1 V14_2)
game=${LOOK_GAME:-build/release/apps/chainslash}
[ -x "$game" ] || { echo "build the release preset first ($game is missing)" >&2; exit 2; }
[ -x /usr/bin/convert ] || { echo "ImageMagick's convert is missing (apt-get install imagemagick)" >&2; exit 2; }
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
    over=$(awk -F, -v limit="$limit" 'NR > 1 && $2 > limit { print $1 }' "$csv" | paste -sd, -)
    if [ -n "$over" ]; then
        # The same run again (it is repeatable), with a picture of each of those frames.
        ENGINE_COVERAGE_MATERIAL=Chain ENGINE_COVERAGE_FILE="$work/again.csv" ALSOFT_DRIVERS=null \
            SDL_AUDIODRIVER=dummy "$game" --bot --no-network --catalogue "$catalogue" --screenshot "$work/key.png" \
            --screenshot-frame "$over" --frames $((${over##*,} + 1)) --resolution 270x480 \
            --data-dir "$work/again-$catalogue" >/dev/null 2>&1 || true
        : >"$work/recount.csv"
        for frame in ${over//,/ }; do
            picture="$work/key-$frame.png"
            [ "$over" = "$frame" ] && picture="$work/key.png"
            # A frame the second run did not draw the same (its count differs) keeps the renderer's.
            first=$(awk -F, -v f="$frame" '$1 == f { print $2 }' "$csv")
            again=$(awk -F, -v f="$frame" '$1 == f { print $2 }' "$work/again.csv")
            if [ ! -f "$picture" ] || ! awk -v a="$first" -v b="${again:-9}" 'BEGIN { exit (a - b < 0.005 && b - a < 0.005) ? 0 : 1 }'; then
                echo "$catalogue: frame $frame not drawn the same again ($first, ${again:-none}); the renderer's count stands"
                continue
            fi
            share=$(/usr/bin/convert "$picture" -fuzz 20% -fill black +opaque "#FF00FF" -fill white -opaque "#FF00FF" \
                -colorspace Gray -format "%[fx:mean]" info:)
            echo "$frame,$share" >>"$work/recount.csv"
            rm -f "$picture"
        done
        if [ -s "$work/recount.csv" ]; then
            awk -F, 'NR == FNR { recount[$1] = $2; next } FNR > 1 && ($1 in recount) { $2 = recount[$1] } { print $1 "," $2 }' \
                "$work/recount.csv" "$csv" >"$work/merged.csv"
            mv "$work/merged.csv" "$csv"
        fi
        echo "$catalogue: $(wc -l <"$work/recount.csv") of $(echo "${over//,/ }" | wc -w) frames above the limit counted again on the key colour"
    fi
    awk -F, -v cat="$catalogue" -v limit="$limit" -v levels="$levels" '
        NR > 1 { n++; if ($2 > worst) { worst = $2; frame = $1 } if ($2 > limit) over++ }
        END {
            printf "%s: %d levels, %d frames, worst frame %d covers %.1f %% of the screen, %d frames above %.0f %%\n",
                   cat, levels, n, frame, worst * 100, over, limit * 100
            exit over > 0 ? 1 : 0
        }' "$csv" || status=1
done
exit $status
