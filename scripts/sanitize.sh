#!/usr/bin/env bash
# Builds build-asan/ with the address and undefined-behaviour sanitizers (NX_SANITIZE=ON)
# and runs the whole test suite there, leaks checked at each process's end:
#   bash scripts/sanitize.sh [further ctest arguments, e.g. -R main_window]
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-asan
cmake -S . -B "$out" -G Ninja -DNX_SANITIZE=ON -DNX_WERROR=ON
cmake --build "$out"
# LeakSanitizer crashes scanning the thread-local storage of the Firebird engine's plugins,
# so it leaves TLS out; tests/lsan.supp names what then looks lost and is not ours. Whole
# stacks (slower), so that a suppression can name the caller rather than a Qt frame.
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0
# Some tests run the programs as another user, who may not read this checkout: the
# suppressions go where every user can read them.
suppressions=$(mktemp --tmpdir nx-lsan.XXXXXX)
trap 'rm -f "$suppressions"' EXIT
cp tests/lsan.supp "$suppressions"
chmod 644 "$suppressions"
export LSAN_OPTIONS=use_tls=0:suppressions=$suppressions
export UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir "$out" --output-on-failure -j2 --timeout 900 "$@"
