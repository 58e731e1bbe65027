#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs the whole
# test suite headless: once as built for use, once under AddressSanitizer and
# UBSan; then fuzzes the receive framing for about a minute.
set -euo pipefail
kvr_fuzz=1
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$root_dir"

bash scripts/check-format.sh
kvr_build default
ctest --preset default
bash scripts/check-package.sh

kvr_build asan
ctest --preset asan

# libFuzzer under ASan and UBSan, from the seed corpus; new inputs go to a
# scratch directory, a failing one to build-fuzz/fuzz/ (crash-*, timeout-*).
kvr_build fuzz
fuzz_work=$(mktemp -d)
trap 'rm -rf "$fuzz_work"' EXIT
QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$root_dir/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build-fuzz/fuzz/kvr-fuzz-trame -max_total_time=60 -max_len=20000 -timeout=30 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/fuzz/ "$fuzz_work" fuzz/corpus
