#!/usr/bin/env bash
# Quick start for operators: checks for a display, installs what building
# the panel and its demo takes when it is missing, builds the panel (or the
# demo) without the tests and benchmarks, in build-run/, and opens it.
#
#   scripts/run.sh                 the panel
#   scripts/run.sh --demo [opts]   the demo: the panel with a simulated drive
#                                  (scripts/run.sh --demo --help lists opts)
set -euo pipefail
program=kvr-hmi
if [[ "${1:-}" == --demo ]]; then
    program=kvr-hmi-demo
    shift
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" && " $* " != *" --help "* ]]; then
    echo "No display found (DISPLAY or WAYLAND_DISPLAY): start the panel from a desktop session." >&2
    exit 1
fi
kvr_run_only=1
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
kvr_build run --target "$program"
exec "$root_dir/build-run/$program" "$@"
