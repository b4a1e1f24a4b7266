"""The COM member table: every interface the driver serves, its members in virtual-table order.

A row is written once here and everything else is derived from it by generate.py: the interface
declarations, the wrapper entry of each interface, the test catalogue and the type-library
DISPIDs. Helpers write the common shapes:

    prop("Delay", "double")                 # get_Delay [out,retval] + put_Delay [in]
    getter("SerialNumber", "BSTR")          # get_ only
    nav("Switch", "IZELKScannerSwitch")     # navigation getter: no init check
    method("Add", In("BSTR", "SetupPhase"), In("BSTR", "SweepPhase"))

Parameter types are the COM types: BSTR, VARIANT_BOOL, LONG, double, an enumeration name,
SAFEARRAY(double) or an interface name. Directions are "in", "out", "inout" and "retval".
"""

LIBRARY = {
    "name": "ZELKScannerLib",
    "guid": "{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F001}",
    "version": (1, 0),
    "help_file": "ZELKScanner.chm",
    "help": "ZELKScanner 1.0 Type Library",
    "imports": [("IviDriverLib", "{47ED5120-A398-11D4-BA58-000064657374}", (1, 0))],
}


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
    def __init__(self, name, params, init_check=True, help="", wrapped=True):
        self.name = name
        self.params = list(params)
        self.init_check = init_check
        self.help = help
        self.wrapped = wrapped


def method(name, *params, init_check=True, help=""):
    return [Member(name, params, init_check, help)]


def getter(name, type_, init_check=True, help=""):
    return [Member("get_" + name, [Retval(type_)], init_check, help)]


def prop(name, type_, init_check=True, help=""):
    return [Member("get_" + name, [Retval(type_)], init_check, help),
            Member("put_" + name, [In(type_)], init_check, help)]


def nav(name, interface, help=""):
    """A getter that leads to another interface of the same object: no init check."""
    return getter(name, interface, init_check=False, help=help)


def interface(name, iid, members, base="IUnknown", external=False, help=""):
    rows = []
    for group in members:
        rows.extend(group)
    return {"name": name, "iid": iid, "base": base, "members": rows, "external": external,
            "help": help}


# ---- IVI inherent interfaces (declared by the IVI driver library; entries generated here) ----

INHERENT = [
    interface("IIviDriver", "{47ED5184-A398-11D4-BA58-000064657374}", [
        nav("DriverOperation", "IIviDriverOperation"),
        nav("Identity", "IIviDriverIdentity"),
        nav("Utility", "IIviDriverUtility"),
        method("Initialize", In("BSTR", "ResourceName"), In("VARIANT_BOOL", "IdQuery"),
               In("VARIANT_BOOL", "Reset"), In("BSTR", "OptionString"), init_check=False),
        getter("Initialized", "VARIANT_BOOL", init_check=False),
        method("Close"),
    ], external=True),
    interface("IIviDriverOperation", "{47ED5188-A398-11D4-BA58-000064657374}", [
        getter("LogicalName", "BSTR"),
        getter("IoResourceDescriptor", "BSTR"),
        prop("Cache", "VARIANT_BOOL"),
        prop("InterchangeCheck", "VARIANT_BOOL"),
        prop("QueryInstrumentStatus", "VARIANT_BOOL"),
        prop("RangeCheck", "VARIANT_BOOL"),
        prop("RecordCoercions", "VARIANT_BOOL"),
        prop("Simulate", "VARIANT_BOOL"),
        getter("DriverSetup", "BSTR"),
        method("InvalidateAllAttributes"),
        method("ClearInterchangeWarnings"),
        method("GetNextInterchangeWarning", Retval("BSTR")),
        method("ResetInterchangeCheck"),
        method("GetNextCoercionRecord", Retval("BSTR")),
    ], external=True),
    interface("IIviComponentIdentity", "{47ED5185-A398-11D4-BA58-000064657374}", [
        getter("Description", "BSTR", init_check=False),
        getter("Revision", "BSTR", init_check=False),
        # The vendor text describes the driver alone: a bare entry (lock and NULL test only).
        [Member("get_Vendor", [Retval("BSTR")], init_check=False, wrapped=False)],
    ], external=True),
    interface("IIviDriverIdentity", "{47ED5186-A398-11D4-BA58-000064657374}", [
        getter("InstrumentManufacturer", "BSTR"),
        getter("InstrumentModel", "BSTR"),
        getter("InstrumentFirmwareRevision", "BSTR"),
        getter("Identifier", "BSTR", init_check=False),
        getter("SupportedInstrumentModels", "BSTR", init_check=False),
        getter("SpecificationMajorVersion", "LONG", init_check=False),
        getter("SpecificationMinorVersion", "LONG", init_check=False),
        getter("GroupCapabilities", "BSTR", init_check=False),
    ], base="IIviComponentIdentity", external=True),
    interface("IIviDriverUtility", "{47ED5189-A398-11D4-BA58-000064657374}", [
        method("Reset"),
        method("ResetWithDefaults"),
        method("Disable"),
        method("SelfTest", Out("LONG", "TestResult"), Out("BSTR", "TestMessage")),
        method("ErrorQuery", Out("LONG", "ErrorCode"), Out("BSTR", "ErrorMessage")),
        method("LockObject"),
        method("UnlockObject"),
    ], external=True),
]

# ---- Enumerations ----

ENUMS = [
    {"name": "ZELKScannerScanStateEnum", "values": [
        ("ZELKScannerScanStateTransitioning", 1000),
        ("ZELKScannerScanStateIdle", 1001),
        ("ZELKScannerScanStateWaitingForArm", 1002),
        ("ZELKScannerScanStateScanning", 1003),
        ("ZELKScannerScanStateWaitingForDelay", 1004),
        ("ZELKScannerScanStateWaitingForTrigger", 1005),
    ]},
]

# ---- The driver's own interfaces ----

OWN = [
    interface("IZELKScanner", "{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F101}", [
        method("Abort"),
        method("Add", In("BSTR", "SetupPhase"), In("BSTR", "SweepPhase")),
        method("Clear"),
        method("Initiate"),
        method("Read", In("LONG", "MaxTimeMilliseconds"), In("LONG", "Count"),
               InOut("SAFEARRAY(double)", "Data"), InOut("SAFEARRAY(double)", "TimeSeconds"),
               InOut("SAFEARRAY(double)", "TimeFraction")),
        method("SendSoftwareTrigger"),
        method("WaitForScanComplete", In("LONG", "MaxTimeMilliseconds")),
        method("FIFOClear"),
        nav("Switch", "IZELKScannerSwitch"),
        getter("IsScanning", "VARIANT_BOOL"),
        prop("List", "BSTR"),
        nav("Dmm", "IZELKScannerDmm"),
        nav("System", "IZELKScannerSystem"),
        getter("SerialNumber", "BSTR"),
        getter("FIFOCount", "LONG"),
        prop("Delay", "double"),
        getter("CurrentScanStep", "LONG"),
        getter("CurrentScanStepString", "BSTR"),
        getter("CurrentArmCount", "LONG"),
        getter("ScanState", "ZELKScannerScanStateEnum"),
    ], base="IIviDriver"),
    interface("IZELKScannerSwitch", "{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F102}", [
        method("ExternalConnection", In("BSTR", "Channel1"), In("BSTR", "Channel2")),
        method("AddPathLevelExcludeList", In("BSTR", "ExcludeList"), In("BSTR", "Name")),
        method("RemovePathLevelExcludeList", In("BSTR", "Name")),
        nav("Channels", "IZELKScannerSwitchChannels"),
    ]),
    interface("IZELKScannerSwitchChannels", "{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F103}", [
        getter("Count", "LONG"),
        [Member("get_Item", [In("BSTR", "Name"), Retval("IZELKScannerSwitchChannel")])],
        [Member("get_Name", [In("LONG", "Index"), Retval("BSTR")])],
    ]),
    # Declared here so the navigation getters have their types; members follow with their bodies.
    interface("IZELKScannerSwitchChannel", "{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F104}", []),
    interface("IZELKScannerDmm", "{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F105}", []),
    interface("IZELKScannerSystem", "{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F106}", []),
]

INTERFACES = INHERENT + OWN
