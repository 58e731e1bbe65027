#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless.
set -euo pipefail
KVR_EXTRA_PACKAGES="${KVR_EXTRA_PACKAGES:-} xvfb xauth"
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$root_dir"
kvr_build default
ctest --preset default
