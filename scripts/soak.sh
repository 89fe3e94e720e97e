#!/usr/bin/env bash
# Seeded random play of every catalogue for a long stretch of game time, headless (the soak tests
# in tests/hardening): MINUTES of game time per catalogue in the sanitizer build (address and
# undefined), then in the optimised build. Too long for scripts/test.sh.
#   scripts/soak.sh [MINUTES] [asan|release ...]     default: 30 asan
# Thirty by default: the sanitizer's allocator keeps each size class's busiest moment, and its
# resident memory settles only once every level has been visited, after about six minutes of play;
# the first fifth of a ten-minute run ends before that.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-30}"
shift || true
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(asan)
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy CHAINSLASH_SOAK_MINUTES="$minutes"
# The sanitizer's quarantine holds freed memory up to 256 MB by default, which reads as growth for
# minutes; a small one fills during the warm-up and still catches a use soon after a free.
export ASAN_OPTIONS="quarantine_size_mb=16:${ASAN_OPTIONS:-}"
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "${JOBS:-$(nproc)}" --target test_hardening
  echo "soak: $minutes min of game time per catalogue ($preset)"
  "build/$preset/tests/test_hardening" --gtest_filter='EveryCatalogue/Soak.*' --gtest_also_run_disabled_tests
done
