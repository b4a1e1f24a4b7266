"""Writes the library facades as C++ from the checked facade lists of the member table.

generate.py checks each list of FACADES (codegen/members/) and turns every entry into a Row; this
module turns the rows into the text of the library's classes, one writer a kind of file (WRITERS):
the Lib* interfaces (their operations in the list's order, then their delegates), the Imp*
classes whose members are all rows, the override declarations and caches that the hand-written
Imp* classes include, the life cycle's overrides that go to ImpInherent, a system collection's
members over its item set, the DMM's bodies, the scanner's facade interfaces, classes and
forwarders; and what the tests take from the same lists. Every function is written whole, one
definition at its own line; the layout (line breaks, indentation) is clang-format's (layout.py).
"""

import re
import textwrap

COLUMNS = 100
BANNER = ("// Generated from the member table (codegen/members/) by codegen/generate.py; edit the "
          "table,\n// not this file.")


class Row:
    """One entry of a facade list, as checked: its kind (METHOD, PROPERTY, PROPERTY_PUT_FIRST,
    GET, GET_AS, LOOKUP, INDEXED, SCANNER, INCLUDE), its name and its facts; `scan` is what the
    scanner's facade carries of it (SCAN, COPIED, SCAN_GET, LATER, NOSCAN; BARE or BARE_GET for a
    member of the scanner's facade alone)."""

    def __init__(self, kind, name, scan="NOSCAN", type=None, ret=None, params=(), args=(),
                 body=(), delegate=None, key=None, result=None, included=None,
                 ahead=False):
        self.kind, self.name, self.scan, self.type = kind, name, scan, type
        self.ret, self.params, self.args, self.body = ret, list(params), list(args), list(body)
        self.delegate, self.key, self.result = delegate, key, result
        self.included, self.ahead = included, ahead


class Member:
    """A member of one side of a list (the library's or the scanner's facade): an operation, a
    property (get, maybe put), a lookup or an indexed get, with its delegate (None: none) and,
    on the scanner's side, its forwarder's form (PLAIN or COPIED)."""

    def __init__(self, kind, row, get=True, put=False, put_first=False, delegate=None,
                 form="PLAIN"):
        self.kind, self.row, self.name = kind, row, row.name
        self.get, self.put, self.put_first = get, put, put_first
        self.delegate, self.form = delegate, form
        self.type = row.type

    @property
    def ahead(self):
        return self.row.ahead


def put_input(type_):
    """What a put takes: a scalar by value, anything larger by reference."""
    return "const %s&" % type_ if type_ == "std::string" else type_


# ---- The members of each side ----


def same_member(r):
    """The member of a row that both sides carry in one form: an operation, a lookup, an indexed
    get, a get with a delegate of its own or without one; None for any other row."""
    if r.kind == "METHOD":
        return Member("method", r)
    if r.kind in ("LOOKUP", "INDEXED"):
        return Member(r.kind.lower(), r, delegate=r.name)
    if r.kind == "GET_AS":
        return Member("property", r, delegate=r.delegate)
    return None


def library_members(rows):
    """The library's side of a list: every row but the scanner's own, an included list's rows at
    its place."""
    found = []
    for r in rows:
        if r.kind == "INCLUDE":
            found += library_members(r.included["lines"])
        elif same_member(r):
            found.append(same_member(r))
        elif r.kind in ("PROPERTY", "PROPERTY_PUT_FIRST"):
            found.append(Member("property", r, put=True, put_first=r.kind.endswith("FIRST"),
                                delegate=r.name))
        elif r.kind == "GET":
            found.append(Member("property", r, delegate=r.name))
    return found


def scanner_members(rows):
    """The scanner's side of a list: the rows its facade carries, in its order (a row carried
    later at its place), each in the form the facade carries it."""
    found = []
    later = {}
    for r in rows:
        if r.kind == "INCLUDE":
            found += scanner_members(r.included["lines"])
        elif r.scan == "NOSCAN":
            continue
        elif r.scan == "LATER":
            later[r.name] = r
        elif same_member(r):
            found.append(same_member(r))
        elif r.kind == "SCANNER" and r.scan in ("BARE", "BARE_GET"):
            found.append(Member("property", r, put=r.scan == "BARE"))
        else:
            placed = later.pop(r.name, r) if r.kind == "SCANNER" else r
            writable = placed.kind in ("PROPERTY", "PROPERTY_PUT_FIRST") and r.scan != "SCAN_GET"
            found.append(Member("property", placed, put=writable,
                                put_first=placed.kind == "PROPERTY_PUT_FIRST",
                                delegate=r.name,
                                form="COPIED" if r.scan == "COPIED" else "PLAIN"))
    return found


# ---- Declarations ----


def signature(row):
    return ", ".join(row.params)


def virtual_lines(members):
    return ["[[nodiscard]] virtual %s = 0;" % d for m in members for d in declarations(m)]


def override_lines(members):
    return ["%s override;" % d for m in members for d in declarations(m)]


def declarations(m):
    """The declarations of a member's operations, in their order in the virtual table."""
    r = m.row
    if m.kind == "method":
        return ["%s %s(%s)" % (r.ret, r.name, signature(r))]
    if m.kind == "lookup":
        return ["%s get_%s(%s key)" % (r.result, r.name, r.key)]
    if m.kind == "indexed":
        return ["std::int32_t get_%s(std::int32_t index, %s* val)" % (r.name, m.type)]
    get = "std::int32_t get_%s(%s* val)" % (m.name, m.type)
    put = "std::int32_t put_%s(%s val)" % (m.name, put_input(m.type))
    if not m.put:
        return [get]
    return [put, get] if m.put_first else [get, put]


def delegate_order(members):
    """The members with a delegate, in the delegates' order: those placed ahead first."""
    with_delegate = [m for m in members if m.delegate]
    return [m for m in with_delegate if m.ahead] + [m for m in with_delegate if not m.ahead]


def delegate_lines(members, cls):
    lines = []
    for m in delegate_order(members):
        if m.kind == "lookup":
            lines.append("const LookupDelegate<%s, %s, %s> %s{this, &%s::get_%s};" % (
                cls, m.row.key, m.row.result, m.delegate, cls, m.name))
        elif m.put:
            lines.append("const PropertyDelegate<%s, %s> %s{this, &%s::get_%s, &%s::put_%s};" % (
                cls, m.type, m.delegate, cls, m.name, cls, m.name))
        else:
            lines.append("const PropertyDelegate<%s, %s> %s{this, &%s::get_%s};" % (
                cls, m.type, m.delegate, cls, m.name))
    return lines


def interface_head(cls, base, head):
    """The head of an interface: a virtual destructor first, and no copies, since the delegates
    refer to the object itself (the special members `head` names)."""
    lines = ["class %s : public %s {" % (cls, base) if base else "class %s {" % cls, " public:"]
    if "constructor" in head:
        lines.append("%s() = default;" % cls)
    if "destructor" in head:
        lines.append("~%s() override = default;" % cls if base else
                     "virtual ~%s() = default;" % cls)
    if "no_copies" in head:
        lines += ["%s(const %s&) = delete;" % (cls, cls),
                  "%s& operator=(const %s&) = delete;" % (cls, cls)]
    return lines


def pointer_lines(children):
    return ["%s* %s = nullptr;" % (c["type"], c["name"]) for c in children]


def sections(parts):
    """Blocks of lines joined by one empty line, the empty blocks left out."""
    out = []
    for part in parts:
        if part:
            if out:
                out.append("")
            out += part
    return out


def comment(text):
    """A note as comment lines (97 columns at most, so that clang-format keeps them)."""
    return textwrap.wrap(text, COLUMNS - len("// "), break_on_hyphens=False,
                         initial_indent="// ", subsequent_indent="// ")


def one_line(head, statement):
    """A member function defined in its class, its one statement its body."""
    return "%s { %s }" % (head, statement)


def library_interface(lst, lists):
    """A Lib* interface: its operations, then its delegates, with its children where the list's
    layout places them."""
    cls = lst["lib_class"]
    members = library_members(lst["lines"])
    body = []
    for part in lst["layout"]:
        if part[0] == "operations":
            body.append(virtual_lines(members))
        elif part[0] == "delegates":
            body.append(delegate_lines(members, cls))
        elif part[0] == "delegates_of":
            body.append(delegate_lines(library_members(lists[part[1]]["lines"]), cls))
        elif part[0] == "pointers":
            body.append(pointer_lines(part[1]))
    if lst["item"]:
        body.insert(0, ["using ItemInterface = %s;" % lst["item"]])
    return (comment(lst["note"]) + interface_head(cls, lst["base"], lst["head"]) + [""] +
            sections(body) + ["};"])


# ---- The library's implementations (the families with body forms) ----


def cache_lines(members):
    """The cache members of the rows whose body keeps its value in the class (CACHED, KEYED)."""
    return ["%s %s = %s;" % (m.type, m.row.body[2], m.row.body[3]) for m in members
            if m.row.body and m.row.body[0] in ("CACHED", "KEYED")]


def body_lines(members, cls):
    """The bodies of the rows with a body form of their own: the get and put over `link_`."""
    lines = []
    for m in members:
        if not m.row.body or m.row.body[0] == "HAND":
            continue
        form, request, cache = m.row.body[0], m.row.body[1], m.row.body[2]
        extra = ", %s" % m.row.body[4] if form == "KEYED" else ""
        lines.append("std::int32_t %s::get_%s(%s* val) { return link_.Get(%s, val, %s%s); }" % (
            cls, m.name, m.type, request, cache, extra))
        if m.put:
            lines.append("std::int32_t %s::put_%s(%s val) { return link_.Put(%s, val, %s%s); }"
                         % (cls, m.name, put_input(m.type), request, cache, extra))
    return lines


def whole_implementation(lst):
    """An implementation class whose members are all rows: the constructor over the session and
    the DMM state, the overrides, the request link (its trace names are this class's) and the
    caches."""
    imp = lst["imp"]["class"]
    members = library_members(lst["lines"])
    constructor = ("%s(LibSession* session, ImpDmmState* state) : link_(session, state, "
                   "session::ClassName<%s>()) {}" % (imp, imp))
    return (comment(lst["imp"]["note"]) +
            ["class %s : public %s {" % (imp, lst["lib_class"]), " public:", constructor, ""] +
            override_lines(members) + ["", " private:", "libdmm::DmmLink link_;"] +
            cache_lines(members) + ["};"])


# ---- The system sub-driver's collections ----

SET_OPERATIONS = {"Add": "kAdd", "Remove": "kRemove", "DisableAll": "kDisableAll"}


def set_operation(name):
    """The item set's operation of a collection's method, by its name (None: no such)."""
    if name.startswith("RemoveAll"):
        return "kRemoveAll"
    return SET_OPERATIONS.get(name)


def collection_lines(members):
    """A collection's members over its item set (lxi::NamedItems), each traced as the
    collection's own operation: the list getter, Count, Item and Name the set's; Add, Remove and
    the remove-all operation the set's refusal; DisableAll every member turned off; a property
    with get and put declared, its bodies written by hand."""
    lines = []
    for m in members:
        r = m.row
        if m.kind == "method":
            args = "".join(", %s" % a for a in r.args)
            lines.append(one_line("%s %s(%s) override" % (r.ret, r.name, signature(r)),
                                  "return items_.Run<::lxi::SetOperation::%s>(ZELK_OPERATION%s);"
                                  % (set_operation(r.name), args)))
        elif m.kind == "lookup":
            key = "std::move(key)" if "string" in r.key else "key"
            lines.append(one_line("%s get_%s(%s key) override" % (r.result, r.name, r.key),
                                  "return items_.get_%s(ZELK_OPERATION, %s);" % (r.name, key)))
        elif m.put:
            lines += ["%s override;" % d for d in declarations(m)]
        else:
            source = "List" if r.kind == "GET_AS" else m.name
            lines.append(one_line("std::int32_t get_%s(%s* val) override" % (m.name, m.type),
                                  "return items_.get_%s(ZELK_OPERATION, val);" % source))
    return lines


def access_facade(lst):
    """A system facade class of the scanner whose members are all rows, the bodies written by
    hand over its access to the sub-drivers; the constructor (written by hand) makes the access on
    the session and the state."""
    sc = lst["scanner"]
    members = scanner_members(lst["lines"])
    return (["class %s : public %s {" % (sc["imp"], sc["lib"]), " public:",
             "%s(LibSession* session, ImpScannerState* state);" % sc["imp"], ""] +
            override_lines(members) + ["", " private:", "::scanner::FacadeAccess access_;",
                                       "};"])


# ---- The scanner's facades ----


def scanner_interface(lst):
    """A facade interface of the scanner: its operations, its delegates, then its children."""
    sc = lst["scanner"]
    cls = sc["lib"]
    if sc["extends"]:
        return ["class %s : public %s {};" % (cls, sc["extends"])]
    members = scanner_members(lst["lines"])
    body = [virtual_lines(members), delegate_lines(members, cls), pointer_lines(sc["children"])]
    if sc["item"]:
        body.insert(0, ["using ItemInterface = %s;" % sc["item"]])
    return ["class %s : public LibScannerFacade {" % cls, " public:"] + sections(body) + ["};"]


def owned_member(child):
    """The member that owns a child the scanner's facade makes: own_<name>_ (own_rtd_)."""
    return "own_%s_" % snake(child["name"])


def scanner_facade(lst):
    """A facade class of the scanner: the overrides, the sub-driver object its calls go to, and
    the children it makes itself (each on the same session and state, in the order of the list,
    owned and deleted in the reverse order)."""
    sc = lst["scanner"]
    cls = sc["imp"]
    members = scanner_members(lst["lines"])
    owned = [c for c in sc["children"] if c.get("implementation")]
    if owned:
        # Made and deleted in the forwarders' file, where the children's classes are complete.
        constructor = ["%s(LibSession* session, ImpScannerState* state);" % cls,
                       "~%s() override;" % cls]
    else:
        constructor = ["using Facade::Facade;"]
    return (["class %s final : public ::scanner::Facade<%s> {" % (cls, sc["lib"]), " public:"] +
            constructor + [""] + override_lines(members) + ["", " private:"] +
            ["%s& Target() const;" % sc["target"]] +
            ["std::unique_ptr<%s> %s;" % (c["implementation"], owned_member(c)) for c in owned] +
            ["};"])


def forwarder_lines(lst):
    """The facade's operations, each the call of the operation of the same name on the sub-driver
    object that serves it, with the caller's arguments; a COPIED get copies the value out only
    when the status is not negative. A facade that makes its children makes them first, each on
    the same session and state, in the order of the list; they go in the reverse order."""
    sc = lst["scanner"]
    cls = sc["imp"]
    lines = []
    owned = [c for c in sc["children"] if c.get("implementation")]
    if owned and sc["whole"]:
        lines.append("%s::%s(LibSession* session, ImpScannerState* state) : Facade(session, "
                     "state) {" % (cls, cls))
        for c in owned:
            lines += ["%s = std::make_unique<%s>(session, state);" % (
                owned_member(c), c["implementation"]),
                "%s = %s.get();" % (c["name"], owned_member(c))]
        lines += ["}", "%s::~%s() = default;" % (cls, cls), ""]
    for m in scanner_members(lst["lines"]):
        r = m.row
        if m.kind == "method":
            lines.append("%s %s::%s(%s) { return Target().%s(%s); }" % (
                r.ret, cls, r.name, signature(r), r.name, ", ".join(r.args)))
            continue
        if m.form == "COPIED":
            lines += ["std::int32_t %s::get_%s(%s* val) {" % (cls, m.name, m.type),
                      "return ::scanner::GetCopied(val, [this](%s* out) { return "
                      "Target().get_%s(out); });" % (m.type, m.name), "}"]
        else:
            lines.append("std::int32_t %s::get_%s(%s* val) { return Target().get_%s(val); }"
                         % (cls, m.name, m.type, m.name))
        if m.put:
            lines.append("std::int32_t %s::put_%s(%s val) { return Target().put_%s(val); }"
                         % (cls, m.name, put_input(m.type), m.name))
    return lines


# ---- Files ----


def snake(name):
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])", "_", name).lower()


def header(note, includes, lines):
    text = [BANNER, "//"] + comment(note) + ["#pragma once", ""]
    text += include_lines(includes)
    return "\n".join(text + [""] + lines).rstrip("\n") + "\n"


def source(note, includes, lines):
    """A generated .cpp: its head, its includes, its lines."""
    text = [BANNER, "//"] + comment(note) + [""] + include_lines(includes) + [""] + lines
    return "\n".join(text).rstrip("\n") + "\n"


def standard_includes(lines):
    """The standard headers that generated lines name types of."""
    text = "\n".join(lines)
    found = {"<cstdint>"}
    for name, header_name in (("std::string_view", "<string_view>"),
                              ("std::string", "<string>"), ("std::vector", "<vector>"),
                              ("std::unique_ptr", "<memory>")):
        if name in text.replace("std::string_view", "") or (
                name == "std::string_view" and name in text):
            found.add(header_name)
    return found


def include_lines(includes):
    system = sorted(i for i in includes if i.startswith("<"))
    own = sorted(i for i in includes if not i.startswith("<"))
    out = ["#include %s" % i for i in system]
    if system and own:
        out.append("")
    return out + ['#include "%s"' % i for i in own]


def fragment(note, lines):
    """What a hand-written class includes inside its body."""
    return "\n".join([BANNER, "//"] + comment(note) + lines) + "\n"


def forward_declarations(names):
    return ["class %s;" % n for n in sorted(names)] + ([""] if names else [])


# ---- One writer a kind of file: each takes a family (the interfaces also every list by its library
# interface, for the delegates another list binds) and gives its files by their paths below the
# libzelk root ----


def interfaces_file(family, lists):
    """The Lib* interfaces of a family (<key>_interfaces.h), with the children they point to
    declared first."""
    library = [l for l in family["lists"] if l["library"]]
    lines = forward_declarations({p["type"] for l in library for part in l["layout"]
                                  if part[0] == "pointers" for p in part[1]})
    for l in library:
        lines += library_interface(l, lists) + [""]
    includes = (standard_includes(lines) | {"libzelk/session/property_delegate.h"} |
                set(family["interface_includes"]))
    return {family["interfaces"]: header(
        "The interfaces of %s: each list of the member table as its class, its operations in the "
        "list's order, then its delegates. %s" % (family["title"], family["note"]),
        includes, lines)}


def implementations_file(family):
    """The implementations whose members are all rows (<key>_implementations.h)."""
    whole = [l for l in family["lists"] if l["imp"] and l["imp"]["whole"]]
    if not whole:
        return {}
    lines = []
    for l in whole:
        lines += whole_implementation(l) + [""]
    return {family["implementations"]: header(
        "The implementations of %s whose members are all rows of the member table; the bodies of "
        "the HAND rows and of the operations are written by hand." % family["title"],
        {"<cstdint>", "<string>", family["interfaces"], "libzelk/libdmm/dmm_link.h"}, lines)}


def to_inherent_file(family):
    """The life cycle's overrides in a top object that declares it again beside ImpInherent
    (<folder>/to_inherent.inc)."""
    files = {}
    for l in family["lists"]:
        if not l["to_inherent"]:
            continue
        lines = []
        for m in library_members(l["lines"]):
            r = m.row
            if m.kind == "method":
                lines.append(one_line("%s %s(%s) override" % (r.ret, r.name, signature(r)),
                                      "return ImpInherent::%s(%s);" % (r.name, ", ".join(r.args))))
            else:
                lines.append(one_line("std::int32_t get_%s(%s* val) override" % (m.name, m.type),
                                      "return ImpInherent::get_%s(val);" % m.name))
        files["%s/to_inherent.inc" % family["folder"]] = fragment(
            "The life cycle's overrides of a top object whose own interface declares it again "
            "beside ImpInherent's: each goes to ImpInherent's.", lines)
    return files


def override_files(family):
    """The override declarations a hand-written class includes (<class>.inc): of the library's
    classes and of the scanner's facade classes; a class that implements several lists includes
    the overrides of them all."""
    parts = {}
    for l in family["lists"]:
        sc = l["scanner"]
        if sc and sc["imp"] and not sc["whole"]:
            parts.setdefault(("libzelk/scanner/%s.inc" % snake(sc["imp"]), sc["imp"]), []).append(
                (sc["lib"], override_lines(scanner_members(l["lines"]))))
        imp = l["imp"]
        if imp and not imp["whole"] and not imp["collection"]:
            parts.setdefault(("%s/%s.inc" % (family["folder"], snake(imp["class"])),
                              imp["class"]), []).append(
                (l["lib_class"], override_lines(library_members(l["lines"]))))
    files = {}
    for (path, cls), lists_of in parts.items():
        lines = []
        for lib, overrides in lists_of:
            lines += (["", "// %s" % lib] if len(lists_of) > 1 else []) + overrides
        files[path] = fragment("The overrides of %s, declared in %s." % (
            " and ".join(lib for lib, _ in lists_of), cls), lines)
    return files


def cache_files(family):
    """The caches of a hand-written class's rows (<class>_caches.inc)."""
    files = {}
    for l in family["lists"]:
        imp = l["imp"]
        if imp and not imp["whole"] and not imp["collection"]:
            caches = cache_lines(library_members(l["lines"]))
            if caches:
                files["%s/%s_caches.inc" % (family["folder"], snake(imp["class"]))] = fragment(
                    "The caches of %s's rows, members of %s." % (l["lib_class"], imp["class"]),
                    caches)
    return files


def collection_files(family):
    """A system collection's members over its item set (<class>.inc)."""
    return {"%s/%s.inc" % (family["folder"], snake(l["imp"]["class"])): fragment(
        "The members of %s over the item set of %s (lxi::NamedItems)."
        % (l["lib_class"], l["imp"]["class"]), collection_lines(library_members(l["lines"])))
        for l in family["lists"] if l["imp"] and l["imp"]["collection"]}


def bodies_file(family):
    """The bodies of the rows with a body form (<key>_bodies.cpp)."""
    bodies = []
    for l in family["lists"]:
        if l["imp"]:
            lines = body_lines(library_members(l["lines"]), l["imp"]["class"])
            if lines:
                bodies += ["// ---- %s ----" % l["imp"]["class"], ""] + lines + [""]
    if not bodies:
        return {}
    return {family["bodies_file"]: source(
        "The bodies of %s's cached settings: each a get or put over the class's request link, "
        "its request row and its cache." % family["title"], family["body_includes"],
        ["using namespace libdmm::request;", ""] + bodies)}


def scanner_interfaces_file(family):
    """The scanner's facade interfaces of a family (<key>_facade_interfaces.h)."""
    carried = [l for l in family["lists"] if l["scanner"]]
    if not carried:
        return {}
    lines = forward_declarations({c["type"] for l in carried for c in l["scanner"]["children"]} |
                                 {l["scanner"]["item"] for l in carried if l["scanner"]["item"]})
    for l in carried:
        lines += comment(l["scanner"]["note"]) + scanner_interface(l) + [""]
    return {family["scanner_interfaces"]: header(
        "The scanner's facade interfaces of %s: the rows of the member table that the scanner "
        "carries, in their order, then the children." % family["title"],
        standard_includes(lines) | {"libzelk/scanner/lib_scanner_facade.h",
                                    "libzelk/session/property_delegate.h",
                                    family["interfaces"]}, lines)}


def scanner_facades_file(family):
    """The scanner's facade classes of a family whose members are all rows (<key>_facades.h). A
    class that makes its children declares its constructor here and defines it with its
    forwarders, where the children's classes are complete."""
    whole = [l for l in family["lists"] if l["scanner"] and l["scanner"]["whole"]]
    if not whole:
        return {}
    forwarding = any(l["scanner"]["forwards"] for l in family["lists"] if l["scanner"])
    lines = forward_declarations({c["implementation"] for l in whole
                                  for c in l["scanner"]["children"] if c["implementation"]} |
                                 {l["scanner"]["target"] for l in whole if l["scanner"]["target"]})
    for l in whole:
        access = l["scanner"]["form"] == "access"
        lines += (access_facade(l) if access else scanner_facade(l)) + [""]
    forwarders = (": each forwards its operations to the sub-driver object that serves them (the "
                  "forwarders are in %s)" % family["scanner_forwarders"].split("/")[-1]
                  if forwarding else "")
    return {family["scanner_facades"]: header(
        "The scanner's facade classes of %s whose members are all rows%s."
        % (family["title"], forwarders),
        standard_includes(lines) | {family["scanner_interfaces"]} |
        ({"libzelk/scanner/scanner_facade.h"} if forwarding else set()) |
        set(family["scanner_includes"]), lines)}


def forwarders_file(family):
    """The forwarders of the scanner's facades of a family (<key>_forwarders.cpp)."""
    forwarding = [l for l in family["lists"] if l["scanner"] and l["scanner"]["forwards"]]
    if not forwarding:
        return {}
    lines = []
    for l in forwarding:
        lines += ["// ---- %s ----" % l["scanner"]["imp"], ""] + forwarder_lines(l) + [""]
    return {family["scanner_forwarders"]: source(
        "The forwarders of the scanner's facades of %s: each operation is the call of the "
        "operation of the same name on the sub-driver object that serves it, with the caller's "
        "arguments, its status and its exceptions passed back unchanged. An enumerated setting is "
        "copied out only on success (the COPIED rows)." % family["title"],
        family["scanner_forwarder_includes"], lines)}


WRITERS = (implementations_file, to_inherent_file, override_files, cache_files, collection_files,
           bodies_file, scanner_interfaces_file, scanner_facades_file, forwarders_file)


def roles_file(scan, roles):
    """A scan object's trigger roles (<folder>/<class>_roles.inc): each get and put one call of
    the object's GetRole or PutRole with the role's number, then the delegates, in the roles'
    order."""
    cls = scan["class"]
    lines = []
    for r in roles:
        lines += [one_line("std::int32_t get_%s(std::int32_t* val)" % r["name"],
                           "return GetRole(ZELK_OPERATION, %s, val);" % r["number"]),
                  one_line("std::int32_t put_%s(std::int32_t val)" % r["name"],
                           "return PutRole(ZELK_OPERATION, %s, val);" % r["number"])]
    lines.append("")
    for r in roles:
        lines.append("const PropertyDelegate<%s, std::int32_t> %s{this, &%s::get_%s, "
                     "&%s::put_%s};" % (cls, r["name"], cls, r["name"], cls, r["name"]))
    return {"%s/%s_roles.inc" % (scan["folder"], snake(cls)): fragment(
        "The trigger roles of %s: 0 no output, 1 immediate, 3 software trigger, 1000 + n "
        "backplane line n. Each get and put traces under its own name and goes to GetRole or "
        "PutRole with the role's number; the delegates are bound to this object, in this order."
        % cls, lines)}


def route_forwarders_file(forwarder):
    """The properties a scanner's system item forwards to the route item of its name
    (libzelk/scanner/<class>.inc): each get and put the call of the route item's delegate."""
    lines = []
    for name, type_ in forwarder["members"]:
        lines += [one_line("std::int32_t get_%s(%s* val) override" % (name, type_),
                           "return Target().%s.Get(val);" % name),
                  one_line("std::int32_t put_%s(%s val) override" % (name, put_input(type_)),
                           "return Target().%s.Put(val);" % name)]
    return {"libzelk/scanner/%s.inc" % snake(forwarder["class"]): fragment(
        "What %s forwards to the route item of its name (%s), through that item's delegates."
        % (forwarder["class"], forwarder["route"]), lines)}


def outputs(model):
    """Every generated file below the libzelk root, by its path: the families' files, the scan
    objects' trigger roles and the system items' forwarders."""
    families = model["facades"]
    lists = {l["lib_class"]: l for f in families.values() for l in f["lists"]}
    files = {}

    def add(more):
        for path, text in more.items():
            if path in files:
                raise ValueError("two writers write %s" % path)
            files[path] = text

    for family in families.values():
        add(interfaces_file(family, lists))
        for writer in WRITERS:
            add(writer(family))
    for scan in model["scans"]:
        add(roles_file(scan, model["roles"]))
    for forwarder in model["forwarders"]:
        add(route_forwarders_file(forwarder))
    return files


# ---- What the tests take from the lists ----


def find_list(facade_families, lib_class):
    """The list whose library interface or scanner's facade interface is `lib_class`."""
    for family in facade_families.values():
        for lst in family["lists"]:
            if lst["lib_class"] == lib_class or (lst["scanner"] and
                                                 lst["scanner"]["lib"] == lib_class):
                return lst
    raise KeyError(lib_class)


def parameter_types(row):
    return ", ".join(p.rsplit(" ", 1)[0] for p in row.params)


def dmm_gets(family):
    """The DMM getter table of dmm_property_test.cpp: every get of the DMM's rows, by the class and
    property it names, and the get called without its output on the object of that class (Of,
    in the test)."""
    lines = ["const RowGet kRowGets[] = {"]
    for lst in family["lists"]:
        cls = lst["imp"]["class"]
        for m in library_members(lst["lines"]):
            if m.kind == "property":
                lines += ['{"%s::get_%s",' % (cls, m.name),
                          "[](ImpDmm& d) { return Of<%s>(d).get_%s(nullptr); }}," % (cls, m.name)]
    return lines + ["};"]


def fake_values(facade_families, fake, lib_class):
    """A fake of a scanner's DMM facade (tests/com/fake_scanner.h): each get answers the number
    kept under "<prefix>.get_<Name>", each put keeps its value there, each operation is recorded
    by name."""
    def method(r):
        return 'Method("%s")' % r.name

    return fake_class(fake, "FakeFacade", lib_class,
                      scanner_members(find_list(facade_families, lib_class)["lines"]), method,
                      'lib_->Value(prefix_ + ".get_%s", v)', 'lib_->PutValue(prefix_, "%s", v)',
                      parameter_types)


def fake_class(fake, base, lib_class, members, method, get, put, parameters):
    """A fake's class over `base`<lib_class>: each member a one-statement override, an operation
    returning method(row), a get `get` and a put `put` (each % the property's name)."""
    lines = []
    for m in members:
        r = m.row
        if m.kind == "method":
            lines.append(one_line("%s %s(%s) override" % (r.ret, r.name, parameters(r)),
                                  "return %s;" % method(r)))
            continue
        lines.append(one_line("std::int32_t get_%s(%s* v) override" % (m.name, m.type),
                              "return %s;" % (get % m.name)))
        if m.put:
            lines.append(one_line("std::int32_t put_%s(%s v) override" % (
                m.name, put_input(m.type)), "return %s;" % (put % m.name)))
    return (["class %s : public %s<%s> {" % (fake, base, lib_class), " public:",
             "using %s::%s;" % (base, base), ""] + lines + ["};"])


def fake_answers(facade_families, fake, lib_class):
    """A fake of a library interface (tests/com/fake_scanner.h) that answers each member from the
    fake library under the operation's own name: a get from its texts, flags, numbers or values
    (Answer), a put kept as Store keeps it, any other operation recorded, an output text answered
    from its texts (Call)."""
    def method(r):
        return 'lib_->Call("%s"%s)' % (r.name, "".join(", %s" % a for a in r.args))

    return fake_class(fake, "FakeAnswers", lib_class,
                      library_members(find_list(facade_families, lib_class)["lines"]), method,
                      'lib_->Answer("get_%s", v)', 'lib_->Store("put_%s", v)', signature)
