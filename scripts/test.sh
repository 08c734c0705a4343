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
# The receive-event worker shares a link with the GUI thread: the USB layer's tests again
# under ThreadSanitizer, in a build folder of their own (about a minute more).
cmake -S . -B build-tsan -G Ninja -DNX_WERROR=ON -DNX_TSAN=ON
cmake --build build-tsan
# GCC 12's sanitizer runtime cannot place its shadow memory under the stronger address
# randomisation of newer kernels; where the system allows it, the tests run without.
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed_layout=(setarch "$(uname -m)" -R); fi
"${fixed_layout[@]}" ctest --test-dir build-tsan --output-on-failure -j2 --timeout 600
# Each fuzz target for a bounded time under ASan and UBSan, printing only what it finds.
for target in tests/fuzz/*_fuzz.cpp; do
  bash scripts/fuzz.sh 30 "$(basename "$target" .cpp)" -verbosity=0
done
# Last, so that the sanitizer build's test summary closes the run.
bash scripts/sanitize.sh
