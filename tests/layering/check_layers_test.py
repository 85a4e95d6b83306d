#!/usr/bin/env python3
"""The layering check on small trees: it passes includes that go down and fails those that go up."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).with_name("check_layers.py")

# (file, its one line, whether the check passes)
CASES = [
    ("src/ui/main_loop.cpp", '#include "app/app_context.h"', True),
    ("src/app/app_context.h", '#include "repository/repo_tree.h"', True),
    ("src/app/app_context.h", '#include "ui/gui_context.h"', False),
    ("src/http/download_jobs.cpp", '#include "app/app_context.h"', False),
    ("src/repository/mirror_scan.cpp", '#include "http/http_connection.h"', False),
    ("src/app/refresh_mirror.cpp", "#include <QWidget>", False),
    ("src/platform/toolkit/toolkit.cpp", "#include <QWidget>", True),
]


def main():
    failures = 0
    for file, line, passes in CASES:
        with tempfile.TemporaryDirectory() as root:
            path = pathlib.Path(root, file)
            path.parent.mkdir(parents=True)
            path.write_text(line + "\n", encoding="utf-8")
            result = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
            if (result.returncode == 0) != passes or (not passes and file not in result.stdout):
                print(f"{file}: {line}: expected {'pass' if passes else 'failure'}, got {result.returncode}: {result.stdout}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
