#!/usr/bin/env python3
"""Checks that every generated C and C++ file of a build is laid out as the source is: clang-format
with the repository's .clang-format changes nothing in it (an .inc laid out as the class body it
is included in). Names each file that differs. Run by ctest with the source root and the build's
generated tree:

    generated_layout_check.py SOURCE_ROOT GEN_DIR
"""

import os
import sys

sys.path.insert(0, os.path.join(sys.argv[1], "codegen"))
import layout  # noqa: E402


def main():
    gen = sys.argv[2]
    texts = {}
    for folder, _, names in os.walk(gen):
        for name in names:
            if name.endswith(layout.LAID_OUT):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    texts[os.path.relpath(path, gen)] = f.read()
    if not texts:
        sys.exit("%s holds no generated C or C++ file" % gen)
    laid_out = layout.laid_out(texts)
    differ = sorted(path for path in texts if laid_out[path] != texts[path])
    for path in differ:
        print("%s: clang-format would lay it out otherwise" % path)
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
