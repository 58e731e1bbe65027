#!/usr/bin/env bash
# Builds the screenshot tool and redraws the README's pictures of the real
# window, headless, against a simulated KVR-75: running in angle mode
# (docs/screenshot.png), as it opens with no port chosen
# (docs/screenshot-disconnected.png), and after the controller vanished
# while running (docs/screenshot-lost.png). Further arguments (--width,
# --height) go to each picture.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
kvr_build default --target kvr-screenshot
cd "$root_dir"
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/tools/kvr-screenshot docs/screenshot.png "$@"
QT_QPA_PLATFORM=offscreen build/tools/kvr-screenshot docs/screenshot-disconnected.png --state disconnected "$@"
QT_QPA_PLATFORM=offscreen build/tools/kvr-screenshot docs/screenshot-lost.png --state lost "$@"
