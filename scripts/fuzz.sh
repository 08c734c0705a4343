#!/usr/bin/env bash
# Fuzzes one target for the given number of seconds:
#   bash scripts/fuzz.sh [seconds (60)] [target (records_fuzz)] [libFuzzer options...]
# Targets (tests/fuzz/*_fuzz.cpp): records_fuzz, template_fuzz, prepared_fuzz, species_fuzz,
# language_fuzz, settings_fuzz, image_fuzz.
# Configures build-fuzz/ with clang and NX_FUZZ=ON (libFuzzer under the address and
# undefined-behaviour sanitizers), builds the target alone and runs it from its seeds in
# tests/fuzz/<stem>_corpus and the inputs in tests/fuzz/<stem>_crashes. Inputs it finds are
# kept in build-fuzz/<stem>_corpus for the next run; a crashing input is written to
# build-fuzz/crash-* and the script fails. The ordinary test suite replays both folders;
# it does not fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
target=${2:-records_fuzz}
shift $(($# < 2 ? $# : 2))
stem=${target%_fuzz}
if [ ! -f "tests/fuzz/$target.cpp" ]; then
  echo "fuzz.sh: no fuzz target $target (tests/fuzz/*_fuzz.cpp)" >&2
  exit 2
fi
out=build-fuzz
cmake -S . -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DNX_FUZZ=ON -DNX_WERROR=ON
cmake --build "$out" --target "$target"
seeds=(tests/fuzz/"$stem"_corpus tests/fuzz/"$stem"_crashes)
mkdir -p "$out/${stem}_corpus"
# The shipped files are seeds of their loaders. libFuzzer takes folders only, so single
# files join the kept corpus.
case $target in
  template_fuzz) seeds+=(resources) ;;
  species_fuzz) cp resources/GatunkiNXMc.txt "$out/${stem}_corpus/" ;;
  language_fuzz) cp resources/*.lng "$out/${stem}_corpus/" ;;
esac
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
# Targets whose loader reads a file write each input to one; in memory, where the machine
# has it, since saving the settings file syncs it to disk.
[ -d /dev/shm ] && export TMPDIR=/dev/shm
# A target's words, where it has them, help the fuzzer past the format's keywords.
dict=()
[ -f "tests/fuzz/$stem.dict" ] && dict=(-dict="tests/fuzz/$stem.dict")
if ! "$out/$target" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 "${dict[@]}" \
  -artifact_prefix="$out/" "$@" "$out/${stem}_corpus" "${seeds[@]}"; then
  echo "fuzz.sh: $target crashed; once fixed, keep the input as a test:" \
    "cp $out/crash-<id> tests/fuzz/${stem}_crashes/" >&2
  exit 1
fi
