#!/usr/bin/env python3
"""Renders the COM interface layer from the member table (members.py).

    generate.py OUTPUT_DIR

writes OUTPUT_DIR/driver/com/gen_*.h and gen_type_library.cpp. A file is rewritten only when its
text changes, so a rebuild after an unrelated edit compiles nothing. The table is checked first;
a row that breaks a rule stops the run with its interface and member named.
"""

import os
import re
import sys

import jinja2

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import members  # noqa: E402

SCALARS = {"BSTR", "VARIANT_BOOL", "LONG", "double"}
ARRAY = "SAFEARRAY(double)"
DISPID_BASE = 0x60000000


class TableError(Exception):
    pass


def classify(type_, enums, interfaces):
    if type_ in SCALARS or type_ == ARRAY:
        return type_
    if type_ in enums:
        return "enum"
    if type_ in interfaces:
        return "interface"
    raise TableError("unknown type %r" % type_)


def cpp_type(param, kind):
    base = {"SAFEARRAY(double)": "SAFEARRAY*", "interface": param.type + "*",
            "enum": param.type}.get(kind, param.type)
    return base if param.direction == "in" else base + "*"


# The trace record of each (kind, direction); enumerations are traced as longs.
RECORDS = {
    ("BSTR", "in"): "InBstr", ("BSTR", "out"): "OutBstr",
    ("double", "in"): "InDouble", ("double", "out"): "OutDouble",
    ("double", "inout"): "InOutDouble",
    ("VARIANT_BOOL", "in"): "InBool", ("VARIANT_BOOL", "out"): "OutBool",
    ("LONG", "in"): "InLong", ("LONG", "out"): "OutLong",
    ("enum", "in"): "InLong", ("enum", "out"): "OutLong",
    ("interface", "out"): "OutInterface",
    ("SAFEARRAY(double)", "inout"): "InOutArray",
}

ZEROS = {"BSTR": "nullptr", "interface": "nullptr", "VARIANT_BOOL": "VARIANT_FALSE",
         "LONG": "0", "double": "0.0"}


def record(param, kind):
    direction = "out" if param.direction == "retval" else param.direction
    name = RECORDS.get((kind, direction))
    if name is None:
        raise TableError("no trace record for [%s] %s" % (param.direction, param.type))
    value = param.name
    if kind == "enum":
        value = ("static_cast<LONG>(%s)" if direction == "in" else
                 "reinterpret_cast<LONG*>(%s)") % value
    elif kind == "interface":
        value = "reinterpret_cast<IUnknown**>(%s)" % value
    return 'CTraceParameter::%s("%s", %s)' % (name, param.name, value)


def zero(param, kind):
    if kind == "enum":
        return "static_cast<%s>(0)" % param.type
    return ZEROS[kind]


def prepare():
    enums = {e["name"]: e for e in members.ENUMS}
    by_name = {i["name"]: i for i in members.INTERFACES}
    if len(by_name) != len(members.INTERFACES):
        raise TableError("an interface is listed twice")
    iids = set()
    for item in members.INTERFACES:
        if item["iid"] in iids:
            raise TableError("%s: IID used twice" % item["name"])
        iids.add(item["iid"])
        if not re.fullmatch(r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}", item["iid"]):
            raise TableError("%s: malformed IID" % item["name"])
        if item["base"] != "IUnknown" and item["base"] not in by_name:
            raise TableError("%s: unknown base %s" % (item["name"], item["base"]))

    def depth(item):
        return 1 if item["base"] == "IUnknown" else 1 + depth(by_name[item["base"]])

    for item in members.INTERFACES:
        where = item["name"]
        item["depth"] = depth(item)
        names = set()
        position = 0
        previous = None
        for member in item["members"]:
            where = "%s.%s" % (item["name"], member.name)
            try:
                if member.name in names:
                    raise TableError("member listed twice")
                names.add(member.name)
                member.interface = item["name"]
                member.body = "%s_%s" % (item["name"], member.name)
                member.qualified = "%s.%s" % (
                    item["name"], re.sub(r"^(get_|put_)", "", member.name))
                # A put shares the DISPID of the get before it; its own position is skipped.
                if (member.name.startswith("put_") and previous is not None
                        and previous.name == "get_" + member.name[4:]):
                    member.dispid = previous.dispid
                else:
                    member.dispid = DISPID_BASE + 0x10000 * item["depth"] + position
                position += 1
                previous = member
                retvals = [p for p in member.params if p.direction == "retval"]
                if retvals and member.params[-1] is not retvals[0]:
                    raise TableError("[out,retval] must be the last parameter")
                if len(retvals) > 1:
                    raise TableError("more than one [out,retval]")
                for p in member.params:
                    p.kind = classify(p.type, enums, by_name)
                    p.cpp = cpp_type(p, p.kind)
                    p.pointer = p.direction != "in"
                    p.record = record(p, p.kind)
                    p.zero = zero(p, p.kind) if p.direction == "retval" else None
                if len(member.params) > 24:
                    raise TableError("more than 24 parameters")
                member.retval = retvals[0] if retvals else None
                member.signature = ", ".join("%s %s" % (p.cpp, p.name) for p in member.params)
                member.args = ", ".join(p.name for p in member.params)
            except TableError as error:
                raise TableError("%s: %s" % (where, error)) from None

    # The members an entry implements: its base chain's, then its own, each with the facts of
    # the interface that declares it.
    for item in members.INTERFACES:
        chain = []
        current = item
        while True:
            chain.insert(0, current)
            if current["base"] == "IUnknown":
                break
            current = by_name[current["base"]]
        item["all_members"] = [m for i in chain for m in i["members"]]
    return {"library": members.LIBRARY, "enums": members.ENUMS,
            "interfaces": members.INTERFACES,
            "own": [i for i in members.INTERFACES if not i["external"]]}


def guid_parts(text):
    h = text.strip("{}").replace("-", "")
    data4 = ", ".join("0x" + h[16 + 2 * i:18 + 2 * i] for i in range(8))
    return "{0x%s, 0x%s, 0x%s, {%s}}" % (h[0:8], h[8:12], h[12:16], data4)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: generate.py OUTPUT_DIR")
    try:
        model = prepare()
    except TableError as error:
        sys.exit("members.py: %s" % error)
    here = os.path.dirname(os.path.abspath(__file__))
    env = jinja2.Environment(loader=jinja2.FileSystemLoader(os.path.join(here, "templates")),
                             trim_blocks=True, lstrip_blocks=True, keep_trailing_newline=True,
                             undefined=jinja2.StrictUndefined)
    env.filters["hex"] = lambda v: "0x%08X" % v
    out_dir = os.path.join(sys.argv[1], "driver", "com")
    os.makedirs(out_dir, exist_ok=True)
    for name in sorted(os.listdir(os.path.join(here, "templates"))):
        text = env.get_template(name).render(**model)
        path = os.path.join(out_dir, name[:-len(".j2")])
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)


if __name__ == "__main__":
    main()
