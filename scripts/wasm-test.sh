#!/usr/bin/env bash
# Builds the playable for the browser and runs its end-to-end test in headless Chromium (a drag
# slashes; after the first minute the release calls the store; size and frame rate measured).
# Exits 77 (skipped) with a message when emscripten, node or Chromium is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
SKIP=77
if ! command -v emcc >/dev/null; then
  echo "wasm-test: skipped: emcc not found (apt-get install emscripten node-acorn, or scripts/setup.sh)"
  exit $SKIP
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "wasm-test: skipped: node and npm are needed for the browser test"
  exit $SKIP
fi
CHROMIUM=${CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$CHROMIUM" ]; then
  echo "wasm-test: skipped: no Chromium at $CHROMIUM (apt-get install chromium)"
  exit $SKIP
fi
status=0
scripts/wasm-build.sh || status=$?
if [ $status = 3 ]; then exit $SKIP; fi
if [ $status != 0 ]; then exit $status; fi
if [ ! -d web/node_modules/playwright-core ]; then
  (cd web && npm ci --no-audit --no-fund)
fi
OUT=${PLAYABLE_OUT:-$PWD/build/release/wasm/e2e}
export CHROMIUM PLAYABLE_OUT=$OUT PLAYABLE_SITE=${PLAYABLE_SITE:-$PWD/build/release/wasm/site}
cd web
# Clearing levels by scripted drags in a real-time browser does not always succeed on a loaded
# machine (see the run's message); each attempt is a fresh page and every failure is printed.
ATTEMPTS=${PLAYABLE_ATTEMPTS:-3}
for attempt in $(seq 1 "$ATTEMPTS"); do
  if node --test e2e.test.js; then
    echo "wasm-test: passed on attempt $attempt of $ATTEMPTS; screenshots and report.json in $OUT"
    exit 0
  fi
  echo "wasm-test: attempt $attempt of $ATTEMPTS failed"
done
exit 1
