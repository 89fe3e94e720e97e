#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each briefly; any crash or leak fails.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
targets=(fuzz/*.cpp)
[ ${#targets[@]} -gt 0 ] || exit 0
scripts/setup.sh fuzz
for src in "${targets[@]}"; do
  name=$(basename "$src" .cpp)
  corpus="fuzz/corpus/$name"
  mkdir -p "build/fuzz/corpus-$name"
  echo "fuzz: $name for ${FUZZ_SECONDS:-20} s"
  "build/fuzz/fuzz/$name" -max_total_time="${FUZZ_SECONDS:-20}" -print_final_stats=0 \
    "build/fuzz/corpus-$name" $( [ -d "$corpus" ] && echo "$corpus" ) >/dev/null 2>"build/fuzz/$name.log" \
    || { cat "build/fuzz/$name.log"; exit 1; }
done
