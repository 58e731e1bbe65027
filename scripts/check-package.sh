#!/usr/bin/env bash
# Builds the Debian package, installs it, starts the installed panel headless
# from another directory, checks that it found and loaded all its data files,
# and removes the package again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
build_dir="$root_dir/build"

(cd "$build_dir" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build_dir"/kvr-hmi_*_*.deb | head -n 1)
echo "Package: $(basename "$deb")"

apt_get install -y -q "$deb" >/dev/null
trap 'apt_get remove -y -q kvr-hmi >/dev/null' EXIT

work=$(mktemp -d)
out="$work/console.txt"
(cd "$work" && QT_QPA_PLATFORM=offscreen timeout 4 kvr-hmi >"$out" 2>/dev/null) || true

expected="Répertoire de travail défini: /usr/lib/kvr-hmi
Police Raleway chargée avec succès.
Police Futura chargée avec succès.
Image trouvée pour le fond
Image chargée et mise à l'échelle activée
Image trouvée pour le logo
Image chargée et mise à l'échelle activée"
if [[ "$(head -n 7 "$out")" != "$expected" ]]; then
    echo "The installed panel did not start as expected; it printed:" >&2
    cat "$out" >&2
    exit 1
fi
for f in /usr/share/applications/kvr-hmi.desktop /usr/share/icons/hicolor/256x256/apps/kvr-hmi.png \
         /usr/lib/kvr-hmi/fonts/LICENSE-futur.txt; do
    [[ -f "$f" ]] || { echo "missing after install: $f" >&2; exit 1; }
done
rm -rf "$work"
echo "Installed package starts from another directory with all its data files: OK"
