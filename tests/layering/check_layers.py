#!/usr/bin/env python3
"""Fails when a file of the program includes a layer above its own, or a host header only the platform may.

Layers, lowest first: platform; repository and prefs; http; app; ui. A file may include its own
layer and those below it. Only src/platform includes Qt, socket, TLS, zlib or xcb headers.

Usage: check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

RANK = {"platform": 0, "repository": 1, "prefs": 1, "http": 2, "app": 3, "ui": 4}

HOST_ONLY = re.compile(r"#\s*include\s*<(Q[A-Za-z]|sys/socket\.h|netinet/|arpa/|netdb\.h|openssl/|zlib\.h|xcb/)")
PROGRAM_INCLUDE = re.compile(r'#\s*include\s*"([a-z_]+)/([^"]+)"')


def main(source_dir):
    root = pathlib.Path(source_dir)
    problems = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(root).as_posix()
        layer = relative.split("/")[1]
        if layer not in RANK:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            if layer != "platform" and HOST_ONLY.search(line):
                problems.append(f"{relative}:{number}: only src/platform includes host headers: {line.strip()}")
            match = PROGRAM_INCLUDE.search(line)
            if not match or match.group(1) not in RANK:
                continue
            included = f"{match.group(1)}/{match.group(2)}"
            if RANK[match.group(1)] <= RANK[layer]:
                continue
            problems.append(f"{relative}:{number}: {layer}/ includes {included}, a layer above it")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
