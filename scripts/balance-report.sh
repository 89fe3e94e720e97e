#!/usr/bin/env bash
# Plays every level of each catalogue with the bot for seeds 1..N in parallel headless games and
# writes docs/balance/<catalogue>.md (a table) and .svg (the difficulty curve).
#   scripts/balance-report.sh [--seeds N] [--jobs J] [catalogue ...]   (default: every catalogue, 10 seeds, 4 jobs)
# Exit status 1 when a level was not completed for every seed (the report is written all the same).
set -euo pipefail
cd "$(dirname "$0")/.."
tool=build/release/tools/balance/chainslash-balance
game=build/release/apps/chainslash
for exe in "$tool" "$game"; do
    [ -x "$exe" ] || { echo "build the release preset first ($exe is missing)" >&2; exit 2; }
done
args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --seeds | --jobs) args+=("$1" "${2:?$1 needs a value}"); shift 2 ;;
    -*) echo "unknown flag $1" >&2; exit 2 ;;
    *) args+=(--catalogue "$1"); shift ;;
    esac
done
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
exec "$tool" --game "$game" --assets assets --out docs/balance ${args[@]+"${args[@]}"}
