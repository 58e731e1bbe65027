#!/usr/bin/env bash
# Checks the Debian package without installing it: unpacks it into a
# temporary directory, starts the unpacked panel and demo headless from
# another directory and checks that they found and loaded all their data
# files, checks the programs' hardening, simulates the installation of its
# dependencies, and runs lintian, desktop-file-validate and appstreamcli on
# it. Nothing is installed or removed, apart
# from the checking tools themselves when they are missing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
kvr_require lintian desktop-file-utils appstream
build_dir="$root_dir/build"
[[ -f "$build_dir/CPackConfig.cmake" ]] ||
    { echo "$build_dir has no Debian package to make: configure it with -DKVR_DEBIAN_PACKAGE=ON" >&2; exit 1; }

(cd "$build_dir" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build_dir"/kvr-hmi_*_*.deb | head -n 1)
echo "Package: $(basename "$deb")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
dpkg-deb -x "$deb" "$tree"
mkdir "$work/elsewhere"

fail() {
    echo "$1" >&2
    [[ -n "${2:-}" ]] && cat "$2" >&2
    exit 1
}

app_id=example.quorvane.kvr_hmi
icons=()
for size in 16 22 24 32 48 64 128 256; do
    icons+=("usr/share/icons/hicolor/${size}x${size}/apps/kvr-hmi.png")
done
for f in usr/bin/kvr-hmi usr/bin/kvr-hmi-demo usr/lib/kvr-hmi/kvr-hmi usr/lib/kvr-hmi/kvr-hmi-demo \
         usr/share/applications/$app_id.desktop usr/share/applications/${app_id}_demo.desktop "${icons[@]}" \
         usr/share/metainfo/$app_id.metainfo.xml usr/share/lintian/overrides/kvr-hmi \
         usr/share/doc/kvr-hmi/copyright usr/lib/kvr-hmi/fonts/LICENSE-futur.txt; do
    [[ -f "$tree/$f" ]] || fail "missing from the package: /$f"
done

# Started through the launchers on the PATH, which find the program beside
# the data files wherever the tree lies.
expected="Répertoire de travail défini: $tree/usr/lib/kvr-hmi
Police Raleway chargée avec succès.
Police Futura chargée avec succès.
Image trouvée pour le fond
Image chargée et mise à l'échelle activée
Image trouvée pour le logo
Image chargée et mise à l'échelle activée"
for program in kvr-hmi kvr-hmi-demo; do
    out="$work/$program.out"
    err="$work/$program.err"
    (cd "$work/elsewhere" && QT_QPA_PLATFORM=offscreen timeout 4 "$tree/usr/bin/$program" >"$out" 2>"$err") || true
    [[ "$(head -n 7 "$out")" == "$expected" ]] || fail "The unpacked $program did not start as expected; it printed:" "$out"
done
grep -q "^kvr-hmi-demo: simulated KVR-30 drive on /dev/" "$work/kvr-hmi-demo.err" ||
    fail "The unpacked demo did not announce its simulated drive; its errors:" "$work/kvr-hmi-demo.err"
echo "Unpacked panel and demo start from another directory with all their data files: OK"

# Every protection hardening-check knows, on the installed programs. Two of
# its findings are judged here instead:
# - Control flow protection is marked on a program only when every object in
#   it is, the C library's start files too; Debian 12's are not marked, so it
#   is required only where they are.
# - Fortify Source fails a program whose only unchecked calls are the copies
#   and fills that lintian leaves out as false alarms: the compiler emits them
#   for sizes that no check could know.
hardening_options=(--nofortify)
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
if ! readelf -n "$("$compiler" -print-file-name=Scrt1.o)" | grep -q "x86 feature:.*IBT"; then
    hardening_options+=(--nocfprotection)
    echo "hardening-check: control flow protection not required (the C start files are not marked)"
fi
for program in kvr-hmi kvr-hmi-demo; do
    binary="$tree/usr/lib/kvr-hmi/$program"
    hardening-check "${hardening_options[@]}" "$binary" >"$work/hardening.txt" ||
        fail "hardening-check: protections missing from $program:" "$work/hardening.txt"
    hardening-check -v "$binary" >"$work/hardening.txt" || true
    fortify=$(grep "Fortify Source functions:" "$work/hardening.txt")
    if [[ "$fortify" != *": yes"* && "$fortify" != *": unknown"* ]]; then
        unchecked=$(sed -n 's/^[[:space:]]*unprotected: //p' "$work/hardening.txt" |
            grep -vxE "w?mem(cpy|move|set)" || true)
        [[ -z "$unchecked" ]] ||
            fail "hardening-check: $program calls unfortified functions:" <(echo "$unchecked")
    fi
done
echo "hardening-check: kvr-hmi and kvr-hmi-demo: OK"

# The dependencies as apt would resolve them for a real installation.
apt-get install -s -q "$deb" >"$work/apt.txt" 2>&1 ||
    fail "The package's dependencies cannot be installed here:" "$work/apt.txt"
grep -q "^Inst kvr-hmi " "$work/apt.txt" || fail "apt would not install the package:" "$work/apt.txt"
echo "Dependencies resolve (simulated installation): OK"

for desktop in "$tree"/usr/share/applications/*.desktop; do
    desktop-file-validate "$desktop"
done
echo "Menu entries: OK"

# Offline: the check says nothing of the web addresses.
appstreamcli validate --no-net "$tree/usr/share/metainfo/$app_id.metainfo.xml"
echo "AppStream metadata: OK"

# Errors fail the check; the warnings that remain are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "lintian: no errors"
