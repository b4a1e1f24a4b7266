#!/usr/bin/env python3
"""Compares the orders the design fixes, as the build's headers give them, with the checked-in
text tests/layout/orders.txt, and fails on any difference.

    orders_check.py BUILD_DIR CLANGXX

For each class whose order the design fixes the text holds its bases, its virtual operations in
slot order and its data members in order, with their types (tests/layout/README.md).
scripts/dump-layouts --orders writes the text of the build: clang++ reads the headers (the
generated ones too) and lays out each class's virtual table. Clients of the COM interfaces call
by slot; the library's interfaces (Lib*, the scanner's facades) and its records are reached by
slot and by member order too, and nothing else would notice a swap there: every test of the
library still passes when the generator writes a put before its get.

Why the compiler's own layout, rather than member pointers read by a test program? A text read
from the headers finds every operation and member, new ones included, under its own name, so
that it can be written again by one command after a rename; a test program can only look up the
names it was compiled with (a renamed member would stop it from compiling, and a member added at
the end of a table would go unseen). The text holds names, order and types only, no address,
size or offset, so it is the same whatever compiler builds the project: clang++ reads the
headers whichever compiler the build uses, and lays out the tables by the same ABI rules as g++.
The price: a g++ build needs clang++ for this test (scripts/setup installs it, the sanitizer
builds use it); without it the test fails, it is not skipped.

On a difference the test prints, class by class, what changed and the lines of the text that
differ, and says whether only names changed (the order the design fixes is kept) or an order, a
member set or a type changed (which changes an order or a layout the design fixes).
"""

import collections
import difflib
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TEXT = os.path.join(HERE, "orders.txt")
UPDATE = "scripts/dump-layouts --update"
KINDS = {"rename": "renamed in place", "order": "order", "set": "member set", "type": "type"}


def parse(text):
    """Class name -> {"line": its line (name and bases), "lines": all its lines, "parts": {part:
    [entries]}}, the parts being the primary virtual table ("virtual"), each further table
    ("virtual [Base]") and the data members ("field")."""
    classes = collections.OrderedDict()
    current = None
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        if not line.startswith("  "):
            name = line.split(" : ")[0]
            current = classes[name] = {"line": line, "parts": collections.OrderedDict(),
                                       "lines": [line]}
            continue
        current["lines"].append(line)
        entry = line.strip()
        part, _, rest = entry.partition(" ")
        if part == "virtual" and rest.startswith("["):
            base, _, rest = rest[1:].partition("] ")
            part = "virtual [%s]" % base
        current["parts"].setdefault(part, []).append(rest)
    return classes


def split_entry(part, entry):
    """(name, what is left when the name is taken out: the signature and result, or the type)."""
    if part == "field":
        name, _, kind = entry.partition(": ")
        return name, kind
    name = entry.split("(", 1)[0]
    return name, entry[len(name):]


def describe_part(part, old, new):
    """What changed between two lists of one part: ("rename", ...), ("type", ...), ("order",
    ...) or ("set", ...), with a line saying it."""
    what = {"field": "data members"}.get(part, "virtual operations" + part[len("virtual"):])
    old_split = [split_entry(part, e) for e in old]
    new_split = [split_entry(part, e) for e in new]
    old_names = [n for n, _ in old_split]
    new_names = [n for n, _ in new_split]
    if len(old) == len(new) and all(o[1] == n[1] for o, n in zip(old_split, new_split)):
        renamed = [(o[0], n[0]) for o, n in zip(old_split, new_split) if o[0] != n[0]]
        if not set(n for _, n in renamed) & set(old_names):
            pairs = ", ".join("%s -> %s" % pair for pair in renamed)
            return "rename", "%s: renamed, in place: %s" % (what, pairs)
    if old_names == new_names:
        changed = ", ".join(o[0] for o, n in zip(old_split, new_split) if o != n)
        return "type", "%s: the type changed of %s" % (what, changed)
    if collections.Counter(old) == collections.Counter(new):
        moved = [n for n in new_names if old_names.index(n) != new_names.index(n)]
        return "order", "%s: the order changed (%s moved)" % (what, ", ".join(moved))
    gone = collections.Counter(old) - collections.Counter(new)
    added = collections.Counter(new) - collections.Counter(old)
    said = []
    if gone:
        said.append("gone: " + "; ".join(gone.elements()))
    if added:
        said.append("new: " + "; ".join(added.elements()))
    return "set", "%s: the member set changed (%s)" % (what, " / ".join(said))


def compare(expected, actual):
    """The differences, class by class: [(class, [(kind, sentence)], diff lines)]."""
    found = []
    for name in list(expected) + [n for n in actual if n not in expected]:
        old, new = expected.get(name), actual.get(name)
        if old is not None and new is not None and old["lines"] == new["lines"]:
            continue
        if old is None:
            changes = [("set", "a class the text does not hold")]
        elif new is None:
            changes = [("set", "gone from the build")]
        else:
            changes = []
            if old["line"] != new["line"]:
                changes.append(("set", "its bases changed"))
            for part in list(old["parts"]) + [p for p in new["parts"] if p not in old["parts"]]:
                before, after = old["parts"].get(part, []), new["parts"].get(part, [])
                if before != after:
                    changes.append(describe_part(part, before, after))
        diff = difflib.unified_diff(old["lines"] if old else [], new["lines"] if new else [],
                                    lineterm="", n=1)
        found.append((name, changes, list(diff)[2:]))
    return found


def report(found):
    kinds = collections.Counter(kind for _, changes, _ in found for kind, _ in changes)
    print("The orders the design fixes differ from tests/layout/orders.txt in %d class%s "
          "(- the text, + the build):" % (len(found), "" if len(found) == 1 else "es"))
    for name, changes, diff in found:
        print()
        for _, sentence in changes:
            print("%s: %s" % (name, sentence))
        for line in diff:
            print("    " + line)
    print()
    print("Changes: %s." % ", ".join("%s %d" % (KINDS[k], kinds[k]) for k in KINDS if kinds[k]))
    if kinds["order"] or kinds["set"]:
        print("A change of order or of the member set changes an order the design fixes: a "
              "caller compiled against the old order calls the wrong slot or reads the wrong "
              "member.")
    if kinds["type"]:
        print("A change of type changes a member the design fixes.")
    if kinds["order"] or kinds["set"] or kinds["type"]:
        print("Undo it; or, when the design itself changes, write the text again with %s and "
              "say so in the change." % UPDATE)
    else:
        print("Only names changed: every order the design fixes is kept. Write the text again "
              "with %s." % UPDATE)


def main():
    build, clang = sys.argv[1], sys.argv[2]
    if shutil.which(clang) is None:
        sys.exit("%s not found: the test reads the headers with clang++ (scripts/setup installs "
                 "it)" % clang)
    run = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "dump-layouts"),
                          "--orders", "--no-build", "--clang", clang, build],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("scripts/dump-layouts --orders failed:\n" + run.stderr)
    with open(TEXT, encoding="utf-8") as f:
        expected = f.read()
    if run.stdout == expected:
        print("%d classes as tests/layout/orders.txt holds them" % len(parse(expected)))
        return
    found = compare(parse(expected), parse(run.stdout))
    if not found:  # the comments or blank lines differ
        found = [("(text)", [("rename", "the comments changed")], [])]
    report(found)
    sys.exit(1)


if __name__ == "__main__":
    main()
