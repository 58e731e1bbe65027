#!/usr/bin/env bash
# Quick start for operators: install what is missing, build, open the panel.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
kvr_build default
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display found (DISPLAY or WAYLAND_DISPLAY): start the panel from a desktop session." >&2
    exit 1
fi
exec "$root_dir/build/kvr-hmi" "$@"
