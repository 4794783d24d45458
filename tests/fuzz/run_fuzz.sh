#!/bin/sh
# Runs one libFuzzer target with its seed corpus: run_fuzz.sh BUILD_DIR NAME [libFuzzer options...]
# e.g. tests/fuzz/run_fuzz.sh build-fuzz csvline -runs=10000000
# The seeds in tests/fuzz/corpus/NAME are only read; inputs the fuzzer adds go to BUILD_DIR/fuzz-corpus/NAME and
# findings (crash-*, leak-*, timeout-*) to BUILD_DIR/fuzz-findings/NAME. It runs at the lowest priority unless
# FUZZ_NICE gives another niceness (FUZZ_NICE=0 on an otherwise idle machine).
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR NAME [libFuzzer options...]" >&2
    exit 2
fi
build=$1
name=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
binary=$build/tests/fuzz/fuzz_$name
[ "$name" = emulator_input ] && binary=$build/emulator/fuzz_emulator_input
work=$build/fuzz-corpus/$name
findings=$build/fuzz-findings/$name
mkdir -p "$work" "$findings"
seeds=$here/corpus/$name
[ -d "$seeds" ] || seeds=
exec nice -n ${FUZZ_NICE:-19} "$binary" -artifact_prefix="$findings/" -print_final_stats=1 "$@" "$work" $seeds
