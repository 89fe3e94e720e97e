#!/usr/bin/env bash
# Measures how the game reads on screen, over every level of each catalogue, with the offscreen
# renderer:
#   framing  on the level's first frames, at 9:16 (540x960), 9:19.5 (540x1170), 9:21 (540x1260)
#            and landscape (960x540): the share of the area below the UI band that the level's
#            content (props, figures, voxel models, target markers) covers, the empty band at
#            the bottom (the rows under the lowest row of content, as a share of the height), and
#            the content's box on the screen: its span (its width as a share of the screen's or
#            its height as a share of the area below the UI, the larger: a landscape screen is
#            filled in height) and where its middle lies in that area (0 at the UI, 1 at the bottom);
#   line     contrast of the drag line against the pixels beside it, while the bot drags;
#   banner   contrast of the "COMPLETE!" fill against its outline, and of the outline against the
#            scene behind it, when the level is completed.
# Contrast is the WCAG ratio. Prints one row per level and the worst figure of each column.
#   scripts/measure-look.sh [--framing] [catalogue ...]   (default: V13_1 V14_1 V14_2)
# --framing measures the framing alone (a share and a band per screen shape and level), quickly;
# LOOK_ASSETS=DIR plays another asset folder (to compare a change with the committed one).
# The framing target, at the worst level of each shape: the content fills the middle of the
# screen: its box spans at least half the width (or half the height below the UI) and its middle
# lies in the middle third of the area below the UI; and no empty band at the bottom is taller than 20 % of the screen. The pixel
# share is printed beside it, with the earlier target of 25 %, which a level of one small crate
# cannot meet unless the crate fills a quarter of the screen.
# Needs python3 and ImageMagick (/usr/bin/convert).
set -euo pipefail
cd "$(dirname "$0")/.."
framing_only=0
if [ "${1:-}" = --framing ]; then
    framing_only=1
    shift
fi
catalogues=("$@")
[ ${#catalogues[@]} -gt 0 ] || catalogues=(V13_1 V14_1 V14_2)
game=${LOOK_GAME:-build/release/apps/chainslash}
[ -x "$game" ] || { echo "build the release preset first ($game is missing)" >&2; exit 2; }
[ -x /usr/bin/convert ] || { echo "ImageMagick's convert is missing (apt-get install imagemagick)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
measure="python3 scripts/look_measure.py"

# The level's content: every material a prop, a figure or a voxel model is made of, and the
# markers over the targets.
materials="$(grep -rhoE 'Materials/[A-Za-z/]+' assets/Prefabs/Props assets/Prefabs/Voxel assets/Prefabs/Characters \
    characters voxel | sed 's|.*/||' | sort -u | paste -sd, -),TargetMarker"

source scripts/look-lib.sh

# The renderer's key pass leaves out see-through surfaces, so the framing is measured on a copy of
# the asset folder whose see-through materials are opaque: water lying in front of the props is
# content, not empty floor.
keyed_assets="$work/keyed-assets"
cp -r "${LOOK_ASSETS:-assets}" "$keyed_assets"
for material in "$keyed_assets"/Materials/*.json; do
    sed -i 's/"shader": "Transparent"/"shader": "Lit"/' "$material"
done

# "share band span middle" of level $2 of catalogue $1 at resolution $3.
framing_of() {
    local w=${3%x*} h=${3#*x} out="$work/frame-$RANDOM$RANDOM.png"
    ENGINE_COVERAGE_MATERIAL="$materials" ENGINE_COVERAGE_FILE="$work/coverage-$RANDOM$RANDOM.csv" \
        "$game" --catalogue "$1" --screenshot "$out" --resolution "$3" --frames 30 \
        --data-dir "$(data_for "$2")" --assets "$keyed_assets" >/dev/null 2>&1
    $measure framing "$out" "$(ui_fraction "$w" "$h")"
}

# Share of the height the top UI takes: 230 reference units (60 margin + 170 buttons) of 1920,
# scaled as the canvas scaler does halfway between width and height.
ui_fraction() {
    python3 -c "import math,sys; w,h=map(float,sys.argv[1:]); s=math.exp(0.5*math.log(w/1080)+0.5*math.log(h/1920)); print(230*s/h)" "$1" "$2"
}

if [ $framing_only = 1 ]; then
    # Per shape: share/band/span/middle.
    printf '%-8s %-5s %23s %23s %23s %23s\n' catalog level "9:16" "9:19.5" "9:21" land
    for catalogue in "${catalogues[@]}"; do
        count=$(level_count "$catalogue")
        for ((level = 0; level < count; level++)); do
            row=()
            for res in 540x960 540x1170 540x1260 960x540; do
                read -r share band span middle < <(framing_of "$catalogue" $level $res)
                row+=("$share/$band/$span/$middle")
            done
            printf '%-8s %-5s %23s %23s %23s %23s\n' "$catalogue" "$level" "${row[@]}"
        done
    done | tee "$work/table.txt"
    awk '{
            for (i = 3; i <= 6; i++) {
                split($i, f, "/")
                if (!(i in share) || f[1] < share[i]) share[i] = f[1]
                if (!(i in band) || f[2] > band[i]) band[i] = f[2]
                if (!(i in span) || f[3] < span[i]) span[i] = f[3]
                if (!(i in low) || f[4] < low[i]) low[i] = f[4]
                if (!(i in high) || f[4] > high[i]) high[i] = f[4]
            }
         }
         END {
            split("9:16 9:19.5 9:21 landscape", shape, " ")
            print "worst level per shape (band: empty bottom band; span: content box width or height; middle: its middle in the area below the UI; share: content pixels):"
            framed = ""
            pixels = ""
            for (i = 3; i <= 6; i++) {
                printf "  %-9s band %.1f %%, span %.1f %%, middle %.2f to %.2f, share %.1f %%\n", shape[i - 2],
                       band[i] * 100, span[i] * 100, low[i], high[i], share[i] * 100
                met = band[i] <= 0.20 && span[i] >= 0.50 && low[i] >= 1 / 3 && high[i] <= 2 / 3
                framed = framed sprintf(" %s %s;", shape[i - 2], met ? "met" : "not met")
                pixels = pixels sprintf(" %s %s;", shape[i - 2], share[i] >= 0.25 ? "met" : "not met")
            }
            print "target (band <= 20 %, span >= 50 %, middle in the middle third):" framed
            print "pixel share >= 25 % (reported beside):" pixels
         }' "$work/table.txt"
    exit 0
fi

printf '%-8s %-5s %8s %8s %8s %8s %8s %8s\n' catalog level "9:16" "9:21" land line fill/out out/bg
for catalogue in "${catalogues[@]}"; do
    count=$(level_count "$catalogue")
    for ((level = 0; level < count; level++)); do
        row=()
        for res in 540x960 540x1260 960x540; do
            w=${res%x*}
            h=${res#*x}
            ENGINE_COVERAGE_MATERIAL="$materials" ENGINE_COVERAGE_FILE="$work/coverage.csv" \
                "$game" --catalogue "$catalogue" --screenshot "$work/frame.png" --resolution "$res" --frames 30 \
                --data-dir "$(data_for $level)" --assets "$keyed_assets" >/dev/null 2>&1
            row+=("$($measure framing "$work/frame.png" "$(ui_fraction "$w" "$h")" | awk '{print $1}')")
        done
        # The bot's runs headless tell when the first blow lands (the line is drawn before it) and
        # at which frame the level is complete.
        last=$(first_hit_frame "$catalogue" $level 1800)
        last=${last:-120}
        "$game" --headless --bot --catalogue "$catalogue" --data-dir "$(data_for $level)" --frames 4000 \
            >"$work/bot.log" 2>&1 || true
        # A level the bot did not complete in this run has no completion picture (not a failure of
        # the measurement).
        done_at=$(grep -m1 -oE "level $level completed at frame [0-9]+" "$work/bot.log" | awk '{print $6}' || true)
        rm -f "$work"/line-*.png "$work"/banner-*.png
        # Offline, so that no advertisement covers the level; each run ends at its last picture.
        "$game" --bot --no-network --catalogue "$catalogue" --data-dir "$(data_for $level)" --resolution 540x960 \
            --screenshot "$work/line.png" --screenshot-frame "2-$((last > 4 ? last : 4)):2" \
            --frames $(((last > 4 ? last : 4) + 1)) >/dev/null 2>&1 || true
        line=$($measure line "$work"/line-*.png | awk '{print $1}')
        if [ -n "$done_at" ]; then
            from=$done_at
            "$game" --bot --no-network --catalogue "$catalogue" --data-dir "$(data_for $level)" --resolution 540x960 \
                --screenshot "$work/banner.png" --screenshot-frame "$from-$((from + 240)):8" --frames $((from + 241)) \
                >/dev/null 2>&1 || true
            read -r fill_outline outline_scene _ < <($measure banner "$work"/banner-*.png)
        else
            fill_outline=none
            outline_scene=none
        fi
        printf '%-8s %-5s %8s %8s %8s %8s %8s %8s\n' "$catalogue" "$level" "${row[@]}" "$line" \
            "$fill_outline" "${outline_scene:-none}"
    done
done | tee "$work/table.txt"
awk '{
        for (i = 3; i <= 8; i++) if ($i != "none" && (!(i in worst) || $i < worst[i])) worst[i] = $i
     }
     END {
        printf "worst: framing %.1f %% (9:16), %.1f %% (9:21), %.1f %% (landscape); line %.2f : 1; banner fill/outline %.2f : 1, outline/scene %.2f : 1\n",
               worst[3] * 100, worst[4] * 100, worst[5] * 100, worst[6], worst[7], worst[8]
     }' "$work/table.txt"
