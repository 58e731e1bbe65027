#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs the whole
# test suite headless: once as built for use, once under AddressSanitizer and
# UBSan.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$root_dir"

bash scripts/check-format.sh
kvr_build default
ctest --preset default
bash scripts/check-package.sh

kvr_build asan
ctest --preset asan
