#!/usr/bin/env bash
# The Windows part of the test command: Qt for MinGW-w64 (built once per
# machine, then taken from the cache), the panel and its tests built for
# Windows and the tests run under Wine, the installer and the portable zip,
# the protections and resources of their program files, and the installed
# panel end to end against the simulated drive.
#
# The simulated drive is the Linux build's (build/, the default preset);
# scripts/test.sh has built it before. KVR_WINDOWS_SHOTS, when set, is a
# folder for the pictures of the panel under Wine.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-qt.sh"
kvr_require xvfb xdotool fonts-dejavu-core python3-fonttools
[[ -n "${KVR_WINDOWS_SHOTS:-}" ]] && kvr_require imagemagick
cd "$root_dir"

export KVR_QT_MINGW_PREFIX=$kvr_qt_mingw_prefix
kvr_build windows
ctest --preset windows

build_dir=$root_dir/build-windows
rm -f "$build_dir"/kvr-hmi-*-win64.exe "$build_dir"/kvr-hmi-*-win64.zip
(cd "$build_dir" && cpack)
installer=$(ls "$build_dir"/kvr-hmi-*-win64.exe)
zip=$(ls "$build_dir"/kvr-hmi-*-win64.zip)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
echo "Installer: $(basename "$installer"), $(stat -c %s "$installer") bytes"
echo "Portable zip: $(basename "$zip"), $(stat -c %s "$zip") bytes"

# What the zip holds is what the installer installs: every program file in
# it is protected, and the panel carries its icon and version information.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$zip")
portable=$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d)
mapfile -t program_files < <(find "$portable" -iname '*.dll' -o -iname '*.exe' -not -name kvr-hmi.exe)
/usr/bin/python3 scripts/windows/check-pe.py --program "$portable/kvr-hmi.exe" \
    --icon "$portable/app_icon_kvr30.ico" --version "$version" "${program_files[@]}" "$installer"

ecu_sim=$root_dir/build/tools/kvr-ecu-sim
[[ -x "$ecu_sim" ]] || kvr_build default --target kvr-ecu-sim
bash scripts/windows/test-installed.sh "$installer" "$zip" "$ecu_sim" ${KVR_WINDOWS_SHOTS:+"$KVR_WINDOWS_SHOTS"}
