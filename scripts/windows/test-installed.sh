#!/usr/bin/env bash
# The Windows installer end to end under Wine, as an operator would use it:
# a silent install into a fresh Wine prefix, the installed panel in Wine's
# virtual desktop (on a display of its own, Xvfb) with the simulated drive on
# a pseudo-terminal that Wine maps to COM1, driven from the keyboard: COM1 is
# chosen in the port list, the drive receives "$DM" and its reply identifies
# the model, Start and Stop reach the drive; then the panel is closed and
# the package uninstalled silently. Then the portable zip, unpacked into a
# folder of the user's, starts and finds its data files there. Every wait
# has a generous bound, and Wine, the display and the drive are ended
# however the run ends.
#
#   test-installed.sh INSTALLER ZIP ECU_SIM [SHOTS_DIR]
#
# SHOTS_DIR, when given, receives the panel's pictures: not connected,
# identified, running.
set -euo pipefail

installer=$(realpath "$1")
zip=$(realpath "$2")
ecu_sim=$(realpath "$3")
shots=${4:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root_dir=$(cd "$here/../.." && pwd)

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset WINEPATH
xvfb_pid='' sim_pid='' panel_pid=''
cleanup() {
    local status=$?
    wineserver -k 2>/dev/null || true
    for pid in "$panel_pid" "$sim_pid" "$xvfb_pid"; do
        [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
    done
    if ((status != 0)); then
        for log in panel.log sim.log; do
            [[ -f "$work/$log" ]] && { echo "--- $log" >&2; cat "$work/$log" >&2; }
        done
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "Windows end to end: $*" >&2
    exit 1
}

# Waits up to SECONDS for the fixed text TEXT to appear in FILE.
wait_for() {
    local file=$1 text=$2 seconds=$3
    for ((i = 0; i < seconds * 4; i++)); do
        grep -qF -- "$text" "$file" 2>/dev/null && return 0
        sleep 0.25
    done
    fail "no \"$text\" in $(basename "$file") within $seconds s"
}

shot() {
    [[ -z "$shots" ]] && return 0
    mkdir -p "$shots"
    # The monitor repaints on the next poll tick: a moment for it.
    sleep 1
    import -window root "$shots/$1.png"
    echo "Picture: $shots/$1.png"
}

# A display of our own, whatever number is free.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for ((i = 0; i < 120; i++)); do
    [[ -s "$work/display" ]] && break
    sleep 0.25
done
[[ -s "$work/display" ]] || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")

wineboot -i >"$work/wineboot.log" 2>&1
wineserver -w

# Wine has no Consolas, which the panel's global style asks for: a stand-in
# under that name, as an operator's Windows has it.
fonts=$WINEPREFIX/drive_c/windows/Fonts
/usr/bin/python3 "$root_dir/tools/rename-font-family.py" --family Consolas \
    /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$fonts/consola.ttf"
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v 'Consolas (TrueType)' /d consola.ttf /f \
    >/dev/null
# Every window of the prefix in one virtual desktop, where a maximised
# window has a screen to fill and no window manager is needed.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d kvr /f >/dev/null
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v kvr /d 1280x800 /f >/dev/null

# The drive on a pseudo-terminal, mapped to COM1; Wine reads its ports when
# its server starts.
"$ecu_sim" --model KVR-75 >"$work/sim.log" 2>&1 &
sim_pid=$!
for ((i = 0; i < 40; i++)); do
    [[ -s "$work/sim.log" ]] && break
    sleep 0.25
done
pty=$(head -n1 "$work/sim.log")
[[ "$pty" == /dev/* ]] || fail "the simulated drive gave no port"
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$pty" /f >/dev/null
wineserver -k
wineserver -w

# The silent install, and what it leaves: the program, the Start-menu entry,
# the entry in the list of installed programs.
wine "$installer" /S
wineserver -w
program_dir="$WINEPREFIX/drive_c/Program Files/KVR HMI"
menu_dir="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KVR HMI"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KVR HMI'
[[ -f "$program_dir/kvr-hmi.exe" ]] || fail "the installer put no kvr-hmi.exe in C:\\Program Files\\KVR HMI"
[[ -f "$menu_dir/KVR HMI.lnk" ]] || fail "no Start-menu entry"
wine reg query "$uninstall_key" >"$work/uninstall-key.txt" 2>&1 || fail "no entry in the list of installed programs"
grep -q 'DisplayName.*KVR HMI' "$work/uninstall-key.txt" || fail "the installed programs' entry has no name"
grep -q 'DisplayVersion' "$work/uninstall-key.txt" || fail "the installed programs' entry has no version"
python3_pe=(/usr/bin/python3 "$here/check-pe.py")
"${python3_pe[@]}" "$program_dir/Uninstall.exe"
echo "Installed silently: program, Start-menu entry, installed programs' entry, uninstaller"

# The panel, started from another folder, its diagnostics on standard output
# (with Windows line ends).
(cd "$work" && exec wine 'C:\Program Files\KVR HMI\kvr-hmi.exe' >"$work/panel.log" 2>"$work/panel.err") &
panel_pid=$!
wait_for "$work/panel.log" "Image trouvée pour le logo" 120
wait_for "$work/panel.log" "Répertoire de travail défini: C:/Program Files/KVR HMI" 5
desktop=''
for ((i = 0; i < 120; i++)); do
    desktop=$(xdotool search --name '^kvr - Wine desktop$' 2>/dev/null | head -n1 || true)
    [[ -n "$desktop" ]] && break
    sleep 0.25
done
[[ -n "$desktop" ]] || fail "no Wine desktop window"
# Wine shows the panel's window as a window of its own inside the desktop;
# it takes the keyboard once it is shown and painted.
window=''
for ((i = 0; i < 240; i++)); do
    window=$(xdotool search --onlyvisible --name '^KVR HMI$' 2>/dev/null | head -n1 || true)
    [[ -n "$window" ]] && break
    sleep 0.25
done
[[ -n "$window" ]] || fail "the panel's window was not shown"
sleep 2
shot not-connected
key() {
    xdotool key --window "$desktop" "$@"
    sleep 0.5
}

# The port box has the focus at start; its first entry after the
# placeholder is COM1: choosing it connects, and 500 ms later asks the drive
# for its model.
xdotool windowfocus --sync "$desktop"
key Down
wait_for "$work/sim.log" '<- $DM' 30
wait_for "$work/panel.log" "Ecu détecté: KVR-75" 30
shot identified

# From the port box: the direction toggle, the speed mode, the speed; then
# Start. Start hands the focus to Stop.
key Tab Tab Tab
key ctrl+a
xdotool type --window "$desktop" --delay 150 120
key Tab
key space
wait_for "$work/sim.log" '<- $O1' 30
grep -qxF -- '<- $L1' "$work/sim.log" || fail "the start sequence had no \$L1"
grep -qxF -- '<- $C120' "$work/sim.log" || fail "the start sequence had no \$C120"
shot running
key space
wait_for "$work/sim.log" '<- $O0' 30
echo "Under Wine: COM1 listed and connected, \"\$DM\" answered with KVR-75, Start (\$L1 \$C120 \$O1) and Stop (\$O0) reached the drive"

# Closing the window ends the panel with status 0.
# A window still being shown may miss the request: it is asked again.
close_panel() {
    for ((i = 0; i < 240; i++)); do
        kill -0 "$panel_pid" 2>/dev/null || break
        ((i % 8 == 0)) && { wine taskkill /IM kvr-hmi.exe >/dev/null 2>&1 || true; }
        sleep 0.25
    done
    kill -0 "$panel_pid" 2>/dev/null && fail "the panel did not end when its window was closed"
    wait "$panel_pid" || fail "the panel ended with status $?"
    panel_pid=''
}
close_panel

# The silent uninstall: the uninstaller copies itself away and returns at
# once, so its work is waited for.
wine 'C:\Program Files\KVR HMI\Uninstall.exe' /S
for ((i = 0; i < 240; i++)); do
    [[ -e "$program_dir" || -e "$menu_dir" ]] || break
    sleep 0.25
done
[[ -e "$program_dir" ]] && fail "the uninstaller left C:\\Program Files\\KVR HMI"
[[ -e "$menu_dir" ]] && fail "the uninstaller left the Start-menu entry"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstaller left the installed programs' entry"
echo "Uninstalled silently: nothing left"

# The portable zip runs from whatever folder it is unpacked in.
portable_parent="$WINEPREFIX/drive_c/users/$(whoami)/Desktop/portable"
mkdir -p "$portable_parent"
(cd "$portable_parent" && cmake -E tar xf "$zip")
portable=$(find "$portable_parent" -mindepth 1 -maxdepth 1 -type d)
portable_windows=$(winepath -w "$portable/kvr-hmi.exe")
(cd "$work" && exec wine "$portable_windows" >"$work/panel.log" 2>"$work/panel.err") &
panel_pid=$!
wait_for "$work/panel.log" "Image trouvée pour le logo" 120
portable_dir=$(winepath -w "$portable" | tr '\\' /)
wait_for "$work/panel.log" "Répertoire de travail défini: $portable_dir" 5
for line in "Police Raleway chargée avec succès." "Police Futura chargée avec succès." \
    "Image chargée et mise à l'échelle activée"; do
    tr -d '\r' <"$work/panel.log" | grep -qxF -- "$line" || fail "the portable panel did not print \"$line\""
done
close_panel
echo "Portable zip: runs from $portable_dir with all its data files"
