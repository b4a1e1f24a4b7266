"""The forms the member table's rows are written in (the table files of this folder use them).

A row is written once in a table file and everything else is derived from it by generate.py.
Helpers write the common shapes of a COM member:

    prop("Delay", "double")                 # get_Delay [out,retval] + put_Delay [in]
    getter("SerialNumber", "BSTR")          # get_ only
    nav("Switch", "IZELKScannerSwitch")     # navigation getter: no init check
    method("Add", In("BSTR", "SetupPhase"), In("BSTR", "SweepPhase"))

Parameter types are the COM types: BSTR, VARIANT_BOOL, LONG, double, an enumeration name,
SAFEARRAY(double) or an interface name. Directions are "in", "out", "inout" and "retval". Then
the forms of a body's road, of the library's facade lists, of a status and of an IVI-C function.

Every row and list keeps where it is written (table_line): a refusal of the generator gives it.
"""

import os
import sys

# The forms, for the table files (`from members.forms import *`).
__all__ = ["table_line", "Param", "In", "Out", "InOut", "Retval", "Member", "method", "getter",
           "prop", "nav", "items", "interface", "enum", "lib", "delegated", "item",
           "collection", "framework", "facade", "delegates_of", "child", "pointers",
           "implemented", "scanner_facade", "row", "own_method", "own_prop", "own_get",
           "own_indexed", "own_lookup", "scanner_place", "rows_of", "family", "written_as_cpp",
           "role", "scan_object", "forwarded", "status", "message", "cfunc", "plain", "name_of",
           "entry", "configure", "I", "HAND", "MISSING", "OPERATIONS", "DELEGATES", "ITEM"]

HERE = os.path.dirname(os.path.abspath(__file__))
# The IIDs of the driver's own interfaces.
I = "{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F1%02X}"


def table_line():
    """Where the table's statement that is being run stands, "members/<file>.py:<line>": the
    place a row is written (None for a row made outside the table files)."""
    frame = sys._getframe(1)
    while frame is not None:
        name = frame.f_code.co_filename
        if (os.path.dirname(os.path.abspath(name)) == HERE and
                frame.f_code.co_name == "<module>"):
            return "members/%s:%d" % (os.path.basename(name), frame.f_lineno)
        frame = frame.f_back
    return None


class Param:
    def __init__(self, type_, name, direction):
        self.type = type_
        self.name = name
        self.direction = direction


def In(type_, name="val"):
    return Param(type_, name, "in")


def Out(type_, name):
    return Param(type_, name, "out")


def InOut(type_, name):
    return Param(type_, name, "inout")


def Retval(type_):
    return Param(type_, "val", "retval")


class Member:
    """attr: the IVI-C attribute id of a property (on its get_ row); attr_name: the name after
    ZELKSCANNER_ATTR_ in the C header, where it is not derived from interface and property (the
    IVI inherent attributes keep their IVI names); unsupported: the driver refuses the member
    every time (0x80047011); desc: what the member is for a C programmer (unit, range, what it
    does), the comment of its attribute or function in ZELKScanner.h; without one the header says
    the type library's help, else "<Property> of <Interface>"; run_as: the entry also offers
    RunAs<Name>(parameters, body), which runs another body as this member (its context, checks
    and trace record), for a form of the member outside the type library."""

    def __init__(self, name, params, init_check=True, help="", help_context=0, wrapped=True,
                 attr=None, attr_name=None, unsupported=False, desc="", run_as=False):
        self.name = name
        self.params = list(params)
        self.init_check = init_check
        self.help = help
        self.help_context = help_context
        self.wrapped = wrapped
        self.attr = attr
        self.attr_name = attr_name
        self.unsupported = unsupported
        self.desc = desc
        self.run_as = run_as
        self.where = table_line()


def method(name, *params, init_check=True, help="", help_context=0, desc="", run_as=False,
           unsupported=False):
    return [Member(name, params, init_check, help, help_context, unsupported=unsupported,
                   desc=desc, run_as=run_as)]


def getter(name, type_, init_check=True, help="", help_context=0, attr=None, attr_name=None,
           desc=""):
    """A read-only property; with attr, a read-only IVI-C attribute."""
    return [Member("get_" + name, [Retval(type_)], init_check, help, help_context, attr=attr,
                   attr_name=attr_name, desc=desc)]


def prop(name, type_, init_check=True, help="", help_context=0, attr=None, attr_name=None,
         unsupported=False, desc=""):
    """A read-write property; with attr, a read-write IVI-C attribute; unsupported: both
    accessors are always refused."""
    return [Member("get_" + name, [Retval(type_)], init_check, help, help_context, attr=attr,
                   attr_name=attr_name, unsupported=unsupported, desc=desc),
            Member("put_" + name, [In(type_)], init_check, help, help_context,
                   unsupported=unsupported, desc=desc)]


def nav(name, interface, help="", help_context=0):
    """A getter that leads to another interface of the same object: no init check."""
    return getter(name, interface, init_check=False, help=help, help_context=help_context)


def items(item_interface, noun, count_attr=None):
    """A collection's Count, Item by name and Name by 1-based index; count_attr is the IVI-C
    attribute id of the count."""
    return [Member("get_Count", [Retval("LONG")], help="The number of %ss." % noun,
                   attr=count_attr),
            Member("get_Item", [In("BSTR", "Name"), Retval(item_interface)],
                   help="The %s of that name." % noun),
            Member("get_Name", [In("LONG", "Index"), Retval("BSTR")],
                   help="The %s name at that 1-based index." % noun)]


def interface(name, iid, members, base="IUnknown", external=False, help="", help_context=0):
    rows = []
    for group in members:
        rows.extend(group)
    return {"name": name, "iid": iid, "base": base, "members": rows, "external": external,
            "help": help, "help_context": help_context}


def enum(name, guid, *values):
    return {"name": name, "guid": guid, "values": list(values)}


# ---- Body roads ----
#
# A navigation getter (nav) needs no row: it answers another interface of the same object. Every
# other member runs one of:
#
#   lib(facade)              the library operation of the member's name on the library object's
#                            facade ("" = the library object itself), converting arguments and
#                            results (com::Bridge); delegate=True goes through the facade's
#                            property delegate of that property; handed=True hands the caller's
#                            output pointer to the operation, which writes it; stored=True keeps
#                            the status in the result record (a warning still gives S_OK);
#                            returns=True: the operation returns the member's result instead of
#                            a status. A facade below another is written "Dmm->AC".
#   item(part)               on an item object: its library item, looked up by the item's name
#                            on every call (T::GetLibraryItem), then the operation of the
#                            member's name on it (or on its part, "Characteristics"), converting
#                            as lib() does; the error goes through the item's driver
#   collection(class)        a collection's get_Count, get_Item or get_Name over the driver's
#                            items of that class (T::CollectionCount, ...Item, ...Name)
#   framework()              the framework driver root's operation of the member's name
#   HAND                     a body written by hand in the class
#
# "*" gives the road of every member of an interface that has no row of its own; a member with
# no road answers E_NOTIMPL.


def lib(facade="", op=None, delegate=False, handed=False, stored=False, returns=False):
    return {"kind": "library", "facade": facade, "op": op, "delegate": delegate,
            "handed": handed, "stored": stored, "returns": returns}


def delegated(facade):
    """Every property of the facade through its delegate, methods directly."""
    return {"*": lib(facade), "get_*": lib(facade, delegate=True),
            "put_*": lib(facade, delegate=True)}


def item(part="", op=None, handed=False):
    return {"kind": "item", "part": part, "op": op, "handed": handed}


def collection(class_name):
    return {"kind": "collection", "class": class_name}


def framework(op=None):
    return {"kind": "framework", "op": op}


HAND = {"kind": "hand"}
MISSING = {"kind": "missing"}


# ---- Library facades ----
#
# A facade family is the member lists of one sub-driver's interfaces, each list in the library's
# own virtual order (callers in other sub-drivers depend on it). generate.py checks the lists and
# facades.py writes them as C++: the Lib* interfaces, the Imp* declarations, caches and bodies,
# the scanner's facades with their forwarders, and what the com tests take from them.
#
#   facade(lib_class, com_interface, rows, note="", ...)
#       one list; com_interface is the COM interface whose members the rows serve, None when no
#       COM member reaches the library interface; note says what the operations do, in the
#       comment above the interface; the other columns say what is written of it (below)
#   row(name, body=None, copied=False, later=False, put=False, names=())
#       the library's member for the COM member `name` (a method, or a property by its short
#       name), of its kind, type and parameters: a COM long or enumeration is a std::int32_t, a
#       VARIANT_BOOL a bool, a BSTR a std::string (a method takes it as const std::string&), a
#       method returns std::int32_t or its [out,retval]'s type; names: the parameter names where
#       the library's differ; put=True: a property the COM interface only reads has a put here;
#       scanner_only=True: the library has no member, the scanner's facade alone carries the
#       property, without a delegate; a COM getter with a key (a collection's Item and Name) is a
#       lookup
#   own_method(name, *params, ret=None), own_prop(name, type, body), own_get(name, type, body)
#       a library member no COM member reaches, its types written as the COM types above; an
#       own_method may be listed again with other parameters (an overload) and may take or give
#       SAFEARRAY(double), SAFEARRAY(LONG) or SAFEARRAY(VARIANT_BOOL) (a std::vector);
#       own_get(..., delegate=D): the get's delegate is D (a collection's list of names, List);
#       own_get(..., delegate=False): the get has no delegate (the scanner's LinkLost, which the
#       driver asks through the operation alone);
#       own_get(..., ahead=True): its delegate comes before those of the rows above it
#   own_lookup(name, key, result)
#       a library lookup no COM member reaches: Result get_Name(Key), the key a name (BSTR) or an
#       index (LONG), the result a COM type or ITEM, the collection's item interface
#   own_indexed(name, type)
#       a value at a 1-based index through an output, with an indexed delegate
#   scanner_place(name)
#       where the scanner's facade carries the property `name` that is marked later=True
#   rows_of(lib_class)
#       the rows of another family's list at this place
#
# What the scanner's facade carries follows from the COM members: every row a COM member
# reaches and nothing else; of a property the COM interface only reads, its get alone.
# copied=True: the facade's get writes the caller's output only on success (the enumerated
# settings, scanner/scanner_facade.h); later=True: the facade carries the property at its
# scanner_place instead. put_first=True (row or own_prop): the library declares the put before
# the get (the scanner's facade carries such a property in its plain form only).
#
# A property's body: a form of the family and its columns, each column of a role: "request" a
# request row of the family's request headers, whose name is the property's; "selector" a
# constant there; "cache" the member that keeps the value, once per list; "initial" its first
# value, C++ text written as it stands. HAND: the bodies are written by hand. A method's body is
# always written by hand. A family without body forms has its bodies written by hand, and its
# rows carry no body.
#
# Every row and list keeps the file and line it stands at (table_line): a refusal of the generator
# gives them.


def facade(lib_class, com_interface, rows, note="", base=None, layout=None, item=None, imp=None,
           scanner=None, library=True, head=None, to_inherent=False):
    """A list: the library interface `lib_class` over the COM interface it serves (None: none).
    base: the interface it derives from; layout: its members' order, OPERATIONS, DELEGATES,
    delegates_of(list) and pointers(...) (by default its operations, then its delegates); item: a
    collection's item interface; imp: how the library implements it (implemented(...)); scanner:
    the scanner's facade that carries its rows (scanner_facade(...)); library=False: the list is
    the scanner's own (lib_class its facade interface), every row carried, no library interface
    written. head: the special members the interface declares, of "constructor", "destructor"
    and "no_copies" (by default all three, only the destructor for an interface with a base);
    to_inherent=True: the life cycle, whose overrides in a top object that declares it again
    beside ImpInherent go to ImpInherent's (<folder>/to_inherent.inc)."""
    return {"lib_class": lib_class, "com": com_interface, "rows": list(rows),
            "note": note, "base": base, "layout": list(layout or [OPERATIONS, DELEGATES]),
            "item": item, "imp": imp, "scanner": scanner, "library": library,
            "head": tuple(head or (("destructor",) if base else
                                   ("constructor", "destructor", "no_copies"))),
            "to_inherent": to_inherent, "where": table_line()}


OPERATIONS = ("operations",)
DELEGATES = ("delegates",)


def delegates_of(lib_class):
    """The delegates of another list's rows, bound to this interface (the life cycle's
    Initialized, of a top object that derives from LibInherent)."""
    return ("delegates_of", lib_class)


def child(type_, name, implementation=None):
    """A child object: the public pointer `Type* Name = nullptr;`, set by the implementation (or
    made by the scanner's facade as `implementation` on the same session and state)."""
    return {"type": type_, "name": name, "implementation": implementation}


def pointers(*children):
    return ("pointers", list(children))


def implemented(class_, whole=False, note="", collection=False):
    """The class that implements a list: whole=True, a class whose members are all rows, written
    whole by the generator; else a hand-written class that includes its override declarations
    (and its caches) from the generated <class>.inc (and <class>_caches.inc). collection=True: a
    system collection over lxi::Collection, whose <class>.inc defines the members over its item
    set (named_items.h): the list getter, Count, Item and Name the set's, Add, Remove and the
    remove-all operation refused, DisableAll every member turned off; a property is declared
    there and written by hand."""
    return {"class": class_, "whole": whole, "note": note, "collection": collection}


def scanner_facade(lib, imp, target, children=(), note="", whole=True, extends=None, item=None,
                   forwards=True, form="forward"):
    """The scanner's facade of a list: its interface `lib`, its class `imp` whose operations go
    to the sub-driver object `target` (found by the hand-written Target()), and its children in
    the order of its members. whole=False: `imp` is written by hand and includes its override
    declarations (<class>.inc); extends: the scanner's interface is the library's interface of
    that name, unchanged; item: a collection's item interface; forwards=False: its bodies are
    written by hand (no forwarders); form="access": a whole class over its access to the
    sub-drivers (scanner/facade_access.h), its constructor and bodies written by hand; imp=None:
    the facade's class is written by hand whole."""
    if imp is None:
        whole, forwards = False, False
    if form == "access":
        forwards = False
    return {"lib": lib, "imp": imp, "target": target, "children": list(children), "note": note,
            "whole": whole, "extends": extends, "item": item, "forwards": forwards,
            "form": form}


def row(name, body=None, copied=False, later=False, put=False, names=(), put_first=False,
        scanner_only=False):
    return {"kind": "row", "name": name, "body": body, "copied": copied, "later": later,
            "put": put, "names": list(names), "put_first": put_first,
            "scanner_only": scanner_only, "where": table_line()}


def own_method(name, *params, ret=None):
    return {"kind": "own_method", "name": name, "params": list(params), "ret": ret,
            "where": table_line()}


def own_prop(name, type_, body=None, put_first=False):
    return {"kind": "own_prop", "name": name, "type": type_, "body": body,
            "put_first": put_first, "where": table_line()}


def own_get(name, type_, body=None, delegate=None, ahead=False):
    """delegate: the name of the get's delegate when it is not the get's own, False for a get
    without one; ahead=True: the get's delegate comes before the delegates of the rows above it (a
    collection's Count before Item and Name), its operation stays at its place."""
    return {"kind": "own_get", "name": name, "type": type_, "body": body, "delegate": delegate,
            "ahead": ahead, "where": table_line()}


def own_indexed(name, type_):
    """A value at a 1-based index given through an output, get_Name(index, Type* val), with an
    indexed delegate (a collection's Name as PropertyDelegate::GetIndexedString reads it)."""
    return {"kind": "own_indexed", "name": name, "type": type_, "where": table_line()}


ITEM = "item"  # the result of a collection's lookup that gives one of its items


def own_lookup(name, key, result):
    return {"kind": "own_lookup", "name": name, "key": key, "result": result,
            "where": table_line()}


def scanner_place(name):
    return {"kind": "scanner_place", "name": name, "where": table_line()}


def rows_of(lib_class):
    return {"kind": "rows_of", "name": lib_class, "where": table_line()}


def family(title, requests, bodies, lists, text_input="const std::string&", key_input=None,
           generated=None):
    """title: whose interfaces, for the heads of the generated files; requests: the request
    headers (from the repository root) whose rows and constants the bodies name; bodies: each body
    form with the roles of its columns (none: the bodies are written by hand and the rows carry
    none); text_input: how the family's methods take a text; key_input: how its lookups take a
    name, when not as text_input; generated: where its files go (written_as_cpp(...))."""
    return {"title": title, "requests": list(requests), "bodies": bodies, "lists": list(lists),
            "text_input": text_input, "key_input": key_input or text_input, **generated}


def written_as_cpp(folder, key, interface_includes=(), body_includes=(), scanner_includes=(),
                   forwarder_includes=(), note=""):
    """Where a family written as C++ puts its files: below `folder` its interfaces
    (<key>_interfaces.h), its implementations whose members are all rows
    (<key>_implementations.h), the bodies of its rows (<key>_bodies.cpp) and each hand-written
    implementation's overrides and caches (<class>.inc, <class>_caches.inc); below
    libzelk/scanner the scanner's facade interfaces (<key>_facade_interfaces.h), classes
    (<key>_facades.h) and forwarders (<key>_forwarders.cpp). The includes: what the interfaces,
    the bodies, the scanner's facade classes and its forwarders need besides their own; note: what
    the head of the interfaces says of them all."""
    return {"folder": folder, "key": key, "note": note,
            "interfaces": "%s/%s_interfaces.h" % (folder, key),
            "implementations": "%s/%s_implementations.h" % (folder, key),
            "bodies_file": "%s/%s_bodies.cpp" % (folder, key),
            "scanner_interfaces": "libzelk/scanner/%s_facade_interfaces.h" % key,
            "scanner_facades": "libzelk/scanner/%s_facades.h" % key,
            "scanner_forwarders": "libzelk/scanner/%s_forwarders.cpp" % key,
            "interface_includes": list(interface_includes), "body_includes": list(body_includes),
            "scanner_includes": list(scanner_includes),
            "scanner_forwarder_includes": list(forwarder_includes)}


# ---- Members outside the lists ----


def role(name, number):
    """A trigger role of the scan objects: get_<name>, put_<name> and the delegate <name>, each
    body one call of the object's GetRole or PutRole with the role's number (a C++ constant)."""
    return {"name": name, "number": number, "where": table_line()}


def scan_object(class_, folder):
    """A scan object that carries the trigger roles: the class, which includes
    <folder>/<class>_roles.inc where its role members stand."""
    return {"class": class_, "folder": folder, "where": table_line()}


def forwarded(class_, route, *names):
    """Properties a scanner's system item (or its template base) forwards to the route item of its
    name, through that item's delegates: the class, which includes libzelk/scanner/<class>.inc,
    the route list (a library interface of the system sub-driver) and the properties, each a
    property with a put there."""
    return {"class": class_, "route": route, "names": list(names), "where": table_line()}


# ---- Statuses ----


def status(name, code, hresult, text, message=None):
    return {"name": name, "status": code, "hresult": hresult, "text": text, "message": message,
            "where": table_line()}


def message(id_, name, text, raised=False):
    return {"id": id_, "name": name, "text": text, "raised": raised, "where": table_line()}


# ---- IVI-C functions ----


def cfunc(name, *params, help=""):
    """An exported C function ZELKScanner_<name> written by hand; params are (C type, name, help)
    rows. A type ending in [] or [N] is an array parameter."""
    return {"name": "ZELKScanner_" + name, "shape": "hand", "params": [
        {"type": p[0], "name": p[1], "help": p[2] if len(p) > 2 else ""} for p in params],
        "help": help, "where": table_line()}


# The generated shapes. Each calls one member of one interface of the session's driver and takes
# its parameters and help from the member's row:
#   plain   the member's [in] parameters as C inputs, no output
#   name    get_Name (Index) of a collection, the name into a caller's buffer
#   entry   a member whose one result is a text, into a caller's buffer
def plain(name, interface, member):
    return {"name": "ZELKScanner_" + name, "shape": "plain", "interface": interface,
            "member": member, "where": table_line()}


def name_of(name, interface):
    return {"name": "ZELKScanner_" + name, "shape": "name", "interface": interface,
            "member": "get_Name", "where": table_line()}


def entry(name, interface, member):
    return {"name": "ZELKScanner_" + name, "shape": "entry", "interface": interface,
            "member": member, "where": table_line()}


# The configure functions of the repeated capabilities: Configure of every item the selector names
# in a collection of the driver, in selector order (driver/ivic/repcap.h). Each parameter of
# Configure names a property of the item: the function reads them all on every item first and,
# when one item refuses, configures the items it reached back to what it read, so a failure
# leaves every item as it was. `also` names the properties Configure changes on its way besides
# its parameters: read first too, and written back after Configure when it is undone. A Configure
# that never succeeds (the member marked unsupported, or a parameter's property that is) is not
# started: the function makes only the step that refuses it on each item, Configure itself or the
# put of that property, so nothing changes and the text names the refusing operation.
def configure(name, item, also=()):
    return {"name": "ZELKScanner_" + name, "shape": "configure", "interface": item,
            "member": "Configure", "also": list(also), "where": table_line()}
