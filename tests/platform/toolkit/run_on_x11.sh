#!/usr/bin/env bash
# Runs the toolkit tests that need a real X display on a private Xvfb, with openbox as its window
# manager when it is installed (Debian openbox), then stops them.
# Usage: run_on_x11.sh TOOLKIT_TESTS_BINARY
set -euo pipefail
binary="$1"
work="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }
command -v xprop >/dev/null || { echo "xprop is not installed" >&2; exit 1; }
# Xvfb writes the number of the display it chose once it takes clients.
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    grep -q '[0-9]' "$work/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
grep -q '[0-9]' "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
# A window manager frames the windows, as on a desktop; the tests that need one skip without it.
if command -v openbox >/dev/null; then
    HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
fi
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
"$binary" --gtest_filter='ToolkitOnX11.*'
