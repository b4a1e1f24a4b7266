#!/usr/bin/env python3
"""Checks that every cached setting of the DMM's rows in the member table has its row in each of
the hand-written test tables that can hold it, and names the setting, its place in the table and
the test table when one is missing. Run by ctest with the source root:

    dmm_rows_check.py SOURCE_ROOT

The hand rows keep their own expected codes and values; this check only proves that each cached
row has one. A cached row is a row of FACADES["dmm"] whose body keeps a cache (CACHED, KEYED,
CACHE_IN). A test row is found by its label, the property's part and name ("Trigger Delay",
"RTD Alpha"; a core setting by its name alone, "Range"), and its text must name the property
("d.Trigger->Delay", "&IZELKScannerDmmTrigger::get_Delay").
"""

import os
import re
import sys

ROOT = sys.argv[1]
sys.path.insert(0, os.path.join(ROOT, "codegen"))
import generate  # noqa: E402
import members  # noqa: E402

CACHED = ("CACHED", "KEYED", "CACHE_IN")
PUT = ("PROPERTY", "PROPERTY_PUT_FIRST")


def carried_with_put(setting):
    """Whether the scanner's facade carries the setting with its put."""
    return setting["row"].kind in PUT and setting["row"].scan in ("SCAN", "COPIED", "LATER")


# Each hand table: its file, where its rows begin and end, how a row begins (its label the first
# group), and which cached settings it must hold.
TABLES = [
    ("tests/libdmm/dmm_property_test.cpp", r"const Row rows\[\] = \{", r"^  \};",
     r'^\s*\{"([^"]+)",', "its DmmSettingsTest tables hold every cached setting with a put",
     lambda s: s["row"].kind in PUT),
    ("tests/scanner/scanner_facades_test.cpp", r"const PropertyRow rows\[\] = \{", r"^  \};",
     r'^\s*\{"([^"]+)",', "its table holds every cached setting the scanner's facade carries with its put",
     carried_with_put),
    ("tests/com/dmm_bodies_test.cpp", r"^std::vector<Property> Properties\(\) \{", r"^\}",
     r'^\s*(?:Prop|ReadOnly)\("([^"]+)",', "its Properties() hold every cached setting a COM member "
     "reaches", lambda s: s["get"] is not None),
    ("tests/com/dmm_bodies_test.cpp", r"\} cases\[\] = \{", r"^  \};", r'^\s*\{"([^"]+)",',
     "its FailedExchangesLeaveTheWrappersZero cases hold every cached setting whose COM getter "
     "hands the caller's variable on",
     lambda s: s["get"] is not None and s["get"].road.get("handed")),
]


def settings():
    """The cached settings of the DMM's lists: label -> the row, its COM getter (or None) and
    where the row is written."""
    model = generate.prepare()
    by_name = {i["name"]: i for i in model["interfaces"]}
    found = {}
    for lst in model["facades"]["dmm"]["lists"]:
        part = lst["lib_class"][len("LibDmm"):]
        com = {m.name: m for m in by_name[lst["com"]]["members"]} if lst["com"] else {}
        written = {r["name"]: r["where"] for r in lst["rows"] if r["kind"] != "scanner_place"}
        for row in lst["lines"]:
            if row.kind in PUT + ("GET",) and row.body and row.body[0] in CACHED:
                found[("%s %s" % (part, row.name)).strip()] = {
                    "name": row.name, "row": row, "get": com.get("get_" + row.name),
                    "where": "codegen/%s" % written[row.name]}
    return found


def test_rows(path, begin, end, start):
    """The rows of a hand table: label -> the row's text (to the next row or the table's end)."""
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        lines = f.read().split("\n")
    rows = {}
    inside = False
    label = None
    for line in lines:
        if not inside:
            inside = re.search(begin, line) is not None
            continue
        if re.search(end, line):
            inside, label = False, None
            continue
        m = re.search(start, line)
        if m:
            label = m.group(1)
            rows[label] = ""
        if label is not None:
            rows[label] += line + "\n"
    return rows


def main():
    cached = settings()
    failures = []
    for path, begin, end, start, what, wanted in TABLES:
        rows = test_rows(path, begin, end, start)
        if not rows:
            failures.append("%s: no table begins with %r" % (path, begin))
        for label, setting in sorted(cached.items()):
            if not wanted(setting):
                continue
            text = rows.get(label)
            if text is None:
                failures.append('%s: %s has no row "%s": %s' % (
                    setting["where"], path, label, what))
            elif not re.search(r"(->|\.|get_)%s\b" % setting["name"], text):
                failures.append('%s: the row "%s" of %s does not name %s' % (
                    setting["where"], label, path, setting["name"]))
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
