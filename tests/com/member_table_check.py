#!/usr/bin/env python3
"""Breaks the member table one rule at a time and checks that the generator refuses each break
with the interface and member named, the reason it gives (one table, CASES) and, for a row of
the table, the file of codegen/members/ and the line it stands at; and that attribute macros are
named as the add-a-property recipe of docs/architecture.md says (ATTRIBUTE_NAMES). Run by
member_table_test.cpp with the source root."""

import ast
import copy
import os
import re
import sys

sys.path.insert(0, os.path.join(sys.argv[1], "codegen"))
import generate  # noqa: E402
import ivic_table  # noqa: E402
import members  # noqa: E402

PRISTINE = {name: copy.deepcopy(getattr(members, name))
            for name in ("INTERFACES", "ENUMS", "CLASSES", "INHERENT", "OWN", "ROADS",
                         "FUNCTIONS", "ATTR_CONSTANTS", "STATUSES", "FACADES", "TRIGGER_ROLES",
                         "SCANS", "ROUTE_FORWARDERS")}


def interface(name):
    return next(i for i in members.INTERFACES if i["name"] == name)


def member(interface_name, member_name):
    return next(m for m in interface(interface_name)["members"] if m.name == member_name)


def swap_get_put(_):
    rows = interface("IZELKScannerDmm")["members"]
    i = next(n for n, m in enumerate(rows) if m.name == "get_Range")
    rows[i], rows[i + 1] = rows[i + 1], rows[i]


def unknown_type(_):
    member("IZELKScannerDmmMath", "put_Factor").params[0].type = "float"


def retval_first(_):
    m = member("IZELKScannerDmmConfiguration", "Exists")
    m.params.reverse()


def duplicate_iid(_):
    interface("IZELKScannerDmmMath")["iid"] = interface("IZELKScannerDmmLimit")["iid"]


def unserved(_):
    members.CLASSES[0]["interfaces"].remove("IZELKScannerDmmLimit")


def misnamed_value(_):
    member("IZELKScannerSwitch", "RemovePathLevelExcludeList").params[0].name = "val"


def road_on_navigation(_):
    members.ROADS["IZELKScanner"]["get_Switch"] = members.lib()


def road_of_unknown_member(_):
    members.ROADS["IZELKScanner"]["get_Nothing"] = members.lib()


def delegate_for_method(_):
    members.ROADS["IZELKScanner"]["Clear"] = members.lib(delegate=True)


def handed_text(_):
    members.ROADS["IZELKScanner"]["get_List"] = members.lib(handed=True)


def returned_without_result(_):
    members.ROADS["IZELKScanner"]["Clear"] = members.lib(returns=True)


def attribute_twice(_):
    member("IZELKScannerDmm", "get_Range").attr = member("IZELKScannerDmm", "get_Function").attr


def attribute_on_method(_):
    member("IZELKScannerDmm", "Configure").attr = 1150200


def attribute_on_navigation(_):
    member("IZELKScanner", "get_Switch").attr = 1150201


def attribute_outside_its_range(_):
    member("IZELKScannerDmmMath", "get_Factor").attr = 1050999


def inherent_attribute_without_its_ivi_name(_):
    member("IIviDriverOperation", "get_Cache").attr_name = None


def constant_on_a_property_id(_):
    members.ATTR_CONSTANTS.append((member("IZELKScanner", "get_Delay").attr, "DELAY_TOO", "x"))


def plain_function_with_an_output(_):
    members.FUNCTIONS.append(members.plain("Exists", "IZELKScannerDmmConfiguration", "Exists"))


def function_on_an_item(_):
    members.FUNCTIONS.append(members.plain("EventConfigure", "IZELKScannerEvent", "Configure"))


def name_function_of_no_collection(_):
    members.FUNCTIONS.append(members.name_of("GetDmmName", "IZELKScannerDmm"))


def status_row(name):
    return next(s for s in members.STATUSES if s["name"] == name)


def hresult_of_no_named_code(_):
    status_row("ERROR_CANNOT_RECOVER")["hresult"] = "kErrNoSuchCode"


def hresult_mapped_twice(_):
    status_row("ERROR_IO_TIMEOUT")["hresult"] = "kErrIoGeneral"


def message_id_twice(_):
    taken = status_row("ERROR_IO_GENERAL")["message"]["id"]
    status_row("ERROR_IO_TIMEOUT")["message"]["id"] = taken


def message_without_hresult(_):
    status_row("ERROR_INVALID_ATTRIBUTE")["message"] = members.message(44, "BadAttribute", "x")


def library_raising_a_driver_only_code(_):
    status_row("ERROR_IO_GENERAL")["message"]["raised"] = True


def own_hresult_of_no_message(_):
    codes = next(e for e in members.ENUMS if e["name"] == "ZELKScannerErrorCodesEnum")["values"]
    codes[0] = (codes[0][0], 0x80044213 - (1 << 32))


def facade_rows(lib_class):
    return next(l for f in members.FACADES.values() for l in f["lists"]
                if l["lib_class"] == lib_class)["rows"]


def facade_row(lib_class, name):
    return next(r for r in facade_rows(lib_class)
                if r["name"] == name and r["kind"] != "scanner_place")


def set_row(lib_class, name, **columns):
    def breaker(_):
        facade_row(lib_class, name).update(columns)
    breaker.__name__ = "%s_%s_%s" % (lib_class, name, "_".join(columns))
    return breaker


def add_row(lib_class, entry):
    def breaker(_):
        facade_rows(lib_class).append(entry)
    breaker.__name__ = "%s_gains_%s" % (lib_class, entry["name"])
    return breaker


def replace_row(lib_class, name, entry):
    def breaker(_):
        rows = facade_rows(lib_class)
        rows[rows.index(facade_row(lib_class, name))] = entry
    breaker.__name__ = "%s_%s_as_%s" % (lib_class, name, entry["kind"])
    return breaker


def drop_row(lib_class, name, kind="row"):
    def breaker(_):
        rows = facade_rows(lib_class)
        rows.remove(next(r for r in rows if r["name"] == name and r["kind"] == kind))
    breaker.__name__ = "%s_loses_%s" % (lib_class, name)
    return breaker


def com_interface_reached_twice(_):
    next(l for l in members.FACADES["dmm"]["lists"]
         if l["lib_class"] == "LibDmmMultiPoint")["com"] = "IZELKScannerDmmTrigger"


def list_of_the_scanners_own(_):
    facade_rows("LibSystem").insert(0, members.rows_of("LibScannerSwitch"))


def facade_list(lib_class):
    return next(l for f in members.FACADES.values() for l in f["lists"]
                if l["lib_class"] == lib_class)


def collection_operation_of_another_name(_):
    facade_rows("LibSystemArmAlarms").append(members.own_method("Reset"))


def collection_without_item(_):
    facade_list("LibSystemArmAlarms")["item"] = None


def class_written_whole_twice(_):
    facade_list("LibDmmLimit")["imp"] = members.implemented("ImpDmmMath", whole=True)


def delegates_of_no_list(_):
    facade_list("LibDmm")["layout"][2] = members.delegates_of("LibNothing")


def unknown_head_member(_):
    facade_list("LibInherent")["head"] = ("destructor", "copies")


def array_of_an_own_get(_):
    facade_rows("LibSystemArm").append(members.own_get("Data", "SAFEARRAY(LONG)"))


def role_twice(_):
    members.TRIGGER_ROLES.append(dict(members.TRIGGER_ROLES[0]))


def scan_object_twice(_):
    members.SCANS.append(dict(members.SCANS[0]))


def forwarder(class_):
    return next(f for f in members.ROUTE_FORWARDERS if f["class"] == class_)


def forwarders_of_a_class_twice(_):
    members.ROUTE_FORWARDERS.append(copy.deepcopy(forwarder("RouteAlarmItem")))


def forwarded_to_no_list(_):
    forwarder("RouteSourceItem")["route"] = "LibSystemRouteSource"


def forwarded_no_property(_):
    forwarder("RouteAlarmItem")["names"].append("Configure")


def forwarded_twice(_):
    forwarder("RouteSourceItem")["names"].append("Filter")


# Every break once: what it breaks, the interface and member (or row, list, function, status)
# the refusal must name, and the reason it must give.
CASES = [
    # The COM members, their roads and attributes.
    (swap_get_put, "IZELKScannerDmm.put_Range", "a put must follow the get of its property"),
    (unknown_type, "IZELKScannerDmmMath.put_Factor", "unknown type 'float'"),
    (retval_first, "IZELKScannerDmmConfiguration.Exists",
     "[out,retval] must be the last parameter"),
    (duplicate_iid, "IZELKScannerDmm", "used twice"),
    (unserved, "IZELKScannerDmmLimit", "no class serves it"),
    (misnamed_value, "IZELKScannerSwitch.RemovePathLevelExcludeList",
     "only a property value or a result is named val"),
    (road_on_navigation, "IZELKScanner.get_Switch", "a navigation getter takes no road"),
    (road_of_unknown_member, "get_Nothing", "road of unknown member"),
    (delegate_for_method, "IZELKScanner.Clear", "only a property goes through a delegate"),
    (handed_text, "IZELKScanner.get_List",
     "only a long, double or enumeration output can be handed on"),
    (returned_without_result, "IZELKScanner.Clear",
     "only a direct method with an [out,retval] returns its result"),
    (attribute_twice, "IZELKScannerDmm.get_Range",
     "attribute 1150100 is already IZELKScannerDmm.get_Function's (members/dmm.py:"),
    (attribute_on_method, "IZELKScannerDmm.Configure",
     "an attribute id goes on the get_ row of a property"),
    (attribute_on_navigation, "IZELKScanner.get_Switch",
     "an attribute id goes on the get_ row of a property"),
    (attribute_outside_its_range, "IZELKScannerDmmMath.get_Factor",
     "attribute 1050999 is outside the driver range"),
    (inherent_attribute_without_its_ivi_name, "IIviDriverOperation.get_Cache",
     "an inherent attribute is named after IVI"),
    (constant_on_a_property_id, "IZELKScanner.get_Delay", "constant DELAY_TOO: attribute"),
    # The IVI-C functions and the statuses.
    (plain_function_with_an_output, "ZELKScanner_Exists",
     "a plain function calls a member with inputs only"),
    (function_on_an_item, "ZELKScanner_EventConfigure",
     "IZELKScannerEvent is not an interface of the driver object"),
    (name_function_of_no_collection, "ZELKScanner_GetDmmName",
     "IZELKScannerDmm has no member get_Name"),
    (hresult_of_no_named_code, "ERROR_CANNOT_RECOVER", "kErrNoSuchCode is no code of status.def"),
    (hresult_mapped_twice, "ERROR_IO_TIMEOUT", "HRESULT 2147762708 listed twice"),
    (message_id_twice, "ERROR_IO_TIMEOUT", "message id 45 listed twice"),
    (message_without_hresult, "ERROR_INVALID_ATTRIBUTE", "a message needs an HRESULT"),
    (library_raising_a_driver_only_code, "IoError",
     "the library cannot raise kErrIoGeneral, which has no row"),
    (own_hresult_of_no_message, "E_ZELKSCANNER_PERSONALITY_NOT_ACTIVE",
     "is no HRESULT of a message"),
    # Facade bodies: the form, its columns by role, the request row against the request table.
    (set_row("LibDmm", "RangeChangeDelay",
             body=members.dmm.cached("kRangeChangeDelai", "range_change_delay_", "-1.0")),
     "LibDmm.RangeChangeDelay", "kRangeChangeDelai is no request row of"),
    (set_row("LibDmmAC", "FrequencyMin",
             body=members.dmm.cached("kFrequencyMax", "frequency_min_", "20.0")),
     "LibDmmAC.FrequencyMin", "kFrequencyMax is the request row of FrequencyMax"),
    (set_row("LibDmm", "Function", body=members.dmm.cached("kFunction", "", "1")),
     "LibDmm.Function", "the cache column of CACHED is empty"),
    (set_row("LibDmm", "Resolution", body=("CACHED", "kResolution", "1e-7")),
     "LibDmm.Resolution", "CACHED takes 3 columns (request, cache, initial), not 2"),
    (set_row("LibDmm", "Resolution", body=members.dmm.cached("kResolution", "function_", "1e-7")),
     "LibDmm.Resolution", "cache function_ is another row's already"),
    (set_row("LibDmmLimit", "High", body=("CACHD", "kHigh", "high_", "400.0")),
     "LibDmmLimit.High", "unknown body form CACHD"),
    (set_row("LibDmmLimit", "Dest", body=None), "LibDmmLimit.Dest", "a property needs a body"),
    (set_row("LibDmm", "Configure", body=members.HAND), "LibDmm.Configure",
     "a method (its body is written by hand) takes no body"),
    (set_row("LibDmmMath", "DBReference",
             body=members.dmm.cached("kDBReference", "db_reference_", "0.0")),
     "LibDmmMath.DBReference", "kDBReference takes a selector, its body does not"),
    (set_row("LibDmmMath", "DBmReference",
             body=members.dmm.keyed("kDBmReference", "dbm_reference_", "1.0", "kDBmSelectr")),
     "LibDmmMath.DBmReference", "selector kDBmSelectr is no constant of"),
    (set_row("LibDmmTrigger", "Slope", type="double"), "LibDmmTrigger.Slope",
     "kTriggerSlope carries a std::int32_t, the property is a double"),
    (set_row("LibDmmAdvanced", "ApertureTimeUnits", put=True, copied=False),
     "LibDmmAdvanced.ApertureTimeUnits", "kApertureTimeUnits is no get/put pair"),
    (set_row("LibDmm", "Function", body=members.dmm.cached("kFunction", "function_", "1.5")),
     "LibDmm.Function", "initial value '1.5' is no std::int32_t"),
    # Facade members: each row a member of its COM interface or its own, once; every COM member
    # served.
    (add_row("LibDmmLimit", members.row("Nothing", members.HAND)), "LibDmmLimit.Nothing",
     "IZELKScannerDmmLimit has no member Nothing"),
    (add_row("LibDmm", members.row("AC")), "LibDmm.AC",
     "IZELKScannerDmm.get_AC leads to another interface"),
    (replace_row("LibDmmLimit", "High", members.own_prop("High", "double", members.HAND)),
     "LibDmmLimit.High", "IZELKScannerDmmLimit has a member High: a row() takes it from there"),
    (add_row("LibDmmLimit", members.row("Low", members.HAND)), "LibDmmLimit.Low", "listed twice"),
    (drop_row("LibDmmMath", "Offset"), "IZELKScannerDmmMath.get_Offset",
     "no row of LibDmmMath serves it"),
    (set_row("LibDmmConfiguration", "Load", names=["configName", "more"]),
     "LibDmmConfiguration.Load", "2 names for 1 parameters"),
    (com_interface_reached_twice, "LibDmmMultiPoint",
     "IZELKScannerDmmTrigger reaches LibDmmTrigger already"),
    # What the scanner carries: copied and later only where its facade has the form.
    (set_row("LibDmm", "Configure", copied=True), "LibDmm.Configure",
     "this row gives copied"),
    (set_row("LibDmmAdvanced", "ApertureTime", copied=True), "LibDmmAdvanced.ApertureTime",
     "the scanner carries the get alone, in its plain form only"),
    (set_row("LibDmmAdvanced", "ApertureTimeUnits", later=True),
     "LibDmmAdvanced.ApertureTimeUnits", "only a property with a put is carried later"),
    (drop_row("LibDmmRTD", "Type", kind="scanner_place"), "LibDmmRTD.Type",
     "marked later=True but has no scanner_place"),
    (add_row("LibDmmRTD", members.scanner_place("Alpha")), "LibDmmRTD.Alpha",
     "no property before it is marked later=True"),
    # A family whose bodies are written by hand: no body column; an overload differs in its
    # parameters.
    (set_row("LibInherent", "Initialized", body=members.HAND), "LibInherent.Initialized",
     "the family's bodies are written by hand: a row carries no body"),
    (add_row("LibInherent", members.own_method(
        "Initialize", members.In("BSTR", "resourceName"), members.In("VARIANT_BOOL", "idQuery"),
        members.In("VARIANT_BOOL", "reset"))), "LibInherent.Initialize",
     "listed twice with the same parameters"),
    (add_row("LibInherent", members.own_get("Close", "LONG")), "LibInherent.Close",
     "listed twice"),
    # The put first only where there is a put and the scanner carries the plain form; a lookup
    # by name or index; a COM member on a library item served like one on the library.
    (set_row("LibSwitchChannelCharacteristics", "Bandwidth", put_first=True),
     "LibSwitchChannelCharacteristics.Bandwidth", "put_first=True on a property without a put"),
    (set_row("LibSwitchChannel", "IsSourceChannel", copied=True),
     "LibSwitchChannel.IsSourceChannel",
     "the scanner carries a put_first property in its plain form only"),
    (add_row("LibSwitchChannels", members.own_lookup("Slot", "double", members.ITEM)),
     "LibSwitchChannels.Slot", "a lookup's key is a name (BSTR) or an index (LONG), not double"),
    (drop_row("LibSwitchChannelCharacteristics", "WireMode"),
     "IZELKScannerSwitchChannelCharacteristics.get_WireMode",
     "no row of LibSwitchChannelCharacteristics serves it"),
    # A get with a delegate of its own: a name, no other row's, without body columns.
    (set_row("LibSystemEvents", "ListOfEvents", delegate="List()"),
     "LibSystemEvents.ListOfEvents", "delegate 'List()' is no name"),
    (add_row("LibSystemInstrumentSpecificIOPorts",
             members.own_get("ListOfPorts", "BSTR", delegate="Count")),
     "LibSystemInstrumentSpecificIOPorts.ListOfPorts", "delegate Count is another row's name"),
    (add_row("LibSystemArmAlarms", members.own_get("Names", "BSTR", delegate="List")),
     "LibSystemArmAlarms.Names", "delegate List is ListOfArmAlarms's already"),
    (add_row("LibDmm", members.own_get("Names", "BSTR", members.HAND, delegate="List")),
     "LibDmm.Names", "a get with a delegate of its own takes no body"),
    # What the scanner's facade alone carries: a property, plain, which still serves its COM
    # member; a COM lookup takes no columns either.
    (set_row("LibSystemEventLog", "Clear", scanner_only=True), "LibSystemEventLog.Clear",
     "this row gives scanner_only"),
    (set_row("LibSystemEventLog", "OverflowMode", copied=True),
     "LibSystemEventLog.OverflowMode",
     "a scanner_only row (the library has no member) takes no body"),
    (drop_row("LibSystem", "SystemInventory"), "IZELKScannerSystem.get_SystemInventory",
     "no row of LibSystem serves it"),
    (set_row("LibSystemEvents", "Item", copied=True), "LibSystemEvents.Item",
     "a lookup takes no body"),
    # A list that begins with another family's: a library list there, whose rows are not listed
    # again; arrays only in a method of the library's own.
    (add_row("LibSystem", members.rows_of("LibNothing")), "LibSystem.LibNothing",
     "rows_of: no list is LibNothing"),
    (add_row("LibSystemArm", members.rows_of("LibSystemTrigger")),
     "LibSystemArm.LibSystemTrigger", "rows_of: LibSystemTrigger is a list of the same family"),
    (list_of_the_scanners_own, "LibSystem.LibScannerSwitch",
     "rows_of: LibScannerSwitch is the scanner's own list, no library interface"),
    (add_row("LibSystem", members.own_get("Initialized", "VARIANT_BOOL")), "LibSystem.Initialized",
     "listed twice"),
    (array_of_an_own_get, "LibSystemArm.Data",
     "an array is taken or given by an own method only"),
    # What the generator writes of a list: its head and layout, each class written whole by one
    # list, a collection's operations those of its item set.
    (collection_operation_of_another_name, "LibSystemArmAlarms",
     "Reset is no operation of a collection's item set"),
    (collection_without_item, "LibSystemArmAlarms",
     "a collection's implementation needs the list's item interface"),
    (class_written_whole_twice, "LibDmmLimit", "ImpDmmMath implements LibDmmMath already"),
    (delegates_of_no_list, "LibDmm", "delegates_of: no list is LibNothing"),
    (unknown_head_member, "LibInherent", "unknown head member 'copies'"),
    # What the generator writes outside the lists: the trigger roles of the scan objects, each
    # once, and what the system items forward, once each, to properties of a route list.
    (role_twice, "PrimaryInput", "trigger role PrimaryInput: listed twice"),
    (scan_object_twice, "ImpSwitchScan", "scan object ImpSwitchScan: listed twice"),
    (forwarders_of_a_class_twice, "RouteAlarmItem", "forwards in two rows"),
    (forwarded_to_no_list, "RouteSourceItem", "no list is LibSystemRouteSource"),
    (forwarded_no_property, "RouteAlarmItem.Configure",
     "LibSystemInstrumentSpecificRouteAlarm has no property Configure with a put"),
    (forwarded_twice, "RouteSourceItem.Filter", "forwarded twice"),
]

# The refusals that give no place: of what is no row written in a table file (an interface's GUID,
# a class, a road, a constant's tuple, an enumeration's value) or of a row this check adds.
UNPLACED = {"duplicate_iid", "unserved", "road_of_unknown_member", "constant_on_a_property_id",
            "plain_function_with_an_output", "function_on_an_item",
            "name_function_of_no_collection", "own_hresult_of_no_message"}

TABLE = os.path.join(sys.argv[1], "codegen")


def place_of(error):
    """Where a refusal says the refused row is written: (file below codegen/, line), or None."""
    found = re.match(r"(members/\w+\.py):(\d+): ", str(error))
    return (found.group(1), int(found.group(2))) if found else None


def table_lines(path):
    with open(os.path.join(TABLE, path), encoding="utf-8") as f:
        return f.read().split("\n")


def list_lines(path, words):
    """The lines of the table file `path` that the list named by one of `words` (by its library
    interface or its COM interface) spans: its facade(...) call, first line to last."""
    lists = [l for f in PRISTINE["FACADES"].values() for l in f["lists"]
             if l["lib_class"] in words or l["com"] in words]
    starts = {int(l["where"].rsplit(":", 1)[1]) for l in lists if l["where"].startswith(path)}
    with open(os.path.join(TABLE, path), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    for node in ast.walk(tree):
        if (isinstance(node, ast.Call) and getattr(node.func, "id", None) == "facade" and
                node.lineno in starts):
            return range(node.lineno, node.end_lineno + 1)
    return range(0)


# An interface and a property, and the name of the attribute macro after ZELKSCANNER_ATTR_.
ATTRIBUTE_NAMES = [
    ("IZELKScannerDmm", "RangeChangeDelay", "DMM_RANGE_CHANGE_DELAY"),
    ("IZELKScannerDmmTrigger", "Delay", "DMM_TRIGGER_DELAY"),
    ("IZELKScannerDmm", "DmmGain", "DMM_GAIN"),
    ("IZELKScannerDmmTrigger", "TriggerHoldoff", "DMM_TRIGGER_HOLDOFF"),
    ("IZELKScannerSystemArm", "ArmCount", "SYSTEM_ARM_COUNT"),
    # An acronym at the end of the interface and one at the start of the property stay apart.
    ("IZELKScannerDmmAC", "ACFilter", "DMM_AC_FILTER"),
    ("IZELKScannerDmmAC", "MinFrequency", "DMM_AC_MIN_FREQUENCY"),
]


def main():
    failures = []
    for interface_name, prop, expected in ATTRIBUTE_NAMES:
        got = ivic_table.attribute_name(interface_name, prop)
        if got != expected:
            failures.append("attribute name of %s of %s: %s, not %s" % (
                prop, interface_name, got, expected))
    generate.prepare()  # the table as it stands is accepted
    for breaker, named, reason in CASES:
        for name, value in PRISTINE.items():
            setattr(members, name, copy.deepcopy(value))
        members.INTERFACES = members.INHERENT + members.OWN
        breaker(None)
        try:
            generate.prepare()
            failures.append("%s: accepted" % breaker.__name__)
        except generate.TableError as error:
            text = str(error)
            if named not in text:
                failures.append("%s: %r does not name %s" % (breaker.__name__, text, named))
            if reason not in text:
                failures.append("%s: %r does not say %r" % (breaker.__name__, text, reason))
            # The place given is that of the refused row or COM member, or of its list.
            place = place_of(error)
            words = {re.sub(r"^(get|put)_", "", w) for w in named.split(".")}
            if place is not None:
                path, line = place
                if not (any('"%s"' % w in table_lines(path)[line - 1] for w in words) or
                        line in list_lines(path, words)):
                    failures.append("%s: %s:%d is not %s's: %r" % (
                        breaker.__name__, path, line, named, table_lines(path)[line - 1]))
            elif breaker.__name__ not in UNPLACED:
                failures.append("%s: %r gives no place in codegen/members/" % (
                    breaker.__name__, text))
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
