#!/usr/bin/env python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""scripts/add-spdx on a small tree: each kind of source file gets the line in its own comment
syntax and in the place its language allows (after #! and a Python coding line), data and files
outside the searched folders stay as they were, a second run changes nothing, and --check fails
before and passes after."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "add-spdx")
LINE = "SPDX-License-Identifier: AGPL-3.0-or-later"

FILES = {
    "main.cpp": "int main() {}\n",
    "core/a.h": "#pragma once\n",
    "ui/b.cpp": f"// {LINE}\n// already there\n",
    "bench/run": "#!/usr/bin/env bash\necho hi\n",
    "bench/peer.mjs": "#!/usr/bin/env node\nconsole.log(1)\n",
    "tools/coded.py": "#!/usr/bin/python3\n# -*- coding: utf-8 -*-\n\"\"\"Doc.\"\"\"\n",
    "tests/crlf.cpp": "int x;\r\n",
    "tests/no_newline.sh": "#!/bin/sh",
    # left alone: data, an unknown kind, a folder outside the list
    "fuzz/corpus/presets/numbers": "{\"a\": 1}\n",
    "tests/notes.md": "# Notes\n",
    "docs/x.cpp": "int y;\n",
}
EXPECTED = {
    "main.cpp": f"// {LINE}\nint main() {{}}\n",
    "core/a.h": f"// {LINE}\n#pragma once\n",
    "ui/b.cpp": f"// {LINE}\n// already there\n",
    "bench/run": f"#!/usr/bin/env bash\n# {LINE}\necho hi\n",
    "bench/peer.mjs": f"#!/usr/bin/env node\n// {LINE}\nconsole.log(1)\n",
    "tools/coded.py": f"#!/usr/bin/python3\n# -*- coding: utf-8 -*-\n# {LINE}\n\"\"\"Doc.\"\"\"\n",
    "tests/crlf.cpp": f"// {LINE}\r\nint x;\r\n",
    "tests/no_newline.sh": f"#!/bin/sh\n# {LINE}\n",
    "fuzz/corpus/presets/numbers": FILES["fuzz/corpus/presets/numbers"],
    "tests/notes.md": FILES["tests/notes.md"],
    "docs/x.cpp": FILES["docs/x.cpp"],
}


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)


def read_all(root):
    out = {}
    for rel in FILES:
        with open(os.path.join(root, rel), encoding="utf-8", newline="") as f:
            out[rel] = f.read()
    return out


failures = []
with tempfile.TemporaryDirectory() as root:
    for rel, text in FILES.items():
        os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
        with open(os.path.join(root, rel), "w", encoding="utf-8", newline="") as f:
            f.write(text)

    before = run("--check", root)
    if before.returncode != 1:
        failures.append(f"--check before: exit {before.returncode}")
    listed = {line.split(":")[0] for line in before.stderr.splitlines()}
    wanted = {rel for rel in FILES if EXPECTED[rel] != FILES[rel]}
    if listed != wanted:
        failures.append(f"--check listed {sorted(listed)}, not {sorted(wanted)}")
    if read_all(root) != FILES:
        failures.append("--check changed files")

    for attempt in ("first", "second"):
        result = run(root)
        if result.returncode != 0:
            failures.append(f"{attempt} run: exit {result.returncode}: {result.stderr}")
        for rel, text in read_all(root).items():
            if text != EXPECTED[rel]:
                failures.append(f"{attempt} run: {rel} is {text!r}, not {EXPECTED[rel]!r}")

    after = run("--check", root)
    if after.returncode != 0:
        failures.append(f"--check after: exit {after.returncode}: {after.stderr}")

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
