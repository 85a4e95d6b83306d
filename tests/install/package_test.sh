#!/usr/bin/env bash
# `cpack -G DEB` makes a Debian package; its control fields are right, and the program it installs
# under /usr is checked as a desktop uses it (the package unpacked into a temporary root).
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source_dir="$2"
work="$(mktemp -d)"
# Readable by a person other than the one who unpacked it, as /usr is.
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
package="$(ls "$work/package"/ravelportgui_*.deb)"

field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = ravelportgui ] || fail "package name $(field Package)"
[ "$(field Version)" = 1.2 ] || fail "version $(field Version)"
[ "$(field Section)" = net ] || fail "section $(field Section)"
field Depends | grep -q 'libqt6widgets6' || fail "Depends does not name the Qt widgets: $(field Depends)"
contents="$(dpkg-deb --contents "$package")"
grep -q ' ./usr/bin/ravelportgui$' <<<"$contents" || fail "no /usr/bin/ravelportgui in the package"

dpkg-deb --extract "$package" "$work/root"
bash "$source_dir/tests/install/installed_program.sh" "$work/root/usr" "$source_dir"
