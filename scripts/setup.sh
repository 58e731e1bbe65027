#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the panel,
# and offers the configure-and-build step. Sourced by the other scripts.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building the panel, its data files and its demo takes.
packages=(
    cmake make g++ pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev
    fonts-dejavu-core
)
while read -r pkg; do
    [[ -n "$pkg" && "$pkg" != \#* ]] && packages+=("$pkg")
done < "$root_dir/scripts/build-deps-data.txt"
# The developer's: the formatting check, what CPack runs to make the Debian
# package (dpkg-shlibdeps, file), and hardening-check (devscripts) for the
# package check. The operator's quick start sets
# kvr_run_only=1 before sourcing this file and goes without them.
if [[ "${kvr_run_only:-0}" != 1 ]]; then
    packages+=(dpkg-dev file clang-format devscripts)
fi
# The fuzzer's compiler and runtime, for the scripts that run it (they set
# kvr_fuzz=1 before sourcing this file).
if [[ "${kvr_fuzz:-0}" == 1 ]]; then
    packages+=(clang-14 libclang-rt-14-dev)
fi

# apt-get without questions, through sudo when not root.
apt_get() {
    local sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"
}

# Installs those of the named packages that are missing.
kvr_require() {
    local missing=() pkg status
    for pkg in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
        [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        apt_get update -q
        apt_get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

kvr_require "${packages[@]}"

# Configures and builds a preset; further arguments go to the build (a
# --target, say). Presets are read from the project's root.
kvr_build() {
    local preset=$1
    shift
    (cd "$root_dir" && cmake --preset "$preset" && cmake --build --preset "$preset" -j "$(nproc)" "$@")
}
