"""Lays out the generated C and C++ files as the source is laid out: clang-format with the
repository's .clang-format, run over every generated .h, .cpp and .inc when the files are written.

The templates and facades.py write plain text, one statement or declaration a line, and leave
the breaking of long lines, the indentation of lambdas and the reflow of long comments to
clang-format. An .inc is a fragment of a class body (the hand-written class includes it there):
it is laid out inside a class and cut out again, its leading comment as it stands. What must keep
its exact spelling (a macro that another header may define too) stands between
`// clang-format off` and `// clang-format on` in its template.
"""

import concurrent.futures
import os
import shutil
import subprocess

STYLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, ".clang-format")
LAID_OUT = (".h", ".cpp", ".inc")
# The class an .inc is laid out in, its head and its end.
FRAGMENT_HEAD = ["class Fragment {", " public:"]
FRAGMENT_END = "};"


class LayoutError(Exception):
    pass


def clang_format():
    """The clang-format program (the one the build found, ZELK_CLANG_FORMAT, else the PATH's), or
    a LayoutError that says how to get one."""
    found = os.environ.get("ZELK_CLANG_FORMAT") or shutil.which("clang-format")
    if found is None:
        raise LayoutError("clang-format lays out the generated files and is not on the PATH: "
                          "install clang-format (scripts/setup does)")
    return found


def formatted(program, text, name):
    """`text` as clang-format lays out a file called `name`."""
    done = subprocess.run([program, "--style=file:" + STYLE, "--assume-filename=" + name],
                          input=text, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise LayoutError("clang-format failed on %s: %s" % (name, done.stderr.strip()))
    return done.stdout


def fragment_formatted(program, text, name):
    """An .inc laid out as the body of a class: its leading comment lines as they stand, the rest
    inside FRAGMENT_HEAD and FRAGMENT_END, cut out again."""
    lines = text.rstrip("\n").split("\n")
    lead = 0
    while lead < len(lines) and lines[lead].startswith("//"):
        lead += 1
    wrapped = "\n".join(FRAGMENT_HEAD + lines[lead:] + [FRAGMENT_END]) + "\n"
    body = formatted(program, wrapped, name[:-len(".inc")] + ".h").rstrip("\n").split("\n")
    if body[:len(FRAGMENT_HEAD)] != FRAGMENT_HEAD or body[-1] != FRAGMENT_END:
        raise LayoutError("clang-format moved the class around the fragment %s" % name)
    return "\n".join(lines[:lead] + body[len(FRAGMENT_HEAD):-1]) + "\n"


def laid_out(texts):
    """Every text of `texts` (relative path -> text) laid out: the C and C++ files by
    clang-format, the others as they are; a few clang-format processes at a time, one a file."""
    program = clang_format()
    chosen = [path for path in texts if path.endswith(LAID_OUT)]

    def one(path):
        if path.endswith(".inc"):
            return fragment_formatted(program, texts[path], os.path.basename(path))
        return formatted(program, texts[path], os.path.basename(path))

    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        results = dict(zip(chosen, pool.map(one, chosen)))
    return {path: results.get(path, text) for path, text in texts.items()}
