"""Checks the facade lists of the member table (FACADES) and turns each entry into a facades.Row:
its kind, library type and parameters (from the COM member it serves), its body columns (against
the sub-drivers' request tables) and what the scanner's facade carries of it."""

import os
import re

import facades
import members
from com_table import classify
from table_error import TableError, at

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
    count_name(r, state)
    if r["kind"] == "row":
        if com is None:
            raise TableError("no COM interface reaches %s: an own_ row" % lst["lib_class"])
        return com_row(family, r, com, com_members, state)
    if com_members.get(name) or com_members.get("get_" + name):
        raise TableError("%s has a member %s: a row() takes it from there" % (com["name"], name))
    return own_row(family, r, enums, by_name, state)


def count_name(r, state):
    """A row's name, once in its list; an own method's again only with other parameters (an
    overload)."""
    name = r["name"]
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


def com_row(family, r, com, com_members, state):
    """The library's member for a COM member (row()): a method, a lookup, or a property with what
    the scanner's facade carries of it."""
    name = r["name"]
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
        return facades.Row("SCANNER", name, type=type_, scan="BARE" if writable else "BARE_GET")
    scan = "SCAN_GET" if r["put"] else "COPIED" if r["copied"] else "SCAN"
    if r["copied"] and r["put"]:
        raise TableError("the scanner carries the get alone, in its plain form only")
    if r["later"]:
        if not writable:
            raise TableError("only a property with a put is carried later")
        state["later"][name] = (type_, scan)
        scan = "LATER"
    put_first = r["put_first"]
    if put_first and not writable:
        raise TableError("put_first=True on a property without a put")
    if put_first and scan != "SCAN":
        raise TableError("the scanner carries a put_first property in its plain form only")
    return property_row(family, name, type_, writable, scan, r["body"], state, put_first)


def own_row(family, r, enums, by_name, state):
    """A library member no COM member reaches (own_method, own_prop, own_get, own_lookup,
    own_indexed)."""
    name = r["name"]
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
    put_first = r.get("put_first", False)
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
    """A get whose delegate has a name of its own (a collection's list of names, delegate List), or
    that has none (delegate=False)."""
    if body is not None:
        raise TableError("a get with a delegate of its own takes no body")
    if delegate is False:
        return facades.Row("GET_AS", name, type=type_)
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
    list and row and gives where in the table the row is written."""
    served = {}
    implementations = {}
    lists = {l["lib_class"]: l for f in members.FACADES.values() for l in f["lists"]}
    for family in members.FACADES.values():
        requests = request_rows(family["requests"])
        for lst in family["lists"]:
            where = lst["lib_class"]
            place = lst["where"]
            com = None
            if lst["com"] is not None:
                com = by_name.get(lst["com"])
                if com is None:
                    raise TableError(at(place, "%s: unknown COM interface %s"
                                        % (where, lst["com"])))
                if lst["com"] in served:
                    raise TableError(at(place, "%s: %s reaches %s already" % (
                        where, lst["com"], served[lst["com"]])))
                served[lst["com"]] = where
            if not lst["rows"]:
                raise TableError(at(place, "%s: a list without rows" % where))
            state = {"names": set(), "overloads": {}, "caches": set(), "later": {},
                     "reached": set(), "requests": requests, "delegates": {}}
            lines = []
            for r in lst["rows"]:
                try:
                    lines.append(facade_row(family, lst, r, com, enums, by_name, state))
                except TableError as error:
                    raise TableError(at(r.get("where") or place, "%s.%s: %s" % (
                        where, r["name"], error))) from None
            for name in state["later"]:
                raise TableError(at(place, "%s.%s: marked later=True but has no scanner_place"
                                    % (where, name)))
            for delegate, name in state["delegates"].items():
                if delegate in state["names"]:
                    raise TableError(at(place, "%s.%s: delegate %s is another row's name"
                                        % (where, name, delegate)))
            # Every body that calls the library (directly or on a library item) has the member it
            # calls.
            for m in com["members"] if com else []:
                if m.road["kind"] in ("library", "item") and m.name not in state["reached"]:
                    raise TableError(at(place, "%s.%s: no row of %s serves it"
                                        % (com["name"], m.name, where)))
            try:
                check_generation(lst, lines, lists, implementations)
            except TableError as error:
                raise TableError(at(place, "%s: %s" % (where, error))) from None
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



# ---- Members outside the lists ----


def prepare_roles():
    """The scan objects' trigger roles: each role and each scan object once."""
    for rows, key, what in ((members.TRIGGER_ROLES, "name", "trigger role"),
                            (members.SCANS, "class", "scan object")):
        seen = set()
        for r in rows:
            if r[key] in seen:
                raise TableError(at(r["where"], "%s %s: listed twice" % (what, r[key])))
            seen.add(r[key])
    return members.TRIGGER_ROLES, members.SCANS


def prepare_forwarders(families):
    """What the scanner's system items forward to the route items: each class once, its route a
    list of the table and each property a property with a put there, once; each gets its
    (name, type) pairs, the type the route list's."""
    lists = {l["lib_class"]: l for f in families.values() for l in f["lists"]}
    classes = set()
    for f in members.ROUTE_FORWARDERS:
        if f["class"] in classes:
            raise TableError(at(f["where"], "%s: forwards in two rows" % f["class"]))
        classes.add(f["class"])
        route = lists.get(f["route"])
        if route is None:
            raise TableError(at(f["where"], "%s: no list is %s" % (f["class"], f["route"])))
        rows = {r.name: r for r in route["lines"]}
        f["members"] = []
        for name in f["names"]:
            found = rows.get(name)
            if found is None or found.kind not in ("PROPERTY", "PROPERTY_PUT_FIRST"):
                raise TableError(at(f["where"], "%s.%s: %s has no property %s with a put" % (
                    f["class"], name, f["route"], name)))
            if name in dict(f["members"]):
                raise TableError(at(f["where"], "%s.%s: forwarded twice" % (f["class"], name)))
            f["members"].append((name, found.type))
    return members.ROUTE_FORWARDERS
