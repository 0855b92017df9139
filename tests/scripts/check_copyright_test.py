#!/usr/bin/python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""scripts/check-copyright on small package roots holding the build tree's vantorel-cli and core
library: a complete copyright file passes; one that leaves out a library the binaries use, gives
a licence no text, or is not in the machine-readable format fails, naming what is wrong.

    check_copyright_test.py BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-copyright")
BUILD = sys.argv[1]

NAMES = ("Qt 6, libjpeg-turbo, libdeflate, Little CMS, CUPS, FreeType, HarfBuzz, OpenJPEG, "
         "jbig2dec, Gumbo, MuJS, zlib, MuPDF, nlohmann-json")
COMPLETE = f"""Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Vantorel
Comment: {NAMES}

Files: *
Copyright: 2026 Vantorel developers
License: AGPL-3+

License: AGPL-3+
 The licence's text.
"""
CASES = [
    ("complete", COMPLETE, 0, "components named"),
    ("a library left out", COMPLETE.replace("Little CMS, ", ""), 1, "Little CMS"),
    ("a licence without its text", COMPLETE.replace("License: AGPL-3+\n The licence's text.\n", ""),
     1, "has no text"),
    ("a field the format does not know", COMPLETE.replace("Files: *\n", "Filez: *\n"), 1,
     "Filez is not a field"),
    ("not the format", COMPLETE.replace("Format: ", "Format "), 1, "machine-readable"),
]

failures = []
with tempfile.TemporaryDirectory() as root:
    os.makedirs(os.path.join(root, "usr/bin"))
    os.makedirs(os.path.join(root, "usr/lib/vantorel"))
    os.makedirs(os.path.join(root, "usr/share/doc/vantorel"))
    shutil.copy(os.path.join(BUILD, "vantorel-cli"), os.path.join(root, "usr/bin"))
    shutil.copy(os.path.join(BUILD, "libvantorel-core.so"), os.path.join(root, "usr/lib/vantorel"))
    for name, text, status, said in CASES:
        with open(os.path.join(root, "usr/share/doc/vantorel/copyright"), "w") as f:
            f.write(text)
        result = subprocess.run(["/usr/bin/python3", CHECKER, root], capture_output=True, text=True)
        output = result.stdout + result.stderr
        if result.returncode != status or said not in output:
            failures.append(f"{name}: exit {result.returncode}, said: {output}")

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
