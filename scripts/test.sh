#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds with warnings as errors, and runs every test.
# Fuzzing takes its own time: scripts/fuzz.sh. The tests replay its corpus and kept crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Formatting is the tool's, never a review topic.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
cmake -S . -B build -G Ninja -DNX_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure -j2 --timeout 600
