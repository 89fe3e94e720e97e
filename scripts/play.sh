#!/usr/bin/env bash
# Builds and runs the game. With a display it opens a window; without one it runs headless and
# prints a summary. Extra arguments go to the game (see README for the flags).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  case " ${args[*]-} " in *" --headless "*) ;; *) args=(--headless "${args[@]}") ;; esac
fi
exec build/release/apps/chainslash "${args[@]}"
