#!/usr/bin/env bash
# Checks an installed RavelportGUI below PREFIX as a desktop would use it: the desktop entry is
# valid and names the installed program, the icons and the manual page are in place, and the
# program started by the entry's Exec line under Xvfb opens its window and refreshes its mirror
# from the demo repository served on a free loopback port.
# Usage: installed_program.sh PREFIX SOURCE_DIR
set -euo pipefail
prefix="$(realpath "$1")"
source_dir="$2"

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# wait_for DESCRIPTION COMMAND...: polls until the command succeeds, giving up after a minute.
wait_for() {
    local what="$1"; shift
    for _ in $(seq 600); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "gave up waiting: $what"
}

# ---- What the installation holds ------------------------------------------------------------
entry="$prefix/share/applications/ravelportgui.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
grep -qx 'Categories=Network;FileTransfer;' "$entry" || fail "the entry's categories are not Network;FileTransfer;"
# Software centres list the program from its AppStream metainfo, which launches the entry above.
metainfo="$prefix/share/metainfo/net.ravelport.ravelportgui.metainfo.xml"
[ -f "$metainfo" ] || fail "no AppStream metainfo at $metainfo"
verdict="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "appstreamcli refuses $metainfo: $verdict"
grep -q "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $(basename "$entry")"
icon_name="$(sed -n 's/^Icon=//p' "$entry")"
svg="$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg"
png="$prefix/share/icons/hicolor/48x48/apps/$icon_name.png"
[ -f "$svg" ] || fail "no scalable icon $svg"
[ -f "$png" ] || fail "no 48 px icon $png"
file "$png" | grep -q 'PNG image data, 48 x 48' || fail "$png is no 48 x 48 PNG: $(file "$png")"
man_page="$prefix/share/man/man1/ravelportgui.1.gz"
[ -f "$man_page" ] || fail "no manual page at $man_page"
warnings="$(zcat "$man_page" | groff -man -Tutf8 -ww -z 2>&1)"
[ -z "$warnings" ] || fail "the manual page has faults: $warnings"

# The sample units name the installed program and its manual page; systemd checks them where it is.
examples="$prefix/share/doc/ravelportgui/examples"
for unit in ravelportgui-sync.service ravelportgui-sync.timer; do
    [ -f "$examples/$unit" ] || fail "no sample unit $examples/$unit"
done
if command -v systemd-analyze >/dev/null; then
    mkdir -p "$work/units"
    sed "s|^ExecStart=ravelportgui |ExecStart=$prefix/bin/ravelportgui |" "$examples/ravelportgui-sync.service" \
        >"$work/units/ravelportgui-sync.service"
    cp "$examples/ravelportgui-sync.timer" "$work/units/"
    verdict="$(MANPATH="$prefix/share/man" systemd-analyze verify "$work/units/ravelportgui-sync.service" \
        "$work/units/ravelportgui-sync.timer" 2>&1)" || fail "systemd-analyze refuses the sample units: $verdict"
else
    echo "systemd-analyze is not installed: the sample units are not verified"
fi

# The desktop runs the entry's Exec line with the installation's bin directory on its PATH.
read -r -a exec_line <<<"$(sed -n 's/^Exec=//p' "$entry")"
export PATH="$prefix/bin:$PATH"
program="$(command -v "${exec_line[0]}")" || fail "the entry's program ${exec_line[0]} is not installed"
[ "$program" = "$prefix/bin/ravelportgui" ] || fail "the entry runs $program, not the installed program"
try_exec="$(sed -n 's/^TryExec=//p' "$entry")"
[ -z "$try_exec" ] || command -v "$try_exec" >/dev/null || fail "TryExec $try_exec is not installed"

# ---- The demo repository on a free loopback port ---------------------------------------------
python3 "$source_dir/demo/make_repository.py" "$work/repository" >/dev/null
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/repository" >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
wait_for "the demo server's port" grep -q ' port [0-9]' "$work/server.out"
port="$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.out" | head -n 1)"

# ---- The person's settings: a fresh mirror and the demo server -------------------------------
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ravelportgui" "$work/mirror"
mkdir -m 700 "$XDG_RUNTIME_DIR"
prefs="$(printf '; RavelportGUI\n; Preferences file\n\nRAVELPORTPATH=%s/\nRAVELPORTSERVER=127.0.0.1:%s\n' "$work/mirror" "$port")"
printf '%s\n' "$prefs" >"$XDG_CONFIG_HOME/ravelportgui/ravelportgui.prefs"
# An installed program keeps its preferences in the person's configuration directory. Run as root,
# the test starts it as nobody, who may not write the installation, as a person may not write /usr/bin.
as_person=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    as_person=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    chmod 755 "$work"
    chown -R nobody:nogroup "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/mirror"
    [ -z "$("${as_person[@]}" find "$prefix/bin" -maxdepth 0 -writable)" ] || fail "nobody may write $prefix/bin"
fi

# ---- Started as the desktop starts it, on an X server of its own -----------------------------
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# A desktop session lists the installation's data directory, where the icon theme lies.
export XDG_DATA_DIRS="$prefix/share:/usr/local/share:/usr/share"
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for "Xvfb's display number" grep -q '[0-9]' "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"

# A desktop starts its programs in the home directory.
(cd "$HOME" && exec "${as_person[@]}" "${exec_line[@]}") >"$work/console.txt" 2>&1 &
program_pid=$!
pids+=($program_pid)

window_is_up() { xwininfo -root -tree | grep -q '"RavelportGUI"'; }
index_requested() { grep -q '"GET /share/FULLINDEX.readme HTTP/1.1" 200' "$work/server.log"; }
index_arrived() { cmp -s "$work/repository/share/FULLINDEX.readme" "$work/mirror/FULLINDEX.readme"; }
wait_for "the main window" window_is_up
wait_for "the index request at the server" index_requested
wait_for "the index in the mirror" index_arrived
kill -0 "$program_pid" 2>/dev/null || fail "the program ended: $(cat "$work/console.txt")"
window="$(xwininfo -root -tree | grep '"RavelportGUI"' | head -n 1 | awk '{print $1}')"
xprop -id "$window" WM_CLASS | grep -q '"ravelportgui"' || fail "the window's class is not the entry's StartupWMClass"
xprop -id "$window" _NET_WM_ICON | grep -q 'not found' && fail "the window shows no icon"
echo "the installed program opened its window and refreshed its mirror from 127.0.0.1:$port"
