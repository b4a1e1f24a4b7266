#!/usr/bin/env python3
"""Checks the member table (codegen/members/) and renders from it every generated file: the
driver's COM and IVI-C layers, the library's facades, the platform's IVI interfaces and what the
tests take from the table.

    generate.py [driver=DRIVER_ROOT] [libzelk=LIBZELK_ROOT] [platform=PLATFORM_ROOT]
                [tests=TESTS_ROOT]
    generate.py list ROOT

renders templates/driver/... below DRIVER_ROOT (the message table of driver/framework; the
interface declarations, the wrapper entries, the test catalogue and the type-library metadata of
driver/com; the IVI-C layer of driver/ivic), the library facades below LIBZELK_ROOT (written as
C++ by facades.py), templates/platform/... below PLATFORM_ROOT (the IVI inherent interfaces of
platform/ivi) and templates/tests/... below TESTS_ROOT (what the tests take from the facade
lists), so each layer's generated files sit in an include directory of its own, every C and C++
file laid out by clang-format (layout.py). Each root is rendered only when named; `list ROOT`
prints the files of a root. A file is rewritten only when its text changes, so a rebuild after an
unrelated edit compiles nothing, and a file the table no longer makes is removed.

The table is checked first (com_table.py, ivic_table.py, facade_table.py), and what it never
spells out is derived there; a row that breaks a rule stops the run with its interface and member
(or list and row) named, the file and line of codegen/members/ it stands at and why.
"""

import os
import sys
import textwrap

import jinja2

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import com_table  # noqa: E402
import facade_table  # noqa: E402
import facades  # noqa: E402
import ivic_table  # noqa: E402
import layout  # noqa: E402
import members  # noqa: E402
from table_error import TableError, refusal  # noqa: E402,F401 (TableError: for the table check)


def prepare():
    """The table checked (a TableError names the first broken row), and the model the templates
    and facades.py are rendered from."""
    enums, by_name = com_table.check_interfaces()
    ivic = ivic_table.prepare_ivic()
    families = facade_table.prepare_facades(enums, by_name)
    roles, scans = facade_table.prepare_roles()
    return {**ivic, "facades": families, "roles": roles, "scans": scans,
            "forwarders": facade_table.prepare_forwarders(families),
            "library": members.LIBRARY, "imports": members.IMPORTS, "enums": members.ENUMS,
            "interfaces": members.INTERFACES,
            "own": [i for i in members.INTERFACES if not i["external"]],
            "inherent": [i for i in members.INTERFACES if i["external"]],
            "classes": members.CLASSES}


def c_comment(text, first="/* ", rest=" * ", close=True):
    """A text as the lines of a C comment that clang-format keeps as they are: the first led by
    `first`, the others by `rest`, each of at most 99 columns; with `close`, the last closed with
    " */" (100 columns at most), which takes the last word along to a line of its own when it does
    not fit."""
    def wrapped(words):
        return textwrap.wrap(words, 99, initial_indent=first, subsequent_indent=rest,
                             break_long_words=False, break_on_hyphens=False)

    lines = wrapped(text)
    if close and len(lines[-1]) + len(" */") <= 100:
        lines[-1] += " */"
    elif close:
        glue = "\u00a0"  # no ASCII white space: textwrap keeps the word and the end together
        lines = [line.replace(glue, " ") for line in wrapped(text + glue + "*/")]
    return "\n".join(lines)


def cpp_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def rendered(model, top):
    """Every file of one root: relative path -> text. The templates below templates/<top>, and
    below libzelk the facades written as C++ (facades.py)."""
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "templates")
    env = jinja2.Environment(loader=jinja2.FileSystemLoader(here), trim_blocks=True,
                             lstrip_blocks=True, keep_trailing_newline=True,
                             undefined=jinja2.StrictUndefined)
    env.filters["hex"] = lambda v: "0x%08X" % v
    env.filters["cstr"] = cpp_string
    env.filters["c_comment"] = c_comment
    env.globals["facade"] = facades
    texts = {}
    for folder, _, files in sorted(os.walk(os.path.join(here, top))):
        for name in sorted(files):
            if name.endswith(".j2"):
                relative = os.path.relpath(os.path.join(folder, name), here)
                template = env.get_template(relative.replace(os.sep, "/"))
                texts[relative[:-len(".j2")].replace(os.sep, "/")] = template.render(**model)
    if top == "libzelk":
        texts.update(facades.outputs(model))
    return texts


def render(roots):
    try:
        model = prepare()
    except TableError as error:
        sys.exit(refusal(error))
    for top, root in roots.items():
        try:
            texts = layout.laid_out(rendered(model, top))
        except layout.LayoutError as error:
            sys.exit("codegen/generate.py: %s" % error)
        # A file the table no longer makes goes: the root is the generator's alone.
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                if os.path.relpath(path, root).replace(os.sep, "/") not in texts:
                    os.remove(path)
        for relative, text in texts.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            old = None
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    old = f.read()
            if old != text:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)


ROOTS = {"driver", "platform", "libzelk", "tests"}


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "list" and sys.argv[2] in ROOTS:
        # The files a root holds, one path a line (the build's list of what the generation
        # makes).
        try:
            model = prepare()
        except TableError as error:
            sys.exit(refusal(error))
        print("\n".join(sorted(rendered(model, sys.argv[2]))))
        return
    roots = dict(arg.split("=", 1) for arg in sys.argv[1:] if "=" in arg)
    if not roots or len(roots) != len(sys.argv) - 1 or not set(roots) <= ROOTS:
        sys.exit("usage: generate.py [driver=DRIVER_ROOT] [platform=PLATFORM_ROOT] "
                 "[libzelk=LIBZELK_ROOT] [tests=TESTS_ROOT] | generate.py list ROOT")
    render(roots)


if __name__ == "__main__":
    main()

