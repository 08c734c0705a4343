#!/usr/bin/env bash
# Fuzzes the meter-reply decoders for the given number of seconds (default 60): configures
# build-fuzz/ with clang and NX_FUZZ=ON (libFuzzer under the address and undefined-behaviour
# sanitizers), builds records_fuzz alone and runs it from the seeds in tests/fuzz/corpus
# and the inputs in tests/fuzz/crashes. Inputs it finds are kept in build-fuzz/corpus for
# the next run; a crashing input is written to build-fuzz/crash-* and the script fails.
# The ordinary test suite replays both folders; it does not fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz
cmake -S . -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DNX_FUZZ=ON -DNX_WERROR=ON
cmake --build "$out" --target records_fuzz
mkdir -p "$out/corpus"
if ! "$out/records_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus" tests/fuzz/corpus tests/fuzz/crashes; then
  echo "fuzz.sh: the decoders crashed; once fixed, keep the input as a test:" \
    "cp $out/crash-<id> tests/fuzz/crashes/" >&2
  exit 1
fi
