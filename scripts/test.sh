#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds with warnings as errors, and runs every test;
# then fuzzes each fuzz target for half a minute and runs the whole suite again under the
# address, undefined-behaviour and leak sanitizers. Longer fuzzing: scripts/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Formatting is the tool's, never a review topic.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
cmake -S . -B build -G Ninja -DNX_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure -j2 --timeout 600
# Each fuzz target for a bounded time under ASan and UBSan, printing only what it finds.
for target in tests/fuzz/*_fuzz.cpp; do
  bash scripts/fuzz.sh 30 "$(basename "$target" .cpp)" -verbosity=0
done
# Last, so that the sanitizer build's test summary closes the run.
bash scripts/sanitize.sh
