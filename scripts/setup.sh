#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the panel,
# then configures and builds it. Sourced by run.sh and test.sh.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
    cmake make g++ pkg-config dpkg-dev file
    qt6-base-dev qt6-serialport-dev libgl-dev
    fonts-dejavu-core
)
while read -r pkg; do
    [[ -n "$pkg" && "$pkg" != \#* ]] && packages+=("$pkg")
done < "$root_dir/scripts/build-deps-data.txt"
if [[ -n "${KVR_EXTRA_PACKAGES:-}" ]]; then
    read -r -a extra <<< "$KVR_EXTRA_PACKAGES"
    packages+=("${extra[@]}")
fi

missing=()
for pkg in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

kvr_build() {
    local preset=$1
    cmake -S "$root_dir" --preset "$preset"
    cmake --build --preset "$preset" -j "$(nproc)"
}
