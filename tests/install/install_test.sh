#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, then the installed program checked as a desktop uses it.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source_dir="$2"
prefix="$(mktemp -d)"
# Readable by a person other than the one who installed it, as /usr is.
chmod 755 "$prefix"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
bash "$source_dir/tests/install/installed_program.sh" "$prefix" "$source_dir"
