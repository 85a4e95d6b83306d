#!/usr/bin/env bash
# The executable's own options, run without any display: what each prints, where, and its exit status.
# Usage: program_options_test.sh PROGRAM
set -u
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run ARGS...: runs the program without a display; sets status, and out/err to its two streams.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" >"$work/out" 2>"$work/err"
    status=$?
    out="$(cat "$work/out")"
    err="$(cat "$work/err")"
}

run --version
[ "$status" -eq 0 ] || fail "--version exits $status"
[ "$out" = "RavelportGUI 1.2 (03.04.08)" ] || fail "--version prints '$out'"
[ -z "$err" ] || fail "--version writes to stderr: $err"

run --help
[ "$status" -eq 0 ] || fail "--help exits $status"
for option in --sync --download-new --delete-obsolete --no-trash "--max-delete N" "--mirror DIR" "--server URL" \
    "--limit-rate RATE" "--connections N" --dry-run --version --help; do
    grep -qF -- "$option" "$work/out" || fail "--help does not name $option"
done
[ -z "$err" ] || fail "--help writes to stderr: $err"

for line in "--frob" "--sync=1" "--mirror /tmp" "surplus" "--sync --server" "--sync --limit-rate fast" "--sync --limit-rate 0" \
    "--sync --connections 0" "--sync --connections 17" "--sync --connections many"; do
    # shellcheck disable=SC2086
    run $line
    [ "$status" -eq 2 ] || fail "'$line' exits $status, not 2"
    [ -z "$out" ] || fail "'$line' writes to stdout: $out"
    head -n 1 "$work/err" | grep -q '^ravelportgui: ' || fail "'$line' does not say what is wrong: $err"
    grep -q '^Usage: ravelportgui' "$work/err" || fail "'$line' prints no usage: $err"
    [ "$(wc -l <"$work/err")" -le 4 ] || fail "'$line' prints more than a short usage: $err"
done

# A display that names no X server: said in one line naming it, and the status is 1, not a crash.
status=0
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:97 "$program" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "an unreachable display exits $status, not 1"
[ "$(cat "$work/err")" = "Cannot open the display :97; use --sync without a display" ] ||
    fail "an unreachable display says: $(cat "$work/err")"
run
[ "$status" -eq 1 ] || fail "no display at all exits $status, not 1"
grep -q "use --sync without a display" "$work/err" || fail "no display at all says: $err"

[ "$failures" -eq 0 ] && echo "all options behave"
exit $((failures > 0))
