#!/usr/bin/env python3
"""Breaks the member table one rule at a time and checks that the generator refuses each break
with the interface and member named. Run by member_table_test.cpp with the source root."""

import copy
import os
import sys

sys.path.insert(0, os.path.join(sys.argv[1], "codegen"))
import generate  # noqa: E402
import members  # noqa: E402

PRISTINE = {name: copy.deepcopy(getattr(members, name))
            for name in ("INTERFACES", "ENUMS", "CLASSES", "INHERENT", "OWN", "ROADS",
                         "FUNCTIONS", "ATTR_CONSTANTS", "STATUSES", "FACADES")}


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


# Broken facade rows: the row or list the generator must name.
FACADE_CASES = [
    # Bodies: the form, its columns by role, the request row against the request table.
    (set_row("LibDmm", "RangeChangeDelay",
             body=members.cached("kRangeChangeDelai", "range_change_delay_", "-1.0")),
     "LibDmm.RangeChangeDelay"),
    (set_row("LibDmmAC", "FrequencyMin",
             body=members.cached("kFrequencyMax", "frequency_min_", "20.0")),
     "LibDmmAC.FrequencyMin"),
    (set_row("LibDmm", "Function", body=members.cached("kFunction", "", "1")), "LibDmm.Function"),
    (set_row("LibDmm", "Resolution", body=("CACHED", "kResolution", "1e-7")),
     "LibDmm.Resolution"),
    (set_row("LibDmm", "Resolution", body=members.cached("kResolution", "function_", "1e-7")),
     "LibDmm.Resolution"),
    (set_row("LibDmmLimit", "High", body=("CACHD", "kHigh", "high_", "400.0")),
     "LibDmmLimit.High"),
    (set_row("LibDmmLimit", "Dest", body=None), "LibDmmLimit.Dest"),
    (set_row("LibDmm", "Configure", body=members.HAND), "LibDmm.Configure"),
    (set_row("LibDmmMath", "DBReference",
             body=members.cached("kDBReference", "db_reference_", "0.0")),
     "LibDmmMath.DBReference"),
    (set_row("LibDmmMath", "DBmReference",
             body=members.keyed("kDBmReference", "dbm_reference_", "1.0", "kDBmSelectr")),
     "LibDmmMath.DBmReference"),
    (set_row("LibDmmTrigger", "Slope", type="double"), "LibDmmTrigger.Slope"),
    (set_row("LibDmmAdvanced", "ApertureTimeUnits", put=True, copied=False),
     "LibDmmAdvanced.ApertureTimeUnits"),
    (set_row("LibDmm", "Function", body=members.cached("kFunction", "function_", "1.5")),
     "LibDmm.Function"),
    # Members: each row a member of its COM interface or its own, once; every COM member served.
    (add_row("LibDmmLimit", members.row("Nothing", members.HAND)), "LibDmmLimit.Nothing"),
    (add_row("LibDmm", members.row("AC")), "LibDmm.AC"),
    (replace_row("LibDmmLimit", "High", members.own_prop("High", "double", members.HAND)),
     "LibDmmLimit.High"),
    (add_row("LibDmmLimit", members.row("Low", members.HAND)), "LibDmmLimit.Low"),
    (drop_row("LibDmmMath", "Offset"), "IZELKScannerDmmMath.get_Offset"),
    (set_row("LibDmmConfiguration", "Load", names=["configName", "more"]),
     "LibDmmConfiguration.Load"),
    (com_interface_reached_twice, "LibDmmMultiPoint"),
    # What the scanner carries: copied and later only where its facade has the form.
    (set_row("LibDmm", "Configure", copied=True), "LibDmm.Configure"),
    (set_row("LibDmmAdvanced", "ApertureTime", copied=True), "LibDmmAdvanced.ApertureTime"),
    (set_row("LibDmmAdvanced", "ApertureTimeUnits", later=True),
     "LibDmmAdvanced.ApertureTimeUnits"),
    (drop_row("LibDmmRTD", "Type", kind="scanner_place"), "LibDmmRTD.Type"),
    (add_row("LibDmmRTD", members.scanner_place("Alpha")), "LibDmmRTD.Alpha"),
    # A family whose bodies are written by hand: no body column; an overload differs in its
    # parameters.
    (set_row("LibInherent", "Initialized", body=members.HAND), "LibInherent.Initialized"),
    (add_row("LibInherent", members.own_method(
        "Initialize", members.In("BSTR", "resourceName"), members.In("VARIANT_BOOL", "idQuery"),
        members.In("VARIANT_BOOL", "reset"))), "LibInherent.Initialize"),
    (add_row("LibInherent", members.own_get("Close", "LONG")), "LibInherent.Close"),
    # The put first only where there is a put and the scanner carries the plain form; a lookup
    # by name or index; a COM member on a library item served like one on the library.
    (set_row("LibSwitchChannelCharacteristics", "Bandwidth", put_first=True),
     "LibSwitchChannelCharacteristics.Bandwidth"),
    (set_row("LibSwitchChannel", "IsSourceChannel", copied=True),
     "LibSwitchChannel.IsSourceChannel"),
    (add_row("LibSwitchChannels", members.own_lookup("Slot", "double", members.ITEM)),
     "LibSwitchChannels.Slot"),
    (drop_row("LibSwitchChannelCharacteristics", "WireMode"),
     "IZELKScannerSwitchChannelCharacteristics.get_WireMode"),
]

CASES = [
    (swap_get_put, "IZELKScannerDmm.put_Range"),
    (unknown_type, "IZELKScannerDmmMath.put_Factor"),
    (retval_first, "IZELKScannerDmmConfiguration.Exists"),
    (duplicate_iid, "IZELKScannerDmm"),
    (unserved, "IZELKScannerDmmLimit"),
    (misnamed_value, "IZELKScannerSwitch.RemovePathLevelExcludeList"),
    (road_on_navigation, "IZELKScanner.get_Switch"),
    (road_of_unknown_member, "get_Nothing"),
    (delegate_for_method, "IZELKScanner.Clear"),
    (handed_text, "IZELKScanner.get_List"),
    (returned_without_result, "IZELKScanner.Clear"),
    (attribute_twice, "IZELKScannerDmm.get_Range"),
    (attribute_on_method, "IZELKScannerDmm.Configure"),
    (attribute_on_navigation, "IZELKScanner.get_Switch"),
    (attribute_outside_its_range, "IZELKScannerDmmMath.get_Factor"),
    (inherent_attribute_without_its_ivi_name, "IIviDriverOperation.get_Cache"),
    (constant_on_a_property_id, "IZELKScanner.get_Delay"),
    (plain_function_with_an_output, "ZELKScanner_Exists"),
    (function_on_an_item, "ZELKScanner_EventConfigure"),
    (name_function_of_no_collection, "ZELKScanner_GetDmmName"),
    (hresult_of_no_named_code, "ERROR_CANNOT_RECOVER"),
    (hresult_mapped_twice, "ERROR_IO_TIMEOUT"),
    (message_id_twice, "ERROR_IO_TIMEOUT"),
    (message_without_hresult, "ERROR_INVALID_ATTRIBUTE"),
    (library_raising_a_driver_only_code, "IoError"),
    (own_hresult_of_no_message, "E_ZELKSCANNER_PERSONALITY_NOT_ACTIVE"),
] + FACADE_CASES


def main():
    failures = []
    generate.prepare()  # the table as it stands is accepted
    for breaker, named in CASES:
        for name, value in PRISTINE.items():
            setattr(members, name, copy.deepcopy(value))
        members.INTERFACES = members.INHERENT + members.OWN
        breaker(None)
        try:
            generate.prepare()
            failures.append("%s: accepted" % breaker.__name__)
        except generate.TableError as error:
            if named not in str(error):
                failures.append("%s: %r does not name %s" % (breaker.__name__, str(error), named))
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
