"""Checks the statuses and the IVI-C rows of the member table (the functions, the attributes and
their values) and derives each function's C parameters and call."""

import os
import re

import members
from table_error import TableError, at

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
        messages += check_status(s, codes, seen)
    own = {m["value"] - (1 << 32) if m["value"] >= 1 << 31 else m["value"]
           for m in messages if not m["raised"]}
    for e in members.ENUMS:
        for name, value in e["values"]:
            if name.startswith("E_ZELKSCANNER_") and value not in own:
                raise TableError("%s: %s is no HRESULT of a message" % (e["name"], name))
    messages.sort(key=lambda m: m["id"])
    return messages, [m for m in messages if m["raised"]]


def check_status(s, codes, seen):
    """One status row, its keys once (`seen` holds those of the rows before it); its message, if
    any, with its HRESULT's value and the count of its inserts, as a list of at most one."""
    keys = [("name", s["name"]), ("status", s["status"])]
    if s["hresult"] is not None:
        if s["hresult"] not in codes:
            raise TableError(at(s.get("where"), "status %s: %s is no code of status.def"
                                % (s["name"], s["hresult"])))
        keys.append(("HRESULT", codes[s["hresult"]][0]))
    m = s["message"]
    if m is not None:
        if s["hresult"] is None:
            raise TableError(at(s.get("where"), "status %s: a message needs an HRESULT"
                                % s["name"]))
        keys += [("message id", m["id"]), ("message", m["name"])]
        m["hresult"] = s["hresult"]
        m["value"] = codes[s["hresult"]][0]
        m["inserts"] = max([int(n) for n in re.findall(r"%([1-9])", m["text"])] or [0])
        where = m.get("where") or s.get("where")
        if m["inserts"] > 3:
            raise TableError(at(where, "message %s: more than three inserts" % m["name"]))
        if m["raised"] and not codes[s["hresult"]][1]:
            raise TableError(at(where, "message %s: the library cannot raise %s, which has no "
                                "row" % (m["name"], s["hresult"])))
    for key in keys:
        if key in seen:
            raise TableError(at(s.get("where"), "status %s: %s %s listed twice"
                                % (s["name"], key[0], key[1])))
        seen.add(key)
    s["signed"] = s["status"] - (1 << 32) if s["status"] >= 1 << 31 else s["status"]
    return [m] if m is not None else []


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
                raise TableError(at(f.get("where"), "%s: %s" % (f["name"], error))) from None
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


def check_attribute(item, member, seen):
    """An attribute id once, on the get_ row of a property of an attribute type, in its range, its
    name after IVI for an inherent attribute, else derived. A refusal gives the row's place, and
    of a clash the place of the row that has the id already."""
    name = "%s.%s" % (item["name"], member.name)
    if member.attr in seen:
        raise TableError(at(member.where, "%s: attribute %d is already %s" % (
            name, member.attr, seen[member.attr])))
    seen[member.attr] = "%s's%s" % (name, " (%s)" % member.where if member.where else "")
    if member.kind != "kPropertyGet" or member.retval.kind not in ATTRIBUTE_TYPES:
        raise TableError(at(member.where, "%s: an attribute id goes on the get_ row of a property "
                            "of type long, double, boolean, text or enumeration" % name))
    if member.attr not in (INHERENT_IDS if item["external"] else OWN_IDS):
        raise TableError(at(member.where, "%s: attribute %d is outside the %s range" % (
            name, member.attr, "inherent" if item["external"] else "driver")))
    if (member.attr_name is None) == item["external"]:
        raise TableError(at(member.where, "%s: an inherent attribute is named after IVI, any "
                            "other after its interface and property" % name))


def attribute_name(interface, prop):
    """The attribute macro's name after ZELKSCANNER_ATTR_: the interface's words after IZELKScanner,
    then the property's, each name split on its own, so that an acronym at the end of one does not
    run into one at the start of the other (ACFilter of IZELKScannerDmmAC: DMM_AC, AC_FILTER). A
    word said twice in a row is said once: SYSTEM_ARM_COUNT, not SYSTEM_ARM_ARM_COUNT; and
    DMM_AC_FILTER."""
    words = [word for name in (interface[len("IZELKScanner"):], prop)
             for word in snake(name).split("_") if word]
    return "_".join(w for i, w in enumerate(words) if i == 0 or w != words[i - 1])


def attribute_row(item, member, by_name):
    """The attribute table's row of a property: its C name, type, getter, setter and help."""
    name = member.attr_name or attribute_name(item["name"], member.short)
    type_name, code = ATTRIBUTE_TYPES[member.retval.kind]
    put = next((m for m in item["members"] if m.name == "put_" + member.short), None)
    road = attribute_road(item, member, by_name)
    iface = "IIviDriverIdentity" if road == "ivic::IdentityRoad" else item["name"]
    if type_name == "ViString":
        # The inherent texts return a warning before the copy's result.
        getter = "&ivic::GetText<%s, &%s::%s, %s>" % (
            road, iface, member.name, "true" if item["external"] else "false")
    else:
        getter = "&ivic::GetValue<%s, &%s::%s, %s>" % (road, iface, member.name, type_name)
    setter = None
    if put is not None:
        setter = "&ivic::SetValue<%s, &%s::%s, %s>" % (
            road, iface, put.name, "ViConstString" if type_name == "ViString" else type_name)
    help_text = member.desc or member.help or "%s of %s" % (member.short, item["name"])
    if member.unsupported and not member.desc:
        help_text += "; not supported: every get and set fails"
    return {"id": member.attr, "name": name, "type": type_name, "code": code,
            "getter": getter, "setter": setter,
            "access": "refused" if member.unsupported else "rw" if put else "r",
            "help": help_text, "repcap": "Item" in road or "Facet" in road,
            "enum": member.retval.type if member.retval.kind == "enum" else None}


def prepare_attributes(by_name):
    """The attribute table, sorted by id: every property row with an id and the constants."""
    rows = []
    seen = {}
    for item in members.INTERFACES:
        for member in item["members"]:
            if member.attr is not None:
                check_attribute(item, member, seen)
                rows.append(attribute_row(item, member, by_name))
    for id_, name, text in members.ATTR_CONSTANTS:
        if id_ in seen:
            raise TableError("constant %s: attribute %d is already %s" % (name, id_, seen[id_]))
        seen[id_] = "constant %s's" % name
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


