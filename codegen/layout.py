"""Lays out the generated C and C++ files as the source is laid out: clang-format with the
repository's .clang-format, run over every generated .h, .cpp and .inc when the files are written,
a batch of files a clang-format process, a few processes side by side.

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
import tempfile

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


def formatted(program, texts):
    """The texts of `texts` (a list of (file name, text)) as clang-format lays out files of those
    names, in their order: written to a scratch folder and laid out there by one clang-format
    process, which spends on starting up about as long as on laying out a file of a few hundred
    lines."""
    with tempfile.TemporaryDirectory(prefix="zelk-layout-") as folder:
        paths = []
        for number, (name, text) in enumerate(texts):
            paths.append(os.path.join(folder, "%d-%s" % (number, name)))
            with open(paths[-1], "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([program, "--style=file:" + STYLE, "-i"] + paths,
                              capture_output=True, text=True, check=False)
        if done.returncode != 0:
            raise LayoutError("clang-format failed on %s: %s" % (
                ", ".join(name for name, _ in texts), done.stderr.strip()))
        laid = []
        for path in paths:
            with open(path, encoding="utf-8") as f:
                laid.append(f.read())
        return laid


def as_class_body(text):
    """An .inc's text as clang-format is to see it: its leading comment lines, which stay as they
    stand, and the rest inside FRAGMENT_HEAD and FRAGMENT_END."""
    lines = text.rstrip("\n").split("\n")
    lead = 0
    while lead < len(lines) and lines[lead].startswith("//"):
        lead += 1
    return lines[:lead], "\n".join(FRAGMENT_HEAD + lines[lead:] + [FRAGMENT_END]) + "\n"


def cut_out(lead, laid, name):
    """The laid-out class of as_class_body cut out again, behind the leading comment lines."""
    body = laid.rstrip("\n").split("\n")
    if body[:len(FRAGMENT_HEAD)] != FRAGMENT_HEAD or body[-1] != FRAGMENT_END:
        raise LayoutError("clang-format moved the class around the fragment %s" % name)
    return "\n".join(lead + body[len(FRAGMENT_HEAD):-1]) + "\n"


def batches(paths, texts, count):
    """`paths` dealt into at most `count` batches of about the same length of text, the longest
    first."""
    dealt = [[] for _ in range(min(count, len(paths)))]
    sizes = [0] * len(dealt)
    for path in sorted(paths, key=lambda p: len(texts[p]), reverse=True):
        smallest = sizes.index(min(sizes))
        dealt[smallest].append(path)
        sizes[smallest] += len(texts[path])
    return dealt


def laid_out(texts):
    """Every text of `texts` (relative path -> text) laid out: the C and C++ files by
    clang-format, the others as they are; a few clang-format processes side by side, each over a
    batch of files."""
    program = clang_format()
    chosen = [path for path in texts if path.endswith(LAID_OUT)]
    leads = {}
    seen = {}
    for path in chosen:
        name = os.path.basename(path)
        if path.endswith(".inc"):
            leads[path], text = as_class_body(texts[path])
            seen[path] = (name[:-len(".inc")] + ".h", text)
        else:
            seen[path] = (name, texts[path])

    def one(batch):
        return dict(zip(batch, formatted(program, [seen[path] for path in batch])))

    results = {}
    workers = min(4, os.cpu_count() or 1)
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for done in pool.map(one, batches(chosen, texts, workers)):
            results.update(done)
    for path in leads:
        results[path] = cut_out(leads[path], results[path], os.path.basename(path))
    return {path: results.get(path, text) for path, text in texts.items()}
