#!/usr/bin/env python3
"""The dynamic symbols a shared library defines are exactly the global names of its version script.

    exported_symbols.py LIBRARY VERSION_SCRIPT

Exits 0 when they match, else 1 after listing the names exported without being listed and the
names listed without being exported.
"""
import re
import subprocess
import sys


def listed(script_path):
    with open(script_path, encoding="utf-8") as f:
        text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    found = re.search(r"global:(.*?)local:", text, flags=re.S)
    if not found:
        sys.exit("%s: no global section" % script_path)
    return {name.strip() for name in found.group(1).split(";") if name.strip()}


def exported(library_path):
    out = subprocess.run(["nm", "-D", "--defined-only", library_path], check=True,
                         capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1].isupper():  # upper-case type: a global symbol
            names.add(parts[2].split("@")[0])
    return names


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    want = listed(sys.argv[2])
    have = exported(sys.argv[1])
    extra = sorted(have - want)
    missing = sorted(want - have)
    for name in extra:
        print("exported but not listed: %s" % name)
    for name in missing:
        print("listed but not exported: %s" % name)
    print("%d names listed, %d exported" % (len(want), len(have)))
    sys.exit(1 if extra or missing else 0)


if __name__ == "__main__":
    main()
