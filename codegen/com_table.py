"""Checks the COM interfaces of the member table, their roads and classes, and derives what the
table never spells out: DISPIDs, qualified names, body names, the C++ signature, each parameter's
trace record and zero, which parameters are tested for NULL (in signature order), each body's
road and which class serves each interface."""

import re

import members
from table_error import TableError, at

SCALARS = {"BSTR", "VARIANT_BOOL", "LONG", "double"}
ARRAY = "SAFEARRAY(double)"
DISPID_BASE = 0x60000000
GUID_PATTERN = r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}"
MAX_RECORDS = 24  # the trace takes at most 25 entries, the last a NULL terminator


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
            accessor = "Get" if member.kind == "kPropertyGet" else "Put"
            found["call"] = "%s.%s" % (member.short, accessor)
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




def check_interfaces():
    """The COM side of the table checked: each enumeration and interface once, every GUID well
    formed and once, each interface's base known, each member checked with its facts derived,
    each interface served by one class, each road of a known member. Returns the enumerations and
    the interfaces by name."""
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
    for item in members.INTERFACES:
        prepare_interface(item, enums, by_name)
    check_classes(by_name, guids)
    check_roads(by_name)
    for imp in members.IMPORTS:
        if not re.fullmatch(GUID_PATTERN, imp["guid"]):
            raise TableError("import %s: malformed GUID" % imp["name"])
    return enums, by_name


def chain_of(item, by_name):
    """An interface's base chain from the first base below IUnknown, the interface last."""
    chain = [item]
    while chain[0]["base"] != "IUnknown":
        chain.insert(0, by_name[chain[0]["base"]])
    return chain


def prepare_interface(item, enums, by_name):
    """An interface's depth, its members checked in order (a refusal names the member and where
    it is written), and the members its entry implements: its base chain's, then its own, each
    with the facts of the interface that declares it."""
    chain = chain_of(item, by_name)
    item["depth"] = len(chain)
    names = set()
    previous = None
    for position, member in enumerate(item["members"]):
        try:
            prepare_member(item, member, names, position, previous, enums, by_name)
        except TableError as error:
            raise TableError(at(member.where, "%s.%s: %s" % (item["name"], member.name,
                                                             error))) from None
        previous = member
    item["all_members"] = [m for i in chain for m in i["members"]]


def check_classes(by_name, guids):
    """Every interface served by exactly one class (the first class serves the inherent ones); a
    class derives one entry per interface that no other of its interfaces derives from, a base
    (IIviDriver under IZELKScanner) answered by the derived interface's entry."""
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
    for cls in members.CLASSES:
        derived = {}
        for name in cls["interfaces"]:
            for base in chain_of(by_name[name], by_name)[:-1]:
                derived.setdefault(base["name"], name)
        cls["entries"] = [n for n in cls["interfaces"] if n not in derived]
        cls["rows"] = [(n, derived.get(n, n)) for n in cls["interfaces"]]
    for item in members.INTERFACES:
        if item["name"] not in served:
            raise TableError("%s: no class serves it" % item["name"])
        item["class"] = served[item["name"]]


def check_roads(by_name):
    """Every road of a known interface and member ("*", "get_*" and "put_*" for all of them)."""
    for name, rows in members.ROADS.items():
        if name not in by_name:
            raise TableError("roads of unknown interface %s" % name)
        known = {m.name for m in by_name[name]["members"]}
        for member in rows:
            if member not in ("*", "get_*", "put_*") and member not in known:
                raise TableError("%s: road of unknown member %s" % (name, member))
