#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, then the installed program checked as a desktop uses it.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source_dir="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
bash "$source_dir/tests/install/installed_program.sh" "$prefix" "$source_dir"
