#!/usr/bin/env bash
# Builds and runs the game. With a display it opens a window; without one the game plays itself
# headless and prints each level as it goes. Extra arguments go to the game (see README).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release
exec build/release/apps/chainslash "$@"
