#!/usr/bin/env bash
# Builds the screenshot tool and redraws docs/screenshot.png: the real window,
# headless, against a simulated KVR-75 running in angle mode.
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root_dir"

cmake --preset default
cmake --build --preset default --target kvr-screenshot -j "$(nproc)"
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/tools/kvr-screenshot docs/screenshot.png "$@"
