#!/usr/bin/env python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""scripts/check-includes on a small tree with one broken rule a line: each is reported, by the
file it resolves to, and the allowed includes beside them are not."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-includes")

FILES = {
    "core/image/a.h": "",
    "core/pdf/b.h": "",
    "core/platform/p.h": "",
    "ui/main/w.h": "",
    "cli/c.h": "",
    "tests/support/t.h": "",
    # allowed
    "core/image/ok.cpp": '#include "core/pdf/b.h"\n#include "a.h"\n#include <QImage>\n#include <vector>\n',
    "core/platform/ok.cpp": '#include "core/platform/p.h"\n#include "p.h"\n#include <unistd.h>\n',
    "ui/main/ok.cpp": '#include "core/image/a.h"\n#include "w.h"\n#include <QWidget>\n#include "ok.moc"\n',
    "cli/ok.cpp": '#include "core/image/a.h"\n#include "c.h"\n',
    "tests/ok.cpp": '#include "ui/main/w.h"\n#include "cli/c.h"\n#include <unistd.h>\n',
    # broken, one rule each
    "core/platform/bad.cpp": '#include "core/pdf/b.h"\n#include <QString>\n',
    "core/image/bad.cpp": '#include "../../ui/main/w.h"\n#include "tests/support/t.h"\n#include <QWidget>\n'
                          '#include <unistd.h>\n#include "missing.h"\n',
    "ui/main/bad.cpp": '#include "cli/c.h"\n#include "../../tests/support/t.h"\n',
    "cli/bad.cpp": '#include "../ui/main/w.h"\n#include <QtWidgets/QLabel>\n',
}
EXPECTED = [
    "core/platform/bad.cpp:1:", "core/platform/bad.cpp:2:",
    "core/image/bad.cpp:1:", "core/image/bad.cpp:2:", "core/image/bad.cpp:3:", "core/image/bad.cpp:4:",
    "core/image/bad.cpp:5:",
    "ui/main/bad.cpp:1:", "ui/main/bad.cpp:2:",
    "cli/bad.cpp:1:", "cli/bad.cpp:2:",
]

with tempfile.TemporaryDirectory() as root:
    widgets = os.path.join(root, "qt", "QtWidgets")
    os.makedirs(widgets)
    for name in ("QWidget", "QLabel"):
        open(os.path.join(widgets, name), "w").close()
    for path, text in FILES.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)
    run = subprocess.run([sys.executable, CHECKER, "--root", root, widgets], capture_output=True, text=True)
    reported = [line.strip() for line in run.stdout.splitlines() if line.startswith("  ")]
    failures = [e for e in EXPECTED if not any(r.startswith(e) for r in reported)]
    failures += [r for r in reported if "/ok.cpp:" in r]
    if run.returncode != 1 or failures:
        print(run.stdout, run.stderr)
        print("wrongly judged:", failures)
        sys.exit(1)
    print(f"{len(EXPECTED)} broken includes reported, the allowed ones passed")
