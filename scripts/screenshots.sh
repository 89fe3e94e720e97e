#!/usr/bin/env bash
# Renders the first frame and the moment of the first hit of every level offscreen, and puts them
# side by side on one contact sheet per catalogue: docs/screenshots/<catalogue>.png.
#   scripts/screenshots.sh [catalogue ...]   (default: V13_1 V14_1 V14_2)
# Needs ImageMagick (montage).
set -euo pipefail
cd "$(dirname "$0")/.."
catalogues=("$@")
[ ${#catalogues[@]} -gt 0 ] || catalogues=(V13_1 V14_1 V14_2)
game=${LOOK_GAME:-build/release/apps/chainslash}
[ -x "$game" ] || { echo "build the release preset first ($game is missing)" >&2; exit 2; }
command -v montage >/dev/null || { echo "ImageMagick's montage is missing (apt-get install imagemagick)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
mkdir -p docs/screenshots
source scripts/look-lib.sh

for catalogue in "${catalogues[@]}"; do
    count=$(level_count "$catalogue")
    tiles=()
    for ((level = 0; level < count; level++)); do
        # Two frames after the chain's first blow, the flash and sparks show.
        hit=$(first_hit_frame "$catalogue" $level 1800)
        hit=$((${hit:-118} + 2))
        # Offline, so that no advertisement covers the level; the run ends at the last picture.
        "$game" --bot --no-network --catalogue "$catalogue" --data-dir "$(data_for $level)" --resolution 540x960 \
            --screenshot "$work/$level.png" --screenshot-frame "30,$hit" --frames $((hit + 1)) >/dev/null 2>&1 || true
        # The bot's run stops before the catalogue is done, so its status says nothing: the pictures do.
        [ -f "$work/$level-$hit.png" ] || { echo "$catalogue level $((level + 1)): no picture" >&2; exit 1; }
        tiles+=(-label "Level $((level + 1)) start" "$work/$level-30.png" -label "Level $((level + 1)) hit" "$work/$level-$hit.png")
    done
    montage -font DejaVu-Sans -pointsize 18 "${tiles[@]}" -tile "$((count > 3 ? 6 : 2 * count))x" \
        -geometry 270x480+6+6 -background '#2B1E4A' -fill white "docs/screenshots/$catalogue.png"
    echo "docs/screenshots/$catalogue.png"
done
