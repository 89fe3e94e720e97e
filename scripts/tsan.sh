#!/usr/bin/env bash
# Builds the thread-sanitizer configuration of everything that runs a worker thread (clip loading,
# the analytics readiness check, the resource unloader through whole game runs) and runs it; any
# data race fails. Not part of scripts/test.sh: it would double the build.
#   scripts/tsan.sh            JOBS=4 limits the build
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$JOBS" --target chainslash test_engine_audio test_engine_data test_services test_sdk
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
# Linux's address-space randomisation can put mappings where TSan's shadow memory goes.
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
# Mesa's software renderer draws on threads of its own in an uninstrumented library, which TSan
# misreads as races on its mutexes; our GL calls are all on the main thread, so it draws on that.
export LP_NUM_THREADS=0
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan-suppressions.txt ${TSAN_OPTIONS:-}"
log=build/tsan/tsan.log
: >"$log"
status=0
for t in test_engine_audio test_engine_data test_services test_sdk; do
  echo "tsan: $t"
  "${run[@]}" "build/tsan/tests/$t" --gtest_brief=1 >>"$log" 2>&1 || { echo "tsan: $t failed"; status=1; }
done
data=$(mktemp -d)
for args in "--headless --bot" "--headless --bot --catalogue V13_1" "--frames 300"; do
  echo "tsan: chainslash $args"
  # shellcheck disable=SC2086
  "${run[@]}" build/tsan/apps/chainslash --data-dir "$data" --assets assets $args >>"$log" 2>&1 ||
    { echo "tsan: chainslash $args failed"; status=1; }
done
rm -rf "$data"
races=$(grep -c "WARNING: ThreadSanitizer" "$log" || true)
echo "tsan: $races reports (log: $log)"
[ "$races" -eq 0 ] || { grep -A30 "WARNING: ThreadSanitizer" "$log" | head -200; status=1; }
exit $status
