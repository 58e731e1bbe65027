#!/usr/bin/env bash
# Builds Qt for 64-bit Windows with Debian's MinGW-w64, from the source of the
# very qt6-base whose host tools (moc, rcc, uic) this machine has, with only
# what the panel and its tests use. The result is kept in the user's cache,
# outside any clone, under a name made of Qt's version and a digest of the
# build's settings: built once per machine, reused by every later build.
#
# Sourced (by scripts/windows/test.sh), it sets kvr_qt_mingw_prefix and
# kvr_mingw_toolchain; run, it prints the prefix. KVR_QT_MINGW_JOBS sets the
# build's parallelism (nproc by default).
set -euo pipefail

kvr_win_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$kvr_win_dir/../setup.sh"

# Qt's build, and the panel's: its data files are drawn by a Windows program
# of its own, run under Wine, and its installer is made by NSIS.
kvr_require g++-mingw-w64-x86-64-posix mingw-w64-tools qt6-base-dev qt6-base-dev-tools dpkg-dev \
    ninja-build perl wine wine64 nsis

kvr_mingw_toolchain=$kvr_win_dir/mingw-w64.cmake

# What the panel needs of Qt and nothing more. The third-party libraries are
# Qt's bundled ones (the target has no others); Debian's source lacks the
# Wintab headers, hence no tablet events; without Direct2D, DirectWrite 3
# must go too or the Windows platform plugin does not link, and without
# OpenGL so must its run-time choice of implementation, or it does not build.
kvr_qt_features=(
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_system_jpeg=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF
    -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_testlib=ON -DFEATURE_widgets=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
)

kvr_qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
kvr_qt_upstream=${kvr_qt_version%%+*}
kvr_qt_upstream=${kvr_qt_upstream#*:}
kvr_qt_key=$({
    printf '%s\n' "$kvr_qt_version" "${kvr_qt_features[@]}"
    dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
} | sha256sum | cut -c1-12)
kvr_qt_cache=${XDG_CACHE_HOME:-$HOME/.cache}/kvr-hmi
kvr_qt_mingw_prefix=$kvr_qt_cache/qt-$kvr_qt_upstream-mingw-$kvr_qt_key

# deb-src entries made from the machine's own deb entries for its release,
# so that apt fetches the same qt6-base source as the host tools were built
# from: one-line entries (kvr_deb_src_lines), deb822 ones (kvr_deb_src_stanzas).
kvr_release=$(. /etc/os-release && echo "$VERSION_CODENAME")
kvr_deb_src_lines() {
    local codename=$kvr_release file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$file" ]] || continue
        awk -v release="$codename" '
            $1 == "deb" {
                i = 2
                if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                suite = $(i + 1)
                if (suite == release || index(suite, release "-") == 1) { $1 = "deb-src"; print }
            }' "$file"
    done
}
kvr_deb_src_stanzas() {
    local codename=$kvr_release file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$file" ]] || continue
        # One stanza per paragraph; keep those that serve deb for this release.
        awk -v release="$codename" '
            function flush() {
                if (types ~ /(^|[ \t])deb([ \t]|$)/ && suites_ok && enabled) {
                    print "Types: deb-src"
                    printf "%s", body
                    print ""
                }
                types = ""; body = ""; suites_ok = 0; enabled = 1
            }
            BEGIN { enabled = 1 }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            {
                key = tolower($1)
                if (key == "types:") { types = $0; sub(/^[^:]*:/, "", types); next }
                if (key == "enabled:" && tolower($2) == "no") enabled = 0
                if (key == "suites:") {
                    for (i = 2; i <= NF; i++)
                        if ($i == release || index($i, release "-") == 1) suites_ok = 1
                }
                body = body $0 "\n"
            }
            END { flush() }' "$file"
    done
}

# In a subshell of its own: its clean-up must not replace the caller's.
kvr_build_qt_mingw() (
    local work
    work=$(mktemp -d)
    # shellcheck disable=SC2064
    trap "rm -rf '$work'" EXIT

    # A private apt state: the machine's configuration stays as it was.
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources.list.d"
    kvr_deb_src_lines >"$work/apt/sources.list.d/src.list"
    kvr_deb_src_stanzas >"$work/apt/sources.list.d/src.sources"
    if ! grep -qs . "$work/apt/sources.list.d/src.list" "$work/apt/sources.list.d/src.sources"; then
        echo "No deb entry for this release in the apt sources: cannot fetch the qt6-base source" >&2
        return 1
    fi
    local apt_opts=(
        -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
        -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
        -o "Debug::NoLocking=1" -q
    )
    apt-get "${apt_opts[@]}" update
    (cd "$work" && apt-get "${apt_opts[@]}" source --only-source "qt6-base=$kvr_qt_version")
    local source_dir
    source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)

    rm -rf "$kvr_qt_mingw_prefix"
    cmake -S "$source_dir" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$kvr_mingw_toolchain" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR="$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep -m1 '/Qt6HostInfo/')")")" \
        -DCMAKE_INSTALL_PREFIX="$kvr_qt_mingw_prefix" "${kvr_qt_features[@]}"
    cmake --build "$work/build" -j "${KVR_QT_MINGW_JOBS:-$(nproc)}"
    cmake --install "$work/build"
    # Qt's licences and Debian's account of them, which the packages ship.
    mkdir -p "$kvr_qt_mingw_prefix/licences"
    cp "$source_dir/debian/copyright" "$kvr_qt_mingw_prefix/licences/copyright"
    cp -r "$source_dir/LICENSES" "$kvr_qt_mingw_prefix/licences/"
    # The toolchain file rides along, so that any build can use this Qt alone.
    cp "$kvr_mingw_toolchain" "$kvr_qt_mingw_prefix/mingw-w64.cmake"
    touch "$kvr_qt_mingw_prefix/kvr-complete"
)

# An interrupted build leaves no mark, and is built again.
if [[ ! -f "$kvr_qt_mingw_prefix/kvr-complete" ]]; then
    mkdir -p "$kvr_qt_cache"
    echo "Building Qt $kvr_qt_version for MinGW-w64 into $kvr_qt_mingw_prefix (once per machine)"
    kvr_build_qt_mingw
fi

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    echo "$kvr_qt_mingw_prefix"
fi
