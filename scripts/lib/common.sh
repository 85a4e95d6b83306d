# Shared by the scripts: install what is missing on a Debian machine, then configure and build.
# JOBS=N sets how many compilers and tests run at once (default: every core).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

JOBS="${JOBS:-$(nproc)}"
if ! [[ "$JOBS" =~ ^[1-9][0-9]*$ ]]; then
    echo "JOBS must be a number of jobs, 1 or more, not '$JOBS'" >&2
    exit 2
fi

# A line before each phase, on stderr, so that it shows whatever a script does with the build's output.
say() { echo "==> $*" >&2; }

PACKAGES=(cmake g++ make clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev libgl-dev libssl-dev zlib1g-dev openssl nginx python3 curl xvfb xauth x11-apps xdg-utils fonts-dejavu-core ttf-bitstream-vera x11-utils imagemagick
          desktop-file-utils appstream librsvg2-bin dpkg-dev file groff-base libxcb1-dev openbox xdotool)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    say "Installing the Debian packages that are missing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
    local dir="$1"; shift
    say "Configuring the build in $dir"
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    local first=""
    [ -f "$dir/src/ui/ravelportgui" ] || first=" (the first build takes a few minutes)"
    say "Building with $JOBS jobs$first"
    cmake --build "$dir" -j "$JOBS"
}

# Qt wants a private runtime directory; a console session or CI may have none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="/tmp/ravelport-runtime-$(id -u)"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
