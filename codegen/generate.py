#!/usr/bin/env python3
"""Renders the COM interface layer from the member table (members.py).

    generate.py [driver=DRIVER_ROOT] [libzelk=LIBZELK_ROOT] [platform=PLATFORM_ROOT]
                [tests=TESTS_ROOT]
    generate.py list ROOT

renders templates/driver/... below DRIVER_ROOT (the message table of driver/framework; the
interface declarations, the wrapper entries, the test catalogue and the type-library metadata of
driver/com; the IVI-C layer of driver/ivic), the library facades below LIBZELK_ROOT (written as
C++ by facades.py), templates/platform/... below PLATFORM_ROOT (the IVI inherent interfaces of
platform/ivi) and templates/tests/... below TESTS_ROOT (what the tests take from the facade
lists), so each layer's generated files sit in an include directory of its own. Each root is
rendered only when named; `list ROOT` prints the files of a root. A file is rewritten only when
its text changes, so a rebuild after an unrelated edit compiles nothing, and a file the table no
longer makes is removed. The table is checked first; a row that breaks a rule stops the run with
its interface and member named, the line of members.py it stands at and why.

What the table never spells out is derived here: DISPIDs, qualified names, body names, the C++
signature, each parameter's trace record and zero, which parameters are tested for NULL (in
signature order), and which class serves each interface; of a facade row, its kind, library type
and parameters (from the COM member it serves) and what the scanner's facade carries of it.
"""

import os
import re
import sys
import textwrap

import jinja2

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import facades  # noqa: E402
import layout  # noqa: E402
import members  # noqa: E402

SCALARS = {"BSTR", "VARIANT_BOOL", "LONG", "double"}
ARRAY = "SAFEARRAY(double)"
DISPID_BASE = 0x60000000
GUID_PATTERN = r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}"
MAX_RECORDS = 24  # the trace takes at most 25 entries, the last a NULL terminator


class TableError(Exception):
    pass


def at(line, text):
    """A refusal's text, led by the line of members.py that the refused row stands at."""
    return "members.py:%s: %s" % (line, text) if line else text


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
    # An [in,out] text is recorded as it comes out: the text passed in is the caller's to drop.
    ("BSTR", "in"): "InBstr", ("BSTR", "out"): "OutBstr", ("BSTR", "inout"): "OutBstr",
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

# The type-library description of a parameter's type: its VARTYPE and, for enumerations and
# interfaces, the type it names.
VARTYPES = {"BSTR": "VT_BSTR", "VARIANT_BOOL": "VT_BOOL", "LONG": "VT_I4", "double": "VT_R8",
            "enum": "VT_I4", "interface": "VT_UNKNOWN", "SAFEARRAY(double)": "VT_R8 | VT_ARRAY"}
PARAM_FLAGS = {"in": "kParamIn", "out": "kParamOut", "inout": "kParamIn | kParamOut",
               "retval": "kParamOut | kParamRetval"}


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


def road(item, member):
    """The body road of a member: its row, the interface's "get_*"/"put_*" row for a property,
    its "*" row, navigation or missing."""
    rows = members.ROADS.get(item["name"], {})
    navigation = (member.kind == "kPropertyGet" and not member.init_check and member.params and
                  member.params[-1].kind == "interface")
    if navigation:
        if member.name in rows:
            raise TableError("a navigation getter takes no road")
        return {"kind": "navigate", "target": member.params[-1].type}
    prefix = member.name[:4] + "*" if member.kind != "kMethod" else None
    found = dict(rows.get(member.name) or rows.get(prefix) or rows.get("*") or members.MISSING)
    if found["kind"] == "library":
        found["op"] = found["op"] or member.name
        found["access"] = "->" + found["facade"] + "->" if found["facade"] else "->"
        # Every facade on the way is tested, the DMM's before its children.
        hops = found["facade"].split("->") if found["facade"] else []
        found["hops"] = ["->".join(hops[:n + 1]) for n in range(len(hops))]
        if found["delegate"]:
            if member.kind == "kMethod":
                raise TableError("only a property goes through a delegate")
            found["call"] = "%s.%s" % (member.short, "Get" if member.kind == "kPropertyGet" else "Put")
        else:
            found["call"] = found["op"]
        for p in member.params:
            p.adapter = "Handed" if found["handed"] and p.pointer else "Convert"
        if found["handed"] and not any(p.kind in ("LONG", "double", "enum") and p.pointer
                                       for p in member.params):
            raise TableError("only a long, double or enumeration output can be handed on")
        # The bridge's arguments in order; an operation that returns the member's result takes
        # it first (com::ResultReturned), the others in signature order.
        bridged = list(member.params)
        if found["returns"]:
            if member.retval is None or found["handed"] or found["stored"] or found["delegate"]:
                raise TableError("only a direct method with an [out,retval] returns its result")
            bridged = [member.retval] + [p for p in member.params if p is not member.retval]
        found["bridged"] = bridged
    elif found["kind"] == "framework":
        found["op"] = found["op"] or member.name
    elif found["kind"] == "item":
        found["op"] = found["op"] or member.name
        found["access"] = "->" + found["part"] + "->" if found["part"] else "->"
        for p in member.params:
            p.adapter = "Handed" if found["handed"] and p.pointer else "Convert"
        if found["handed"] and not any(p.kind in ("LONG", "double", "enum") and p.pointer
                                       for p in member.params):
            raise TableError("only a long, double or enumeration output can be handed on")
    elif found["kind"] == "collection":
        if member.name not in ("get_Count", "get_Item", "get_Name"):
            raise TableError("a collection serves get_Count, get_Item and get_Name only")
        found["call"] = "Collection" + member.short
        found["args"] = ", ".join(
            "reinterpret_cast<void**>(%s)" % p.name if p.kind == "interface" else p.name
            for p in member.params)
    return found


def check_guid(where, text, seen):
    if not re.fullmatch(GUID_PATTERN, text):
        raise TableError("%s: malformed GUID %s" % (where, text))
    if text in seen:
        raise TableError("%s: GUID %s used twice" % (where, text))
    seen.add(text)


def prepare_member(item, member, names, position, previous, enums, by_name):
    if member.name in names:
        raise TableError("member listed twice")
    names.add(member.name)
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", member.name):
        raise TableError("not a name")
    member.interface = item["name"]
    member.body = "%s_%s" % (item["name"], member.name)
    member.short = re.sub(r"^(get_|put_)", "", member.name)
    member.qualified = "%s.%s" % (item["name"], member.short)
    member.kind = ("kPropertyGet" if member.name.startswith("get_") else
                   "kPropertyPut" if member.name.startswith("put_") else "kMethod")
    # A put shares the DISPID of the get before it; its own position is skipped.
    if member.kind == "kPropertyPut":
        if previous is None or previous.name != "get_" + member.short:
            raise TableError("a put must follow the get of its property")
        member.dispid = previous.dispid
    else:
        member.dispid = DISPID_BASE + 0x10000 * item["depth"] + position
    retvals = [p for p in member.params if p.direction == "retval"]
    if len(retvals) > 1:
        raise TableError("more than one [out,retval]")
    if retvals and member.params[-1] is not retvals[0]:
        raise TableError("[out,retval] must be the last parameter")
    if retvals and any(p.direction != "in" for p in member.params[:-1]):
        raise TableError("an [out,retval] member has no other pointer parameter")
    if member.kind == "kPropertyGet" and (not retvals or len(member.params) > 2):
        raise TableError("a get takes its value as [out,retval]")
    if member.kind == "kPropertyPut" and [p.direction for p in member.params] != ["in"]:
        raise TableError("a put takes one [in] value")
    if len(member.params) > MAX_RECORDS:
        raise TableError("more than %d parameters" % MAX_RECORDS)
    for p in member.params:
        # The value of a property and every [out,retval] are "val"; nothing else may be.
        if (p.name == "val") != (p.direction == "retval" or member.kind == "kPropertyPut"):
            raise TableError("parameter %s: only a property value or a result is named val"
                             % p.name)
        p.kind = classify(p.type, enums, by_name)
        if p.kind == "interface" and p.direction != "retval":
            raise TableError("an interface pointer is passed only as [out,retval]")
        p.cpp = cpp_type(p, p.kind)
        p.pointer = p.direction != "in"
        p.record = record(p, p.kind)
        p.zero = zero(p, p.kind) if p.direction == "retval" else None
        p.vartype = VARTYPES[p.kind]
        p.flags = PARAM_FLAGS[p.direction]
        p.named_type = p.type if p.kind in ("enum", "interface") else ""
        # The type library names a result Val and leaves a put's value unnamed.
        p.library_name = ("Val" if p.direction == "retval" else
                          "" if member.kind == "kPropertyPut" else p.name)
    member.retval = retvals[0] if retvals else None
    member.road = road(item, member)
    member.pointers = [p for p in member.params if p.pointer]
    member.signature = ", ".join("%s %s" % (p.cpp, p.name) for p in member.params)
    member.args = ", ".join(p.name for p in member.params)


def prepare():
    enums = {e["name"]: e for e in members.ENUMS}
    by_name = {i["name"]: i for i in members.INTERFACES}
    if len(by_name) != len(members.INTERFACES):
        raise TableError("an interface is listed twice")
    if len(enums) != len(members.ENUMS):
        raise TableError("an enumeration is listed twice")
    guids = set()
    check_guid("library", members.LIBRARY["guid"], guids)
    for e in members.ENUMS:
        check_guid(e["name"], e["guid"], guids)
        values = [v[0] for v in e["values"]]
        if len(set(values)) != len(values):
            raise TableError("%s: a constant is listed twice" % e["name"])
    for item in members.INTERFACES:
        check_guid(item["name"], item["iid"], guids)
        if item["base"] != "IUnknown" and item["base"] not in by_name:
            raise TableError("%s: unknown base %s" % (item["name"], item["base"]))

    def depth(item):
        return 1 if item["base"] == "IUnknown" else 1 + depth(by_name[item["base"]])

    for item in members.INTERFACES:
        item["depth"] = depth(item)
        names = set()
        previous = None
        for position, member in enumerate(item["members"]):
            try:
                prepare_member(item, member, names, position, previous, enums, by_name)
            except TableError as error:
                raise TableError(at(member.line, "%s.%s: %s" % (item["name"], member.name,
                                                                error))) from None
            previous = member
        # The members an entry implements: its base chain's, then its own, each with the facts
        # of the interface that declares it.
        chain = []
        current = item
        while True:
            chain.insert(0, current)
            if current["base"] == "IUnknown":
                break
            current = by_name[current["base"]]
        item["all_members"] = [m for i in chain for m in i["members"]]

    # Every interface is served by exactly one class; the first class serves the inherent ones.
    served = {}
    for cls in members.CLASSES:
        check_guid(cls["name"], cls["guid"], guids)
        for name in cls["interfaces"]:
            if name not in by_name:
                raise TableError("class %s: unknown interface %s" % (cls["name"], name))
            if name in served:
                raise TableError("class %s: %s is served by %s already"
                                 % (cls["name"], name, served[name]))
            served[name] = cls["name"]
    # A class derives one entry per interface that no other of its interfaces derives from; a
    # base (IIviDriver under IZELKScanner) is answered by the derived interface's entry.
    for cls in members.CLASSES:
        derived = {}
        for name in cls["interfaces"]:
            base = by_name[name]["base"]
            while base != "IUnknown":
                derived.setdefault(base, name)
                base = by_name[base]["base"]
        cls["entries"] = [n for n in cls["interfaces"] if n not in derived]
        cls["rows"] = [(n, derived.get(n, n)) for n in cls["interfaces"]]
    for name, rows in members.ROADS.items():
        if name not in by_name:
            raise TableError("roads of unknown interface %s" % name)
        known = {m.name for m in by_name[name]["members"]}
        for member in rows:
            if member not in ("*", "get_*", "put_*") and member not in known:
                raise TableError("%s: road of unknown member %s" % (name, member))
    for item in members.INTERFACES:
        if item["name"] not in served:
            raise TableError("%s: no class serves it" % item["name"])
        item["class"] = served[item["name"]]
    for imp in members.IMPORTS:
        if not re.fullmatch(GUID_PATTERN, imp["guid"]):
            raise TableError("import %s: malformed GUID" % imp["name"])

    own = [i for i in members.INTERFACES if not i["external"]]
    ivic = prepare_ivic()
    facades = prepare_facades(enums, by_name)
    return {**ivic, "facades": facades,
            "library": members.LIBRARY, "imports": members.IMPORTS, "enums": members.ENUMS,
            "interfaces": members.INTERFACES, "own": own,
            "inherent": [i for i in members.INTERFACES if i["external"]],
            "classes": members.CLASSES}


STATUS_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "libzelk",
                            "status", "status.def")


def named_codes():
    """The named codes of the library's status table: name -> (value, whether it is a row with a
    text the library raises it with, rather than a code only the driver raises)."""
    with open(STATUS_TABLE, encoding="utf-8") as f:
        text = f.read()
    return {m.group(2): (int(m.group(3), 16), m.group(1) == "STATUS") for m in re.finditer(
        r"^ZELK_(STATUS|CODE)\(\w+, (\w+), (0x[0-9A-Fa-f]{8})", text, re.MULTILINE)}


def prepare_statuses():
    """The status rows: each IVI-C status, HRESULT, message id and message name once, every
    HRESULT a name of the status table, a code the library raises a row of it, and the driver's
    own HRESULTs of the type library each the HRESULT of a message. Returns the messages by id and
    the messages of the codes the library raises, each with the count of its inserts."""
    codes = named_codes()
    seen = set()
    messages = []
    for s in members.STATUSES:
        keys = [("name", s["name"]), ("status", s["status"])]
        if s["hresult"] is not None:
            if s["hresult"] not in codes:
                raise TableError("status %s: %s is no code of status.def"
                                 % (s["name"], s["hresult"]))
            keys.append(("HRESULT", codes[s["hresult"]][0]))
        m = s["message"]
        if m is not None:
            if s["hresult"] is None:
                raise TableError("status %s: a message needs an HRESULT" % s["name"])
            keys += [("message id", m["id"]), ("message", m["name"])]
            m["hresult"] = s["hresult"]
            m["value"] = codes[s["hresult"]][0]
            m["inserts"] = max([int(n) for n in re.findall(r"%([1-9])", m["text"])] or [0])
            if m["inserts"] > 3:
                raise TableError("message %s: more than three inserts" % m["name"])
            if m["raised"] and not codes[s["hresult"]][1]:
                raise TableError("message %s: the library cannot raise %s, which has no row"
                                 % (m["name"], s["hresult"]))
            messages.append(m)
        for key in keys:
            if key in seen:
                raise TableError("status %s: %s %s listed twice" % (s["name"], key[0], key[1]))
            seen.add(key)
        s["signed"] = s["status"] - (1 << 32) if s["status"] >= 1 << 31 else s["status"]
    own = {m["value"] - (1 << 32) if m["value"] >= 1 << 31 else m["value"]
           for m in messages if not m["raised"]}
    for e in members.ENUMS:
        for name, value in e["values"]:
            if name.startswith("E_ZELKSCANNER_") and value not in own:
                raise TableError("%s: %s is no HRESULT of a message" % (e["name"], name))
    messages.sort(key=lambda m: m["id"])
    return messages, [m for m in messages if m["raised"]]


def prepare_ivic():
    """The IVI-C rows: each status and function once, each HRESULT mapped once, every parameter
    declared as C writes it."""
    messages, raised = prepare_statuses()
    by_name = {i["name"]: i for i in members.INTERFACES}
    names = set()
    for f in members.FUNCTIONS:
        if f["name"] in names:
            raise TableError("function %s listed twice" % f["name"])
        names.add(f["name"])
        if f["shape"] != "hand":
            try:
                shape_function(f, by_name)
            except TableError as error:
                raise TableError("%s: %s" % (f["name"], error)) from None
        for p in f["params"]:
            m = re.fullmatch(r"(\w+\*?)(\[\d*\])?", p["type"])
            if not m:
                raise TableError("%s: parameter type %r" % (f["name"], p["type"]))
            p["decl"] = "%s %s%s" % (m.group(1), p["name"], m.group(2) or "")
        f["decl"] = ", ".join(p["decl"] for p in f["params"])
    return {"vi_types": members.VI_TYPES, "vi_constants": members.VI_CONSTANTS,
            "statuses": members.STATUSES, "messages": messages, "raised": raised,
            "functions": members.FUNCTIONS,
            "generated_functions": [f for f in members.FUNCTIONS if f["shape"] != "hand"],
            "server_exports": members.SERVER_EXPORTS, "attributes": prepare_attributes(by_name),
            "values": prepare_values()}


# The C type of a COM [in] parameter and the expression that converts the C argument.
C_INPUTS = {"BSTR": ("ViConstString", "ivic::ToBstr(%s).Get()"),
            "VARIANT_BOOL": ("ViBoolean", "ivic::VariantBoolFromVi(%s)"),
            "LONG": ("ViInt32", "%s"), "double": ("ViReal64", "%s")}
VI = ("ViSession", "Vi", "the session handle")


def driver_member(f, by_name):
    """The member a generated function calls: on an interface the driver object answers."""
    item = by_name.get(f["interface"])
    if item is None or item["external"] or item["class"] != members.CLASSES[0]["name"]:
        raise TableError("%s is not an interface of the driver object" % f["interface"])
    found = [m for m in item["members"] if m.name == f["member"]]
    if not found:
        raise TableError("%s has no member %s" % (f["interface"], f["member"]))
    return found[0]


def item_member(f, by_name):
    """The member a configure function calls on every selected item, and the driver's collection
    that hands those items out."""
    driver_class = members.CLASSES[0]["name"]
    collections = [i["name"] for i in members.INTERFACES if i["class"] == driver_class
                   for m in i["members"] if m.name == "get_Item" and m.retval is not None
                   and m.retval.type == f["interface"]]
    if len(collections) != 1:
        raise TableError("no one collection of the driver object hands out %s" % f["interface"])
    f["collection"] = collections[0]
    found = [m for m in by_name[f["interface"]]["members"] if m.name == f["member"]]
    if not found:
        raise TableError("%s has no member %s" % (f["interface"], f["member"]))
    return found[0]


# How a configure function keeps a property it reads back: the saved field's type, the getter's
# argument and the argument that writes it again.
SAVED = {"BSTR": ("Bstr", "saved->%s.Put()", "saved.%s.Get()")}


def saved_properties(f, member, by_name):
    """The properties a configure function reads before it configures: one per parameter of
    Configure, then those it also changes, each a property of the item with a getter and a
    setter; `also` marks the ones written back after Configure."""
    rows = {m.name: m for m in by_name[f["interface"]]["members"]}
    names = [p.name for p in member.params]
    saved = []
    for name in names + f["also"]:
        get, put = rows.get("get_" + name), rows.get("put_" + name)
        if get is None or put is None:
            raise TableError("Configure changes %s, which is no property of %s" % (
                name, f["interface"]))
        value = get.retval
        field, out, arg = SAVED.get(value.kind, (value.type, "&saved->%s", "saved.%s"))
        saved.append({"name": name, "field": field, "out": out % name, "arg": arg % name,
                      "unsupported": get.unsupported, "also": name not in names})
    return saved


def shape_function(f, by_name):
    """The C parameters, the help and the call of a function of a generated shape."""
    configure = f["shape"] == "configure"
    member = item_member(f, by_name) if configure else driver_member(f, by_name)
    kinds = [(p.kind, p.direction) for p in member.params]
    f["help"] = member.desc or member.help or "Calls %s::%s." % (f["interface"], member.name)
    params = [VI]
    if configure:
        f["help"] += " Applied to each instance the selector names, in order."
        params.append(("ViConstString", "Selector",
                       "the instances: names, lists, [alternatives] and ranges"))
        f["saved"] = saved_properties(f, member, by_name)
        never = [p["name"] for p in f["saved"] if p["unsupported"]]
        if any(p["also"] for p in f["saved"] if p["unsupported"]):
            raise TableError("%s: Configure changes %s on its way, which is never supported" % (
                f["name"], ", ".join(never)))
        f["help"] += (" Never succeeds (%s not supported) and changes nothing: it is refused "
                      "before any instance is changed." % ", ".join(never)
                      if never or member.unsupported
                      else " A failure leaves every instance as it was.")
    if f["shape"] in ("plain", "configure"):
        if any(direction != "in" for _, direction in kinds):
            raise TableError("a plain function calls a member with inputs only")
        args = []
        for p in member.params:
            if p.kind == "enum":
                stem = snake(p.type[len("ZELKScanner"):-len("Enum")])
                params.append(("ViInt32", p.name, "a ZELKSCANNER_VAL_%s_* value" % stem))
                args.append("static_cast<%s>(%s)" % (p.type, p.name))
            elif p.kind in C_INPUTS:
                params.append((C_INPUTS[p.kind][0], p.name))
                args.append(C_INPUTS[p.kind][1] % p.name)
            else:
                raise TableError("parameter %s cannot come from C" % p.name)
        f["call"] = "%s(%s)" % (member.name, ", ".join(args))
        # A configure that never succeeds makes only the step that refuses it, which changes
        # nothing and reports under its own name: Configure itself when the driver refuses it
        # outright, else the put of the first property it sets that is never supported.
        f["refusal"], f["unused"] = None, []
        if configure and member.unsupported:
            f["refusal"] = f["call"]
        elif configure and never:
            names = [p.name for p in member.params]
            f["refusal"] = "put_%s(%s)" % (never[0], args[names.index(never[0])])
            f["unused"] = [name for name in names if name != never[0]]
    elif f["shape"] == "name":
        if kinds != [("LONG", "in"), ("BSTR", "retval")]:
            raise TableError("a name function calls get_Name (Index) of a collection")
        params += [("ViInt32", "Index", "1 for the first"), ("ViInt32", "NameBufferSize"),
                   ("ViChar[]", "Name")]
        f["call"] = "get_Name(Index, text)"
        f["size"], f["buffer"] = "NameBufferSize", "Name"
    elif f["shape"] == "entry":
        if kinds != [("BSTR", "retval")]:
            raise TableError("an entry function calls a member with one text result")
        params += [("ViInt32", "EntryBufferSize"), ("ViChar[]", "Entry")]
        f["call"] = "%s(text)" % member.name
        f["size"], f["buffer"] = "EntryBufferSize", "Entry"
    else:
        raise TableError("unknown shape %s" % f["shape"])
    f["params"] = [{"type": p[0], "name": p[1], "help": p[2] if len(p) > 2 else ""}
                   for p in params]


def snake(text):
    """PascalCase to UPPER_SNAKE_CASE: LXIDomain -> LXI_DOMAIN, DmmFunction2WireRes ->
    DMM_FUNCTION_2_WIRE_RES."""
    text = re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", text)
    text = re.sub(r"(?<=[A-Z])(?=[A-Z][a-z])", "_", text)
    text = re.sub(r"(?<=[A-Za-z])(?=[0-9])", "_", text)
    return text.upper()


# The IVI-C type of a property's COM type: its name, its code in the attribute table and the C++
# type of the value an export passes.
ATTRIBUTE_TYPES = {"LONG": ("ViInt32", 1), "enum": ("ViInt32", 1), "double": ("ViReal64", 3),
                   "VARIANT_BOOL": ("ViBoolean", 4), "BSTR": ("ViString", 6)}
INHERENT_IDS = range(1050000, 1060000)
OWN_IDS = range(1150000, 1160000)
IDENTITY = ("IIviComponentIdentity", "IIviDriverIdentity")


def attribute_road(item, member, by_name):
    """How a callback reaches the object of an attribute, as the C++ road type."""
    driver_class = members.CLASSES[0]["name"]
    if item["name"] in IDENTITY and not member.init_check:
        return "ivic::IdentityRoad"  # readable on session 0 too, from a fresh driver object
    if item["class"] == driver_class:
        return "ivic::DriverRoad<%s>" % item["name"]
    # An item interface: the collection of the driver whose Item gives it, or an interface that
    # an item leads to (the channel's characteristics) through that item's collection.
    collections = {m.retval.type: i["name"] for i in members.INTERFACES
                   if i["class"] == driver_class for m in i["members"]
                   if m.name == "get_Item" and m.retval is not None}
    if item["name"] in collections:
        return "ivic::ItemRoad<%s, %s>" % (collections[item["name"]], item["name"])
    for owner, collection in collections.items():
        if any(m.retval is not None and m.retval.type == item["name"] and m.road["kind"] ==
               "navigate" for m in by_name[owner]["members"]):
            return "ivic::FacetRoad<%s, %s, %s>" % (collection, owner, item["name"])
    raise TableError("no collection leads to %s" % item["name"])


def prepare_attributes(by_name):
    """The attribute table, sorted by id: every property row with an id and the constants."""
    rows = []
    seen = {}
    for item in members.INTERFACES:
        for member in item["members"]:
            if member.attr is None:
                continue
            where = "%s.%s" % (item["name"], member.name)
            if member.attr in seen:
                raise TableError("%s: attribute %d is %s's already" % (where, member.attr,
                                                                        seen[member.attr]))
            seen[member.attr] = where
            if member.kind != "kPropertyGet" or member.retval.kind not in ATTRIBUTE_TYPES:
                raise TableError("%s: an attribute id goes on the get_ row of a property of type "
                                 "long, double, boolean, text or enumeration" % where)
            if member.attr not in (INHERENT_IDS if item["external"] else OWN_IDS):
                raise TableError("%s: attribute %d is outside the %s range" % (
                    where, member.attr, "inherent" if item["external"] else "driver"))
            if (member.attr_name is None) == item["external"]:
                raise TableError("%s: an inherent attribute is named after IVI, any other after "
                                 "its interface and property" % where)
            # A word said twice in a row is said once: SYSTEM_ARM_COUNT, not SYSTEM_ARM_ARM_COUNT.
            words = snake(item["name"][len("IZELKScanner"):] + member.short).split("_")
            name = member.attr_name or "_".join(
                w for i, w in enumerate(words) if i == 0 or w != words[i - 1])
            type_name, code = ATTRIBUTE_TYPES[member.retval.kind]
            put = next((m for m in item["members"] if m.name == "put_" + member.short), None)
            road = attribute_road(item, member, by_name)
            iface = "IIviDriverIdentity" if road == "ivic::IdentityRoad" else item["name"]
            if type_name == "ViString":
                # The inherent texts return a warning before the copy's result.
                getter = "&ivic::GetText<%s, &%s::%s, %s>" % (
                    road, iface, member.name, "true" if item["external"] else "false")
            else:
                getter = "&ivic::GetValue<%s, &%s::%s, %s>" % (road, iface, member.name,
                                                                type_name)
            setter = None
            if put is not None:
                setter = "&ivic::SetValue<%s, &%s::%s, %s>" % (
                    road, iface, put.name,
                    "ViConstString" if type_name == "ViString" else type_name)
            help_text = member.desc or member.help or "%s of %s" % (member.short, item["name"])
            if member.unsupported and not member.desc:
                help_text += "; not supported: every get and set fails"
            rows.append({"id": member.attr, "name": name, "type": type_name, "code": code,
                         "getter": getter, "setter": setter,
                         "access": "refused" if member.unsupported else "rw" if put else "r",
                         "help": help_text,
                         "repcap": "Item" in road or "Facet" in road,
                         "enum": member.retval.type if member.retval.kind == "enum" else None})
    for id_, name, text in members.ATTR_CONSTANTS:
        if id_ in seen:
            raise TableError("constant %s: attribute %d is %s's already" % (name, id_, seen[id_]))
        seen[id_] = name
        rows.append({"id": id_, "name": name, "type": "ViString", "code": 6, "text": text,
                     "getter": "&ivic::GetConstantText<ivic::kAttributeText%d>" % id_,
                     "setter": None, "access": "r", "help": "Always \"%s\"." % text,
                     "repcap": False, "enum": None})
    names = [r["name"] for r in rows]
    dupes = {n for n in names if names.count(n) > 1}
    if dupes:
        raise TableError("attribute names used twice: %s" % ", ".join(sorted(dupes)))
    return sorted(rows, key=lambda r: r["id"])


def prepare_values():
    """The enumeration constants as C macros ZELKSCANNER_VAL_*, per enumeration; the driver's own
    HRESULTs are not attribute values and stay out."""
    blocks = []
    for e in members.ENUMS:
        if not all(v[0].startswith("ZELKScanner") for v in e["values"]):
            continue
        blocks.append({"name": e["name"], "values": [
            ("ZELKSCANNER_VAL_" + snake(v[0][len("ZELKScanner"):]), v[1]) for v in e["values"]]})
    return blocks


# ---- Library facades: the lists of the sub-drivers' interfaces, checked (facades.py writes them) ----

REPOSITORY = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)

# The library's type of a COM type: a value, and what a method takes it as.
LIB_TYPES = {"LONG": "std::int32_t", "enum": "std::int32_t", "double": "double",
             "VARIANT_BOOL": "bool", "BSTR": "std::string"}
# The arrays a library member of its own may take or give (no COM member has them all).
LIB_ARRAYS = {"SAFEARRAY(double)": "std::vector<double>",
              "SAFEARRAY(LONG)": "std::vector<std::int32_t>",
              "SAFEARRAY(VARIANT_BOOL)": "std::vector<bool>"}
# The wire types a request may carry for a setting of each library type (the link converts).
WIRE_TYPES = {"std::int32_t": ("std::int32_t",), "double": ("double", "float"), "bool": ("bool",),
              "std::string": ("std::string",)}
# What an initial value of each type may be: a literal, or for a double its arithmetic.
INITIALS = {"std::int32_t": r"-?[0-9]+", "bool": r"true|false", "std::string": r'"[^"\\]*"',
            "double": r"[-+]?[0-9][0-9.eE+-]*( [-+*/] [0-9][0-9.eE+-]*)*"}
CACHE_MEMBER = r"[A-Za-z_]\w*(\.[A-Za-z_]\w*)*"
def template_arguments(text):
    """The arguments of a template's argument list, split at its own commas."""
    arguments, depth, start = [], 0, 0
    for i, c in enumerate(text):
        depth += {"<": 1, ">": -1}.get(c, 0)
        if c == "," and depth == 0:
            arguments.append(text[start:i].strip())
            start = i + 1
    last = text[start:].strip()
    return arguments + [last] if last else arguments


def request_kind(type_):
    """What a request row's C++ type says: ("property", [wire, keys...]) for a get/put pair,
    ("read", [wire]) for a request that reads one value and sends none, ("request", None) for any
    other request."""
    if type_.startswith("Property<") and type_.endswith(">"):
        return "property", template_arguments(type_[len("Property<"):-1])
    if type_.startswith("Request<") and type_.endswith(">"):
        arguments = template_arguments(type_[len("Request<"):-1])
        if (len(arguments) == 2 and arguments[0] == "In<>" and arguments[1].startswith("Out<")):
            outputs = template_arguments(arguments[1][len("Out<"):-1])
            if len(outputs) == 1:
                return "read", outputs
    return "request", None


def request_rows(paths):
    """The rows and constants of request headers: name -> (kind, types, the name the row
    carries); a constant's kind is "constant"."""
    rows = {}
    for path in paths:
        with open(os.path.join(REPOSITORY, path), encoding="utf-8") as f:
            text = re.sub(r"//[^\n]*", "", f.read())
        for m in re.finditer(r"inline constexpr\s+([^;{=]+?)\s+(k\w+)\s*([{=])", text):
            type_, name, opener = " ".join(m.group(1).split()), m.group(2), m.group(3)
            if opener == "=":
                rows[name] = ("constant", [type_], None)
                continue
            label = re.match(r'[^}"]*"([^"]*)"', text[m.end():])
            rows[name] = request_kind(type_) + (label.group(1) if label else None,)
    return rows


def own_kind(type_, enums, by_name):
    """The kind of a type a library member of its own names: a COM type or one of LIB_ARRAYS."""
    return "own " + type_ if type_ in LIB_ARRAYS else classify(type_, enums, by_name)


def lib_type(kind, where="a value"):
    if kind.startswith("own ") and kind[4:] in LIB_ARRAYS:
        return LIB_ARRAYS[kind[4:]]
    if kind not in LIB_TYPES:
        raise TableError("%s of COM kind %s has no library type" % (where, kind))
    return LIB_TYPES[kind]


def lib_parameter(param, kind, text_input):
    """A method's parameter as the library declares it, a text input as its family takes one."""
    type_ = lib_type(kind, "parameter " + param.name)
    if param.direction == "in":
        return "%s %s" % (text_input if type_ == "std::string" else type_, param.name)
    if param.direction in ("out", "inout"):
        return "%s* %s" % (type_, param.name)
    raise TableError("parameter %s: a library method's parameters are inputs and outputs, its "
                     "result its return type" % param.name)


def body_columns(family, body, type_, writable, name, requests, caches):
    """The body columns of a property row, each checked by its role; none in a family whose
    bodies are all written by hand."""
    if not family["bodies"]:
        if body is not None:
            raise TableError("the family's bodies are written by hand: a row carries no body")
        return []
    if isinstance(body, dict) and body.get("kind") == "hand":
        body = ("HAND",)
    if not isinstance(body, tuple) or not body:
        raise TableError("a property needs a body: a form of the family and its columns, or HAND")
    form, columns = body[0], body[1:]
    roles = family["bodies"].get(form)
    if roles is None:
        raise TableError("unknown body form %s (the family has %s)"
                         % (form, ", ".join(family["bodies"])))
    if len(columns) != len(roles):
        raise TableError("%s takes %d columns (%s), not %d"
                         % (form, len(roles), ", ".join(roles), len(columns)))
    for role, value in zip(roles, columns):
        if not isinstance(value, str) or not value.strip():
            raise TableError("the %s column of %s is empty" % (role, form))
        if role == "request":
            request_column(value, requests, type_, writable, name, "selector" in roles,
                           family["requests"])
        elif role == "selector":
            if requests.get(value, ("",))[0] != "constant":
                raise TableError("selector %s is no constant of %s"
                                 % (value, ", ".join(family["requests"])))
        elif role == "cache":
            if not re.fullmatch(CACHE_MEMBER, value):
                raise TableError("cache %r is no member" % value)
            if value in caches:
                raise TableError("cache %s is another row's already" % value)
            caches.add(value)
        elif role == "initial":
            if not re.fullmatch(INITIALS[type_], value):
                raise TableError("initial value %r is no %s" % (value, type_))
        else:
            raise TableError("%s: unknown column role %s" % (form, role))
    return [form] + list(columns)


def request_column(value, requests, type_, writable, name, selected, paths):
    found = requests.get(value)
    if found is None or found[0] == "constant":
        raise TableError("%s is no request row of %s" % (value, ", ".join(paths)))
    kind, types, label = found
    if kind == "property":
        wire, keys = types[0], types[1:]
        if bool(keys) != selected:
            raise TableError("%s %s a selector, its body %s"
                             % (value, "takes" if keys else "takes no",
                                "does not" if keys else "does"))
    elif kind == "read" and not writable and not selected:
        wire = types[0]
    else:
        raise TableError("%s is no %s" % (value, "get/put pair" if writable else
                                          "get/put pair or read of one value"))
    if label != name:
        raise TableError("%s is the request row of %s" % (value, label))
    if wire not in WIRE_TYPES[type_]:
        raise TableError("%s carries a %s, the property is a %s" % (value, wire, type_))


# The columns of a facade row that shape the body the generator writes for its member.
BODY_COLUMNS = ["body", "copied", "later", "put"]


def refuse_columns(r, columns, what):
    """Refuses a row that gives any of `columns` (a body by its text, the others by a true flag):
    `what` takes none of them."""
    given = [c for c in columns if (r.get(c) is not None if c == "body" else r.get(c, False))]
    if given:
        raise TableError("%s takes no %s; this row gives %s" %
                         (what, ", ".join(columns), ", ".join(given)))


def facade_row(family, lst, r, com, enums, by_name, state):
    """The row text of one entry of a list, with what the scanner's facade carries of it."""
    com_members = {m.name: m for m in com["members"]} if com else {}
    name = r["name"]
    if r["kind"] == "scanner_place":
        placed = state["later"].pop(name, None)
        if placed is None:
            raise TableError("no property before it is marked later=True")
        return facades.Row("SCANNER", name, type=placed[0], scan=placed[1])
    if r["kind"] == "rows_of":
        return included_rows(family, name, state)
    overloads = state["overloads"]
    signature = tuple((p.type, p.direction) for p in r.get("params", ()))
    if r["kind"] == "own_method" and name in overloads:
        if signature in overloads[name]:
            raise TableError("listed twice with the same parameters")
        overloads[name].add(signature)
    elif name in state["names"]:
        raise TableError("listed twice")
    elif r["kind"] == "own_method":
        overloads[name] = {signature}
    state["names"].add(name)
    put_first = r.get("put_first", False)
    if r["kind"] == "row":
        if com is None:
            raise TableError("no COM interface reaches %s: an own_ row" % lst["lib_class"])
        method = com_members.get(name)
        get, put = com_members.get("get_" + name), com_members.get("put_" + name)
        if method is not None:
            return com_method_row(family, r, method, state)
        if get is None:
            raise TableError("%s has no member %s" % (com["name"], name))
        if get.road["kind"] == "navigate":
            raise TableError("%s.get_%s leads to another interface" % (com["name"], name))
        keys = [p for p in get.params if p is not get.retval]
        if keys:
            return com_lookup_row(family, r, get, keys, state)
        if r["put"] and put is not None:
            raise TableError("put=True on a property %s writes already" % com["name"])
        state["reached"] |= {get.name} | ({put.name} if put else set())
        type_ = lib_type(get.retval.kind)
        writable = put is not None or r["put"]
        if r["scanner_only"]:
            refuse_columns(r, BODY_COLUMNS + ["put_first"],
                           "a scanner_only row (the library has no member)")
            return facades.Row("SCANNER", name, type=type_,
                               scan="BARE" if writable else "BARE_GET")
        scan = "SCAN_GET" if r["put"] else "COPIED" if r["copied"] else "SCAN"
        if r["copied"] and r["put"]:
            raise TableError("the scanner carries the get alone, in its plain form only")
        if r["later"]:
            if not writable:
                raise TableError("only a property with a put is carried later")
            state["later"][name] = (type_, scan)
            scan = "LATER"
        if put_first and not writable:
            raise TableError("put_first=True on a property without a put")
        if put_first and scan != "SCAN":
            raise TableError("the scanner carries a put_first property in its plain form only")
        return property_row(family, name, type_, writable, scan, r["body"], state, put_first)
    if com_members.get(name) or com_members.get("get_" + name):
        raise TableError("%s has a member %s: a row() takes it from there" % (com["name"], name))
    if r["kind"] == "own_method":
        params = [(p, own_kind(p.type, enums, by_name)) for p in r["params"]]
        ret = lib_type(own_kind(r["ret"], enums, by_name), "the result") if r["ret"] else \
            "std::int32_t"
        return method_row(ret, name,
                          [lib_parameter(p, k, family["text_input"]) for p, k in params],
                          [p.name for p, _ in params], "NOSCAN")
    if r["kind"] == "own_indexed":
        return facades.Row("INDEXED", name, type=lib_type(classify(r["type"], enums, by_name)))
    if r["kind"] == "own_lookup":
        result = ("ItemInterface*" if r["result"] == members.ITEM else
                  lib_type(classify(r["result"], enums, by_name), "the result"))
        return lookup_row(family, name, r["key"], classify(r["key"], enums, by_name), result,
                          "NOSCAN")
    if r["type"] in LIB_ARRAYS:
        raise TableError("an array is taken or given by an own method only")
    type_ = lib_type(classify(r["type"], enums, by_name))
    if put_first and r["kind"] != "own_prop":
        raise TableError("put_first=True on a property without a put")
    if r.get("delegate") is not None:
        return get_as_row(name, type_, r["delegate"], r["body"], state)
    row = property_row(family, name, type_, r["kind"] == "own_prop", "NOSCAN", r["body"], state,
                       put_first)
    row.ahead = r.get("ahead", False)
    return row


def lookup_row(family, name, key, kind, result_type, scan):
    """A lookup by name or index: its key as the family's lookups take it, its result a library
    type or the collection's item interface."""
    if kind not in ("BSTR", "LONG"):
        raise TableError("a lookup's key is a name (BSTR) or an index (LONG), not %s" % key)
    key_type = family["key_input"] if kind == "BSTR" else lib_type(kind)
    return facades.Row("LOOKUP", name, key=key_type, result=result_type, scan=scan)


def com_lookup_row(family, r, get, keys, state):
    """The lookup a collection's COM getter with a key reaches (Item by name, Name by index): the
    scanner's facade carries it."""
    refuse_columns(r, BODY_COLUMNS + ["put_first", "scanner_only"], "a lookup")
    if len(keys) != 1:
        raise TableError("a lookup takes one key, not %d" % len(keys))
    state["reached"].add(get.name)
    result = ("ItemInterface*" if get.retval.kind == "interface" else
              lib_type(get.retval.kind, "the result"))
    return lookup_row(family, r["name"], keys[0].type, keys[0].kind, result, "SCAN")


def get_as_row(name, type_, delegate, body, state):
    """A get whose delegate has a name of its own (a collection's list of names, delegate List)."""
    if body is not None:
        raise TableError("a get with a delegate of its own takes no body")
    if not isinstance(delegate, str) or not re.fullmatch(r"[A-Za-z_]\w*", delegate):
        raise TableError("delegate %r is no name" % (delegate,))
    if delegate == name:
        raise TableError("delegate %s is the get's own name: an own_get without delegate" % name)
    if delegate in state["delegates"]:
        raise TableError("delegate %s is %s's already" % (delegate, state["delegates"][delegate]))
    state["delegates"][delegate] = name
    return facades.Row("GET_AS", name, delegate=delegate, type=type_)


def included_rows(family, lib_class, state):
    """Another family's list, its rows at this place of this one."""
    found = next(((key, f, l) for key, f in members.FACADES.items() for l in f["lists"]
                  if l["lib_class"] == lib_class), None)
    if found is None:
        raise TableError("rows_of: no list is %s" % lib_class)
    key, other, lst = found
    if other is family:
        raise TableError("rows_of: %s is a list of the same family" % lib_class)
    if not lst["library"]:
        raise TableError("rows_of: %s is the scanner's own list, no library interface"
                         % lib_class)
    for r in lst["rows"]:
        if r["name"] in state["names"] and r["kind"] != "own_method":
            raise TableError("listed twice (by %s)" % lib_class)
        state["names"].add(r["name"])
    return facades.Row("INCLUDE", lib_class, included=lst)


def com_method_row(family, r, method, state):
    refuse_columns(r, BODY_COLUMNS + ["scanner_only"], "a method (its body is written by hand)")
    state["reached"].add(method.name)
    inputs = [p for p in method.params if p is not method.retval]
    names = r["names"] or [p.name for p in inputs]
    if len(names) != len(inputs):
        raise TableError("%d names for %d parameters" % (len(names), len(inputs)))
    params = []
    for p, n in zip(inputs, names):
        renamed = members.Param(p.type, n, p.direction)
        params.append(lib_parameter(renamed, p.kind, family["text_input"]))
    ret = lib_type(method.retval.kind, "the result") if method.retval else "std::int32_t"
    return method_row(ret, method.name, params, names, "SCAN")


def method_row(ret, name, params, args, scan):
    return facades.Row("METHOD", name, ret=ret, params=list(params), args=list(args), scan=scan)


def property_row(family, name, type_, writable, scan, body, state, put_first=False):
    columns = body_columns(family, body, type_, writable, name, state["requests"],
                           state["caches"])
    kind = "PROPERTY_PUT_FIRST" if put_first else "PROPERTY" if writable else "GET"
    return facades.Row(kind, name, type=type_, scan=scan, body=columns)


def prepare_facades(enums, by_name):
    """Each family's lists: every row checked and turned into a facades.Row; a refusal names the
    list and row and gives the line of members.py the row stands at."""
    served = {}
    implementations = {}
    lists = {l["lib_class"]: l for f in members.FACADES.values() for l in f["lists"]}
    for family in members.FACADES.values():
        requests = request_rows(family["requests"])
        for lst in family["lists"]:
            where = lst["lib_class"]
            line = lst["line"]
            com = None
            if lst["com"] is not None:
                com = by_name.get(lst["com"])
                if com is None:
                    raise TableError(at(line, "%s: unknown COM interface %s" % (where, lst["com"])))
                if lst["com"] in served:
                    raise TableError(at(line, "%s: %s reaches %s already" % (
                        where, lst["com"], served[lst["com"]])))
                served[lst["com"]] = where
            if not lst["rows"]:
                raise TableError(at(line, "%s: a list without rows" % where))
            state = {"names": set(), "overloads": {}, "caches": set(), "later": {},
                     "reached": set(), "requests": requests, "delegates": {}}
            lines = []
            for r in lst["rows"]:
                try:
                    lines.append(facade_row(family, lst, r, com, enums, by_name, state))
                except TableError as error:
                    raise TableError(at(r.get("line") or line, "%s.%s: %s" % (
                        where, r["name"], error))) from None
            for name in state["later"]:
                raise TableError(at(line, "%s.%s: marked later=True but has no scanner_place"
                                    % (where, name)))
            for delegate, name in state["delegates"].items():
                if delegate in state["names"]:
                    raise TableError(at(line, "%s.%s: delegate %s is another row's name"
                                        % (where, name, delegate)))
            # Every body that calls the library (directly or on a library item) has the member it
            # calls.
            for m in com["members"] if com else []:
                if m.road["kind"] in ("library", "item") and m.name not in state["reached"]:
                    raise TableError(at(line, "%s.%s: no row of %s serves it"
                                        % (com["name"], m.name, where)))
            try:
                check_generation(lst, lines, lists, implementations)
            except TableError as error:
                raise TableError(at(line, "%s: %s" % (where, error))) from None
            if not lst["library"]:
                # The scanner's own list: its facade carries every row.
                for row in lines:
                    if row.scan == "NOSCAN":
                        row.scan = "SCAN"
            lst["lines"] = lines
    return members.FACADES


HEADS = ("constructor", "destructor", "no_copies")


def check_generation(lst, rows, lists, implementations):
    """What the generator writes of a list: its interface's head and the parts of its layout, the
    class that implements it written whole by no other list, and a collection's operations each
    one of its item set."""
    for token in lst["head"]:
        if token not in HEADS:
            raise TableError("unknown head member %r (the head names %s)" % (token,
                                                                            ", ".join(HEADS)))
    for part in lst["layout"]:
        if part[0] == "delegates_of" and part[1] not in lists:
            raise TableError("delegates_of: no list is %s" % part[1])
        if part[0] not in ("operations", "delegates", "delegates_of", "pointers"):
            raise TableError("unknown layout part %r" % (part,))
    imp = lst["imp"]
    if imp is None:
        return
    if imp["class"] in implementations and (imp["whole"] or imp["collection"]):
        raise TableError("%s implements %s already" % (imp["class"],
                                                       implementations[imp["class"]]))
    implementations[imp["class"]] = lst["lib_class"]
    if imp["collection"]:
        if not lst["item"]:
            raise TableError("a collection's implementation needs the list's item interface")
        for row in rows:
            if row.kind == "METHOD" and facades.set_operation(row.name) is None:
                raise TableError("%s is no operation of a collection's item set (Add, Remove, "
                                 "DisableAll, RemoveAll...)" % row.name)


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
        texts.update(facades.outputs(model["facades"]))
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


def refusal(error):
    """A refusal as the generator prints it: where in codegen/members.py, then why."""
    text = str(error)
    return "codegen/" + text if text.startswith("members.py:") else "codegen/members.py: " + text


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
