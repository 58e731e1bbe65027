#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs the whole
# test suite headless: once as built for use, once under AddressSanitizer and
# UBSan; builds and tests the Windows program and its packages under Wine;
# then fuzzes each rule's target, about a minute in all.
set -euo pipefail
kvr_fuzz=1
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$root_dir"

bash scripts/check-format.sh
kvr_build default
ctest --preset default
bash scripts/check-package.sh
# The first run on a machine builds Qt for Windows into the user's cache
# (about 2,000 CPU-seconds); later runs take it from there.
bash scripts/windows/test.sh

kvr_build asan
ctest --preset asan

# Each rule's libFuzzer target under ASan and UBSan, from its seed corpus and
# with its dictionary, for its share of about a minute; new inputs go to a
# scratch directory. A finding stops the script, its input saved as
# build-fuzz/fuzz/NAME-crash-* (or -timeout-*, -oom-*); once mended, it
# belongs in fuzz/corpus/NAME/. ASan's quarantine and its allocation stacks
# are bounded so that a minute of inputs stays small in memory.
kvr_build fuzz
fuzz_work=$(mktemp -d)
trap 'rm -rf "$fuzz_work"' EXIT
fuzz_targets=(trame texte commande)
fuzz_seconds=$((60 / ${#fuzz_targets[@]}))
# The framing's inputs must reach past its 8 KiB bound.
declare -A fuzz_max_len=([trame]=20000 [texte]=4096 [commande]=4096)
for target in "${fuzz_targets[@]}"; do
    mkdir -p "$fuzz_work/$target"
    ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:malloc_context_size=5 \
        LSAN_OPTIONS="suppressions=$root_dir/tests/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "build-fuzz/fuzz/kvr-fuzz-$target" -max_total_time="$fuzz_seconds" -max_len="${fuzz_max_len[$target]}" \
        -timeout=10 -rss_limit_mb=1024 -dict="fuzz/$target.dict" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/fuzz/$target-" "$fuzz_work/$target" "fuzz/corpus/$target"
done
