#!/usr/bin/env bash
# Builds the screenshot tool and redraws docs/screenshot.png: the real window,
# headless, against a simulated KVR-75 running in angle mode.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
kvr_build default --target kvr-screenshot
cd "$root_dir"
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/tools/kvr-screenshot docs/screenshot.png "$@"
