"""The COM member table: every interface the driver serves, its members in virtual-table order.

A row is written once here and everything else is derived from it by generate.py: the interface
declarations, the wrapper entry of each interface, the test catalogue and the type-library
DISPIDs; the IVI-C functions, attributes and statuses; from the same status rows the driver's
message table and the library codes it reports with its messages; and from the facade rows
(FACADES) the library's facades, the sub-drivers' interfaces behind the bodies. Helpers write
the common shapes:

    prop("Delay", "double")                 # get_Delay [out,retval] + put_Delay [in]
    getter("SerialNumber", "BSTR")          # get_ only
    nav("Switch", "IZELKScannerSwitch")     # navigation getter: no init check
    method("Add", In("BSTR", "SetupPhase"), In("BSTR", "SweepPhase"))

Parameter types are the COM types: BSTR, VARIANT_BOOL, LONG, double, an enumeration name,
SAFEARRAY(double) or an interface name. Directions are "in", "out", "inout" and "retval".
"""

import sys


def table_line():
    """The line of this file at which the table's statement that is being run stands: where a
    row is written (None for a row made elsewhere)."""
    frame = sys._getframe(1)
    while frame is not None:
        if frame.f_code.co_filename == __file__ and frame.f_code.co_name == "<module>":
            return frame.f_lineno
        frame = frame.f_back
    return None


LIBRARY = {
    "name": "ZELKScannerLib",
    "guid": "{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F001}",
    "version": (3, 13),
    "help_file": "ZELKScanner.chm",
    "help": "ZELKScanner 3.13 IVI Driver Type Library",
}

# The libraries it imports: the IVI driver library declares the inherent interfaces (those of
# INHERENT below, external=True), the OLE standard library IUnknown.
IMPORTS = [
    {"name": "IviDriverLib", "file": "IviDriverTypeLib.dll",
     "guid": "{47ED5120-A398-11D4-BA58-000064657374}", "version": (1, 0)},
    {"name": "stdole", "file": "stdole2.tlb",
     "guid": "{00020430-0000-0000-C000-000000000046}", "version": (2, 0)},
]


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
        self.line = table_line()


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
        getter("LogicalName", "BSTR", attr=1050305, attr_name="LOGICAL_NAME",
               desc="The logical name the session was opened with; always \"\" here, as no IVI "
                    "Configuration Store is used."),
        getter("IoResourceDescriptor", "BSTR", attr=1050304, attr_name="IO_RESOURCE_DESCRIPTOR",
               desc="The resource string the session was opened with, e.g. "
                    "\"TCPIP::192.168.1.20::INSTR\"."),
        prop("Cache", "VARIANT_BOOL", attr=1050004, attr_name="CACHE",
             desc="Whether the driver keeps the values it wrote and read to answer later reads "
                  "without asking the instrument (default on; off also forgets the values kept)."),
        prop("InterchangeCheck", "VARIANT_BOOL", attr=1050021, attr_name="INTERCHANGE_CHECK",
             desc="Interchange checking, which this driver never does: the value set is kept and "
                  "reads back (off when the session opens and after "
                  "ZELKScanner_ResetInterchangeCheck or ZELKScanner_ResetWithDefaults), but no "
                  "checking follows; only an option string that turns it on makes initialisation "
                  "fail."),
        prop("QueryInstrumentStatus", "VARIANT_BOOL", attr=1050003,
             attr_name="QUERY_INSTRUMENT_STATUS",
             desc="Whether the driver asks the instruments for their error counts after each "
                  "operation and reports a queued instrument error (default off)."),
        prop("RangeCheck", "VARIANT_BOOL", attr=1050002, attr_name="RANGE_CHECK",
             desc="Whether values are checked before they are sent (default on); the instrument "
                  "checks them in any case."),
        prop("RecordCoercions", "VARIANT_BOOL", attr=1050006, attr_name="RECORD_COERCIONS",
             desc="Whether coerced values are recorded; this driver keeps no coercion records."),
        prop("Simulate", "VARIANT_BOOL", attr=1050005, attr_name="SIMULATE",
             desc="Simulation, which this driver never does: reads off, and a set fails with "
                  "0xBFFA0011 (use zelk-sim instead)."),
        getter("DriverSetup", "BSTR", attr=1050007, attr_name="DRIVER_SETUP",
               desc="The DriverSetup part of the option string the session was opened with."),
        method("InvalidateAllAttributes"),
        method("ClearInterchangeWarnings"),
        method("GetNextInterchangeWarning", Retval("BSTR")),
        method("ResetInterchangeCheck"),
        method("GetNextCoercionRecord", Retval("BSTR")),
    ], external=True),
    interface("IIviComponentIdentity", "{47ED5185-A398-11D4-BA58-000064657374}", [
        getter("Description", "BSTR", attr=1050514, attr_name="SPECIFIC_DRIVER_DESCRIPTION",
               init_check=False,
               desc="A description of the driver."),
        getter("Revision", "BSTR", attr=1050551, attr_name="SPECIFIC_DRIVER_REVISION",
               init_check=False,
               desc="The driver's revision, \"3.13.0.0\"."),
        # The vendor text describes the driver alone: a bare entry (lock and NULL test only).
        [Member("get_Vendor", [Retval("BSTR")], init_check=False, wrapped=False, attr=1050513,
                attr_name="SPECIFIC_DRIVER_VENDOR",
                desc="The driver's vendor.")],
    ], external=True),
    interface("IIviDriverIdentity", "{47ED5186-A398-11D4-BA58-000064657374}", [
        getter("InstrumentManufacturer", "BSTR", attr=1050511, attr_name="INSTRUMENT_MANUFACTURER",
               desc="The mainframe's manufacturer, as the instrument reports it."),
        getter("InstrumentModel", "BSTR", attr=1050512, attr_name="INSTRUMENT_MODEL",
               desc="The models of the modules in use: the DMM module's identification text (with "
                    "a DMM in use), then the switch modules as \"(slot) model description\", "
                    "e.g. \"Rev C, (8) KQ5417-7760 Programmable Attenuator, ...\"; neither the "
                    "mainframe nor the system module is named."),
        getter("InstrumentFirmwareRevision", "BSTR", attr=1050510,
               attr_name="INSTRUMENT_FIRMWARE_REVISION",
               desc="The mainframe's firmware revision, e.g. \"3.2.14\"."),
        getter("Identifier", "BSTR", init_check=False),
        getter("SupportedInstrumentModels", "BSTR", attr=1050327,
               attr_name="SUPPORTED_INSTRUMENT_MODELS", init_check=False,
               desc="The models the driver supports, separated by \",\": \"kq5417-dmm\" "
                    "with a DMM in use, then, with a switch module in use, the switch models the "
                    "driver lists (\"KQ9386,kq5417-7713,...\")."),
        getter("SpecificationMajorVersion", "LONG", attr=1050515,
               attr_name="SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION", init_check=False,
               desc="The major version of the IVI class specification the driver follows."),
        getter("SpecificationMinorVersion", "LONG", attr=1050516,
               attr_name="SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION", init_check=False,
               desc="The minor version of the IVI class specification the driver follows."),
        getter("GroupCapabilities", "BSTR", attr=1050401, attr_name="GROUP_CAPABILITIES",
               init_check=False,
               desc="The IVI capability groups the driver implements, separated by \",\"."),
    ], base="IIviComponentIdentity", external=True),
    interface("IIviDriverUtility", "{47ED5189-A398-11D4-BA58-000064657374}", [
        method("Reset"),
        method("ResetWithDefaults"),
        method("Disable"),
        # The message is [in, out]: the body frees the text the caller passes in.
        method("SelfTest", Out("LONG", "TestResult"), InOut("BSTR", "TestMessage")),
        method("ErrorQuery", Out("LONG", "ErrorCode"), InOut("BSTR", "ErrorMessage")),
        method("LockObject"),
        method("UnlockObject"),
    ], external=True),
]

# ---- Enumerations, in the library's order ----

E = "{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F2%02X}"

ENUMS = [
    enum("ZELKScannerDmmFunctionEnum", E % 0x01,
         ("ZELKScannerDmmFunctionDCVolts", 1),
         ("ZELKScannerDmmFunctionACVolts", 2),
         ("ZELKScannerDmmFunctionDCCurrent", 3),
         ("ZELKScannerDmmFunctionACCurrent", 4),
         ("ZELKScannerDmmFunction2WireRes", 5),
         ("ZELKScannerDmmFunction4WireRes", 101),
         ("ZELKScannerDmmFunctionFreq", 104),
         ("ZELKScannerDmmFunctionPeriod", 105),
         ("ZELKScannerDmmFunctionTemperature", 108)),
    # Its constants carry no "Dmm" in their names.
    enum("ZELKScannerDmmApertureTimeUnitsEnum", E % 0x02,
         ("ZELKScannerApertureSeconds", 0),
         ("ZELKScannerAperturePowerLineCycles", 1)),
    enum("ZELKScannerDmmAutoZeroEnum", E % 0x03,
         ("ZELKScannerDmmAutoZeroOff", 0),
         ("ZELKScannerDmmAutoZeroOn", 1),
         ("ZELKScannerDmmAutoZeroOnce", 2)),
    enum("ZELKScannerDmmFunctionOptionEnum", E % 0x04,
         ("ZELKScannerDmmFunctionOptionACFilterLow", 1000),
         ("ZELKScannerDmmFunctionOptionACFilterMedium", 1001),
         ("ZELKScannerDmmFunctionOptionACFilterHigh", 1002),
         ("ZELKScannerDmmFunctionOptionDCExtProbeOff", 1003),
         ("ZELKScannerDmmFunctionOptionDCExtProbeOn", 1004),
         ("ZELKScannerDmmFunctionOptionResTestCurrentLow", 1005),
         ("ZELKScannerDmmFunctionOptionResTestCurrentHigh", 1006),
         ("ZELKScannerDmmFunctionOptionNone", 1007)),
    # Declared with 1001 before 4.
    enum("ZELKScannerDmmTransducerTypeEnum", E % 0x05,
         ("ZELKScannerDmmTransducerTypeThermocouple", 1),
         ("ZELKScannerDmmTransducerTypeThermistor", 2),
         ("ZELKScannerDmmTransducerType2WireRtd", 3),
         ("ZELKScannerDmmTransducerType3WireRtd", 1001),
         ("ZELKScannerDmmTransducerType4WireRtd", 4)),
    enum("ZELKScannerDmmThermocoupleTypeEnum", E % 0x06,
         *[("ZELKScannerDmmThermocoupleType" + letter, value)
           for value, letter in enumerate("BCDEGJKNRSTUV", start=1)]),
    enum("ZELKScannerDmmRefJunctionTypeEnum", E % 0x07,
         ("ZELKScannerDmmRefJunctionTypeFixed", 2),
         ("ZELKScannerDmmRefJunctionTypeExternal", 1000)),
    enum("ZELKScannerSystemEventDriveModeEnum", E % 0x08,
         ("ZELKScannerSystemEventDriveModeDriven", 0),
         ("ZELKScannerSystemEventDriveModeOff", 1),
         ("ZELKScannerSystemEventDriveModeWiredOr", 2)),
    enum("ZELKScannerSystemSourceSlopeEnum", E % 0x09,
         ("ZELKScannerSystemSourceSlopeRise", 0),
         ("ZELKScannerSystemSourceSlopeFall", 1)),
    enum("ZELKScannerSystemTriggerSourceDetectionEnum", E % 0x0A,
         ("ZELKScannerSystemTriggerSourceDetectionRise", 0),
         ("ZELKScannerSystemTriggerSourceDetectionFall", 1)),
    enum("ZELKScannerSystemArmSourceDetectionEnum", E % 0x0B,
         ("ZELKScannerSystemArmSourceDetectionRise", 0),
         ("ZELKScannerSystemArmSourceDetectionFall", 1),
         ("ZELKScannerSystemArmSourceDetectionHigh", 2),
         ("ZELKScannerSystemArmSourceDetectionLow", 3)),
    enum("ZELKScannerSystemEventLogOverflowEnum", E % 0x0C,
         ("ZELKScannerSystemEventLogOverflowStop", 1000),
         ("ZELKScannerSystemEventLogOverflowOverride", 1001)),
    # No constant for backplane line 2.
    enum("ZELKScannerDmmSampleLimitDestEnum", E % 0x0D,
         ("ZELKScannerDmmSampleLimitDestNone", -1),
         ("ZELKScannerDmmSampleLimitDestExternal", 2),
         ("ZELKScannerDmmSampleLimitDestBPL0", 1000),
         ("ZELKScannerDmmSampleLimitDestBPL1", 1001),
         ("ZELKScannerDmmSampleLimitDestBPL3", 1003),
         ("ZELKScannerDmmSampleLimitDestBPL4", 1004),
         ("ZELKScannerDmmSampleLimitDestBPL5", 1005),
         ("ZELKScannerDmmSampleLimitDestBPL6", 1006),
         ("ZELKScannerDmmSampleLimitDestBPL7", 1007)),
    enum("ZELKScannerDmmRangeEnum", E % 0x0E,
         ("ZELKScannerDmmRangeAutoRangeOn", -1),
         ("ZELKScannerDmmRangeAutoRangeOff", -2),
         ("ZELKScannerDmmRangeOnce", -3)),
    enum("ZELKScannerDmmRtdTypeEnum", E % 0x0F,
         ("ZELKScannerDmmRtdTypePT100", 1000),
         ("ZELKScannerDmmRtdTypeD100", 1001),
         ("ZELKScannerDmmRtdTypeF100", 1002),
         ("ZELKScannerDmmRtdTypePT385", 1003),
         ("ZELKScannerDmmRtdTypePT3916", 1004),
         ("ZELKScannerDmmRtdTypeUser", 1100)),
    enum("ZELKScannerSwitchPathCapabilityEnum", E % 0x10,
         ("ZELKScannerSwitchPathAvailable", 100),
         ("ZELKScannerSwitchPathExists", 101),
         ("ZELKScannerSwitchPathUnsupported", 102),
         ("ZELKScannerSwitchPathRsrcInUse", 103),
         ("ZELKScannerSwitchPathSourceConflict", 104),
         ("ZELKScannerSwitchPathChannelNotAvailable", 105),
         ("ZELKScannerSwitchPathChannelOneUnknown", 106),
         ("ZELKScannerSwitchPathChannelTwoUnknown", 107),
         ("ZELKScannerSwitchPathCannotConnectToItself", 108),
         ("ZELKScannerSwitchPathWireModeMismatch", 109)),
    enum("ZELKScannerScanStateEnum", E % 0x11,
         ("ZELKScannerScanStateTransitioning", 1000),
         ("ZELKScannerScanStateIdle", 1001),
         ("ZELKScannerScanStateWaitingForArm", 1002),
         ("ZELKScannerScanStateScanning", 1003),
         ("ZELKScannerScanStateWaitingForDelay", 1004),
         ("ZELKScannerScanStateWaitingForTrigger", 1005)),
    # The driver's own HRESULTs: codes of its messages that the library never raises (checked
    # against STATUSES below).
    enum("ZELKScannerErrorCodesEnum", E % 0x12,
         ("E_ZELKSCANNER_PERSONALITY_NOT_ACTIVE", -2147204591),
         ("E_ZELKSCANNER_PERSONALITY_NOT_INSTALLED", -2147204590),
         ("E_ZELKSCANNER_IO_GENERAL", -2147204588),
         ("E_ZELKSCANNER_IO_TIMEOUT", -2147204587),
         ("E_ZELKSCANNER_MODEL_NOT_SUPPORTED", -2147204586),
         ("E_ZELKSCANNER_WRAPPED_DRIVER_ERROR", -2147204584),
         ("E_ZELKSCANNER_SPECIFIC_DRIVER_EXCEPTION", -2147205119)),
]

# ---- The driver's own interfaces, in the library's order ----
#
# Members are in the order of each interface's virtual table. Where a library facade or an item
# class keeps its operations in another order (the RTD, the channel characteristics, the alarms,
# the trigger source; the event item keeps Configure last), the interface's order holds here.

I = "{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F1%02X}"

OWN = [
    interface("IZELKScanner", I % 0x01, [
        method("Abort", help="Stops the running scan and returns the instrument to idle.",
               desc="Stops the scan begun by ZELKScanner_Initiate and returns the instrument to "
                    "idle; succeeds when nothing scans. The relays keep their state."),
        method("Add", In("BSTR", "SetupPhase"), In("BSTR", "SweepPhase"),
               help="Appends one step to the scan list.",
               desc="Appends one step to the scan list: a setup phase (paths to close or, with "
                    "\"~\", open: \"3!CH1->3!COM\") and a sweep phase of measurements "
                    "(\"3!CH1=DCVOLTS\": route the channel to the DMM and measure it with that "
                    "saved DMM configuration). Either phase may be \"\". See scan-lists.md of the "
                    "installed documents (share/doc/zelkscanner)."),
        method("Clear", help="Removes every scan-list entry.",
               desc="Empties the scan list."),
        method("Initiate", help="Starts the scan of the current list.",
               desc="Compiles the scan list, downloads it to the modules and starts the scan; "
                    "returns once it runs. While it runs, read attributes, send software triggers, "
                    "wait, read or abort."),
        method("Read", In("LONG", "MaxTimeMilliseconds"), In("LONG", "Count"),
               InOut("SAFEARRAY(double)", "Data"), InOut("SAFEARRAY(double)", "TimeSeconds"),
               InOut("SAFEARRAY(double)", "TimeFraction"), run_as=True,
               help="Reads measurements with their time stamps."),
        method("SendSoftwareTrigger", help="Advances the scan to the next entry.",
               desc="Sends a software trigger to the running scan (for the arm or the step that "
                    "waits for one, see ZELKSCANNER_ATTR_SYSTEM_TRIGGER_SOURCE)."),
        method("WaitForScanComplete", In("LONG", "MaxTimeMilliseconds"),
               help="Waits for the scan to end.",
               desc="Waits at most MaxTimeMilliseconds (-1: without limit) for the scan to end; "
                    "fails with a time-out when it does not."),
        method("FIFOClear", help="Empties the measurement FIFO.",
               desc="Empties the DMM's reading memory (the FIFO that ZELKScanner_Read reads)."),
        nav("Switch", "IZELKScannerSwitch"),
        getter("IsScanning", "VARIANT_BOOL", attr=1150001, help="Whether a scan is running.",
               desc="Whether a scan is running."),
        prop("List", "BSTR", attr=1150028, help="The scan list.",
             desc="The scan list: its steps joined by \"/\", each written setup phase, \"|\", "
                  "sweep phase, as given (\"|3!CH1=DCVOLTS/|3!CH2=DCVOLTS\"). Writing it replaces "
                  "the list; see scan-lists.md of the installed documents "
                  "(share/doc/zelkscanner)."),
        nav("Dmm", "IZELKScannerDmm"),
        nav("System", "IZELKScannerSystem"),
        getter("SerialNumber", "BSTR", attr=1150039, help="The chassis serial number.",
               desc="The serial numbers of the modules in use, slot by slot, separated by \",\"."),
        getter("FIFOCount", "LONG", attr=1150090,
               help="Data points taken since the last Initiate.",
               desc="The number of readings in the DMM's reading memory: taken since the last "
                    "ZELKScanner_Initiate and not yet read."),
        prop("Delay", "double", attr=1150103,
             help="The least time in seconds one scan step takes.",
             desc="The hold-off of a scan step in seconds: the least time one hardware step of the "
                  "scan takes (0 none)."),
        getter("CurrentScanStep", "LONG", attr=1150104,
               help="The 0-based index of the step being run.",
               desc="The 0-based index of the scan-list step being run. Only while a scan runs: "
                    "otherwise it fails (driver-specific error 0x8007400E)."),
        getter("CurrentScanStepString", "BSTR", attr=1150105,
               help="The text of the step being run.",
               desc="The text of the scan-list step being run, as it was added (\"Unknown\" when "
                    "it cannot be told). Only while a scan runs."),
        getter("CurrentArmCount", "LONG", attr=1150106,
               help="How many passes through the list are complete.",
               desc="How many passes through the scan list are complete (0 during the first). Only "
                    "while a scan runs."),
        getter("ScanState", "ZELKScannerScanStateEnum", attr=1150107,
               help="What the scan is doing.",
               desc="What the running scan is doing: a ZELKSCANNER_VAL_SCAN_STATE_* value (1000 "
                    "transitioning to 1005 waiting for a trigger). Only while a scan runs: poll "
                    "ZELKSCANNER_ATTR_IS_SCANNING or ZELKSCANNER_ATTR_FIFO_COUNT otherwise."),
    ], base="IIviDriver", help="ZELKScanner IVI driver"),
    interface("IZELKScannerSwitch", I % 0x02, [
        method("ExternalConnection", In("BSTR", "Channel1"), In("BSTR", "Channel2"),
               help="Declares a connection outside the instrument between two modules.",
               desc="Tells the driver that a wire outside the instrument joins Channel1 of one "
                    "module to Channel2 of another, so that paths may run through it (\"3!COM\", "
                    "\"4!R1\")."),
        method("AddPathLevelExcludeList", In("BSTR", "ExcludeList"), In("BSTR", "Name"),
               help="Defines a named list of channels no two of which may be connected.",
               desc="Defines a named list of channels (\"3!CH1,3!CH2\") of which no two may be "
                    "connected to each other."),
        method("RemovePathLevelExcludeList", In("BSTR", "Name"),
               help="Removes the named exclude list.",
               desc="Removes the named exclude list."),
        nav("Channels", "IZELKScannerSwitchChannels"),
    ], help="Switch modules"),
    interface("IZELKScannerSwitchChannels", I % 0x03, [
        items("IZELKScannerSwitchChannel", "switch channel", count_attr=1151000),
    ], help="The switch channels"),
    interface("IZELKScannerSwitchChannel", I % 0x04, [
        prop("IsConfigurationChannel", "VARIANT_BOOL",
             help="Whether paths may run through the channel but never end at it.", attr=1150042,
             desc="Whether the channel is a configuration channel: paths may run through it, but "
                  "never end at it."),
        prop("IsSourceChannel", "VARIANT_BOOL", attr=1150043,
             help="Whether the channel carries a source.",
             desc="Whether the channel carries a source: two source channels are never connected "
                  "together."),
        nav("Characteristics", "IZELKScannerSwitchChannelCharacteristics"),
    ], help="One switch channel"),
    interface("IZELKScannerSwitchChannelCharacteristics", I % 0x07, [
        getter("ACCurrentCarryMax", "double", attr=1150044,
               desc="The largest AC current the channel can carry, in amperes RMS."),
        getter("ACCurrentSwitchingMax", "double", attr=1150045,
               desc="The largest AC current the channel can switch, in amperes RMS."),
        getter("ACPowerCarryMax", "double", attr=1150046,
               desc="The largest AC power the channel can carry, in volt-amperes."),
        getter("ACPowerSwitchingMax", "double", attr=1150047,
               desc="The largest AC power the channel can switch, in volt-amperes."),
        getter("ACVoltageMax", "double", attr=1150048,
               desc="The largest AC voltage the channel can switch, in volts RMS."),
        getter("Bandwidth", "double", attr=1150049,
               desc="The channel's bandwidth in hertz."),
        getter("Impedance", "double", attr=1150050,
               desc="The channel's characteristic impedance in ohms."),
        getter("DCCurrentCarryMax", "double", attr=1150051,
               desc="The largest DC current the channel can carry, in amperes."),
        getter("DCCurrentSwitchingMax", "double", attr=1150052,
               desc="The largest DC current the channel can switch, in amperes."),
        getter("DCPowerCarryMax", "double", attr=1150053,
               desc="The largest DC power the channel can carry, in watts."),
        getter("DCPowerSwitchingMax", "double", attr=1150054,
               desc="The largest DC power the channel can switch, in watts."),
        getter("SettlingTime", "double", attr=1150055,
               desc="The time the channel takes to settle after switching, in seconds."),
        getter("WireMode", "LONG", attr=1150056,
               desc="The number of wires (conductors) the channel switches."),
        getter("DCVoltageMax", "double", attr=1150041,
               desc="The largest DC voltage the channel can switch, in volts."),
    ], help="The characteristics of one switch channel"),
    interface("IZELKScannerDmm", I % 0x05, [
        method("Configure", In("ZELKScannerDmmFunctionEnum", "Function"), In("double", "Range"),
               In("double", "Resolution"), help="Sets function, range and resolution.",
               desc="Sets the DMM's measurement function (a ZELKSCANNER_VAL_DMM_FUNCTION_* value), "
                    "range and resolution in one call; Range as for ZELKSCANNER_ATTR_DMM_RANGE, "
                    "Resolution in the function's units (ignored under auto range)."),
        nav("AC", "IZELKScannerDmmAC"),
        nav("Advanced", "IZELKScannerDmmAdvanced"),
        nav("Frequency", "IZELKScannerDmmFrequency"),
        nav("Temperature", "IZELKScannerDmmTemperature"),
        nav("Trigger", "IZELKScannerDmmTrigger"),
        prop("Function", "ZELKScannerDmmFunctionEnum", attr=1150100,
             help="The measurement function.",
             desc="The DMM's measurement function, a ZELKSCANNER_VAL_DMM_FUNCTION_* value; it "
                  "fixes the units of the range, the resolution and the readings (volts, amperes, "
                  "ohms, hertz, seconds, degrees Celsius)."),
        prop("Range", "double", attr=1150101,
             help="The measurement range; negative selects auto range.",
             desc="The DMM's measurement range in the units of the function: a positive value is "
                  "the largest absolute value expected, coerced to one of the DMM's ranges; "
                  "ZELKSCANNER_VAL_DMM_RANGE_AUTO_RANGE_ON (-1), _OFF (-2) and _ONCE (-3) select "
                  "auto ranging."),
        prop("Resolution", "double", attr=1150102,
             help="The resolution in the units of the function.",
             desc="The DMM's resolution, in the units of the function (e.g. 1e-6 for microvolts "
                  "while measuring volts)."),
        nav("Configuration", "IZELKScannerDmmConfiguration"),
        nav("Math", "IZELKScannerDmmMath"),
        nav("Limit", "IZELKScannerDmmLimit"),
        prop("RangeChangeDelay", "double", attr=1150087, help="The delay after a range change.",
             desc="The time the DMM waits between measurements of one function on different "
                  "ranges, in seconds; a negative value selects the automatic delay."),
        prop("FunctionOption", "ZELKScannerDmmFunctionOptionEnum",
             help="The option of the present function.", attr=1150088,
             desc="The option of the present function, a ZELKSCANNER_VAL_DMM_FUNCTION_OPTION_* "
                  "value: AC filter, DC external probe, resistance test current, or none."),
    ], help="The DMM module"),
    interface("IZELKScannerDmmAC", I % 0x08, [
        method("ConfigureBandwidth", In("double", "MinFreq"), In("double", "MaxFreq"),
               help="Sets the AC frequency band.",
               desc="Sets the lowest and highest frequency of the input signal for AC volts and AC "
                    "current, in hertz, in one call."),
        prop("FrequencyMax", "double", attr=1150005,
             desc="The highest frequency of the input signal for AC measurements, in hertz (at "
                  "most 300 kHz)."),
        prop("FrequencyMin", "double", attr=1150006,
             desc="The lowest frequency of the input signal for AC measurements, in hertz; it "
                  "takes effect while the function is AC volts or AC current."),
    ], help="AC measurements"),
    interface("IZELKScannerDmmAdvanced", I % 0x09, [
        getter("ApertureTime", "double", attr=1150007,
               desc="The aperture (integration) time that the present settings give, in the units "
                    "of ZELKSCANNER_ATTR_DMM_ADVANCED_APERTURE_TIME_UNITS."),
        getter("ApertureTimeUnits", "ZELKScannerDmmApertureTimeUnitsEnum", attr=1150008,
               desc="The units of the aperture time: ZELKSCANNER_VAL_APERTURE_SECONDS (0) or "
                    "ZELKSCANNER_VAL_APERTURE_POWER_LINE_CYCLES (1)."),
        prop("AutoZero", "ZELKScannerDmmAutoZeroEnum", attr=1150009,
             desc="The auto-zero mode, a ZELKSCANNER_VAL_DMM_AUTO_ZERO_* value (off, on, once): "
                  "when on, the DMM takes a zero reading and subtracts it from each measurement."),
        prop("PowerlineFrequency", "double", attr=1150010,
             desc="The power-line frequency in hertz, 50 or 60."),
    ], help="Advanced DMM settings"),
    interface("IZELKScannerDmmFrequency", I % 0x0A, [
        prop("VoltageRange", "double", attr=1150011,
             desc="The largest voltage expected of the input signal of frequency and period "
                  "measurements, in volts RMS; a negative value selects auto range."),
    ], help="Frequency and period measurements"),
    interface("IZELKScannerDmmTemperature", I % 0x0B, [
        nav("RTD", "IZELKScannerDmmTemperatureRTD", help_context=1213),
        nav("Thermistor", "IZELKScannerDmmTemperatureThermistor", help_context=1214),
        nav("Thermocouple", "IZELKScannerDmmTemperatureThermocouple", help_context=1215),
        prop("TransducerType", "ZELKScannerDmmTransducerTypeEnum", attr=1150036, help_context=1258,
             desc="The temperature sensor, a ZELKSCANNER_VAL_DMM_TRANSDUCER_TYPE_* value "
                  "(thermocouple, thermistor, 2-, 3- or 4-wire RTD); it takes effect while the "
                  "function is temperature."),
        prop("IsReferenceJunction", "VARIANT_BOOL", attr=1150093, help_context=1429,
             desc="Whether the sensor is a cold-junction compensation sensor."),
    ], help_context=1201),
    interface("IZELKScannerDmmTemperatureRTD", I % 0x0C, [
        method("Configure", In("double", "Alpha"), In("double", "Resistance"),
               help_context=1247,
               desc="Sets the RTD's alpha and its resistance at 0 degrees Celsius (ohms) in one "
                    "call."),
        prop("Alpha", "double", attr=1150026, help_context=1248,
             desc="The RTD's alpha (temperature coefficient, e.g. 0.00385); for the 2- and 4-wire "
                  "RTD transducers."),
        prop("Resistance", "double", attr=1150027, help_context=1249,
             desc="The RTD's resistance at 0 degrees Celsius (R0), in ohms, e.g. 100."),
        prop("Beta", "double", attr=1150097, help_context=1430,
             desc="The RTD's beta parameter; setting it selects a non-standard RTD."),
        prop("Delta", "double", attr=1150098, help_context=1431,
             desc="The RTD's delta parameter; setting it selects a non-standard RTD."),
        prop("Type", "ZELKScannerDmmRtdTypeEnum", attr=1150099, help_context=1432,
             desc="The RTD type, a ZELKSCANNER_VAL_DMM_RTD_TYPE_* value: a standard curve, or USER "
                  "for the one alpha, beta, delta and resistance describe."),
    ], help_context=1216),
    interface("IZELKScannerDmmTemperatureThermistor", I % 0x0D, [
        prop("Resistance", "double", attr=1150031, help_context=1250,
             desc="The thermistor's nominal resistance in ohms, which picks one of the DMM's "
                  "standard thermistors; -1 after A, B or C have been set (user thermistor)."),
        prop("A", "double", attr=1150094, help_context=1433,
             desc="The thermistor's curve-fitting constant A; setting it selects a user "
                  "thermistor."),
        prop("B", "double", attr=1150095, help_context=1434,
             desc="The thermistor's curve-fitting constant B; setting it selects a user "
                  "thermistor."),
        prop("C", "double", attr=1150096, help_context=1435,
             desc="The thermistor's curve-fitting constant C; setting it selects a user "
                  "thermistor."),
    ], help_context=1217),
    interface("IZELKScannerDmmTemperatureThermocouple", I % 0x0E, [
        method("Configure", In("ZELKScannerDmmThermocoupleTypeEnum", "Type"),
               In("ZELKScannerDmmRefJunctionTypeEnum", "RefJunctionType"), help_context=1251,
               desc="Sets the thermocouple type and the reference-junction type in one call "
                    "(ZELKSCANNER_VAL_DMM_THERMOCOUPLE_TYPE_* and "
                    "ZELKSCANNER_VAL_DMM_REF_JUNCTION_TYPE_* values)."),
        prop("FixedRefJunction", "double", attr=1150032, help_context=1252,
             desc="The temperature of a fixed reference junction, in degrees Celsius."),
        prop("RefJunctionType", "ZELKScannerDmmRefJunctionTypeEnum", attr=1150033,
             help_context=1253,
             desc="The reference junction compensating thermocouple measurements, a "
                  "ZELKSCANNER_VAL_DMM_REF_JUNCTION_TYPE_* value (fixed or external)."),
        prop("Type", "ZELKScannerDmmThermocoupleTypeEnum", attr=1150034, help_context=1254,
             desc="The thermocouple type, a ZELKSCANNER_VAL_DMM_THERMOCOUPLE_TYPE_* value (B, C, "
                  "D, E, G, J, K, N, R, S, T, U, V)."),
    ], help_context=1218),
    interface("IZELKScannerDmmTrigger", I % 0x0F, [
        prop("Delay", "double", attr=1150014, help="The interval between trigger and measurement.",
             desc="The time between the DMM's trigger and its measurement, in seconds."),
    ], help="DMM triggering"),
    interface("IZELKScannerDmmConfiguration", I % 0x10, [
        method("Load", In("BSTR", "Config"), help="Loads the named configuration.",
               desc="Makes the DMM configuration saved under that name the DMM's settings."),
        method("Save", In("BSTR", "Config"), help="Saves the present settings under a name.",
               desc="Saves the DMM's present settings on the instrument under a name (at most 31 "
                    "characters, none of \",\" \";\" \"/\"), for scan-list sweep entries "
                    "(\"3!CH1=NAME\") and ZELKScanner_DmmConfigurationLoad."),
        method("Delete", In("BSTR", "Config"), help="Deletes the named configuration.",
               desc="Deletes the DMM configuration saved under that name."),
        method("DeleteAll", help="Deletes every named configuration.",
               desc="Deletes every saved DMM configuration."),
        method("Exists", In("BSTR", "Config"), Retval("VARIANT_BOOL"),
               help="Whether the named configuration exists.",
               desc="Whether a DMM configuration is saved under that name (case-sensitive)."),
        getter("Count", "LONG", attr=1150037, help="The number of stored configurations.",
               desc="The number of DMM configurations saved on the instrument."),
        getter("List", "BSTR", attr=1150038, help="The names of the stored configurations.",
               desc="The names of the saved DMM configurations, in the order saved, separated by "
                    "\",\"."),
    ], help="Named DMM configurations"),
    interface("IZELKScannerDmmMath", I % 0x11, [
        prop("Factor", "double", attr=1150082,
             desc="The factor the DMM multiplies each measurement by."),
        prop("Offset", "double", attr=1150083,
             desc="The offset the DMM adds to each measurement, in the units of the function."),
    ], help="Scaling of measurements"),
    interface("IZELKScannerDmmLimit", I % 0x12, [
        prop("High", "double", attr=1150057,
             desc="The high sample limit: a measurement above it gives an output trigger on the "
                  "limit destination."),
        prop("Low", "double", attr=1150080,
             desc="The low sample limit: a measurement below it gives an output trigger on the "
                  "limit destination."),
        prop("Dest", "ZELKScannerDmmSampleLimitDestEnum", attr=1150081,
             desc="Where the sample-limit trigger goes, a ZELKSCANNER_VAL_DMM_SAMPLE_LIMIT_DEST_* "
                  "value: none, the external output or a backplane line."),
    ], help="Sample limits"),
    interface("IZELKScannerSystem", I % 0x06, [
        nav("Arm", "IZELKScannerSystemArm"),
        nav("Trigger", "IZELKScannerSystemTrigger"),
        prop("LXIDomain", "LONG", attr=1150012, help="The LXI domain, 0 to 255.",
             desc="The LXI domain of the mainframe, 0 to 255: LAN events of other domains are "
                  "ignored. Only the low byte of the value is sent and kept, without a check: "
                  "300 is taken and reads back 44."),
        nav("EventLog", "IZELKScannerEventLog"),
        nav("Time", "IZELKScannerSystemTime"),
        nav("Events", "IZELKScannerEvents"),
        getter("SystemInventory", "BSTR", attr=1150029, help="The modules the chassis holds.",
               desc="What the mainframe holds, one entry per node from the chassis on, separated "
                    "by \",\": description:identification:serial of each module, \"NOT POPULATED\" "
                    "for an empty slot."),
    ], help="The LXI system"),
    interface("IZELKScannerSystemArm", I % 0x13, [
        prop("ArmCount", "LONG", attr=1150013, help="How many times the scan list runs.",
             desc="The arm count: the repeat count of the switch and DMM scans plus one (writing n "
                  "sets their repeat count to n - 1)."),
        nav("Alarms", "IZELKScannerArmAlarms"),
        nav("Sources", "IZELKScannerArmSources"),
    ], help="Arming"),
    interface("IZELKScannerArmAlarms", I % 0x14, [
        method("DisableAll", help="Disables every arm alarm.",
               desc="Disables every arm alarm and takes it out of the arm logic."),
        items("IZELKScannerArmAlarm", "arm alarm", count_attr=1151004),
    ], help="The arm alarms"),
    interface("IZELKScannerArmAlarm", I % 0x15, [
        method("Configure", In("VARIANT_BOOL", "Enabled"), In("double", "TimeSeconds"),
               In("double", "TimeFraction"), In("double", "Period"), In("LONG", "RepeatCount"),
               help="Sets up the whole alarm.",
               desc="Sets up the whole arm alarm in one call: enabled, time (IEEE 1588 whole "
                    "seconds and fraction), period in seconds and repeat count."),
        prop("Enabled", "VARIANT_BOOL", attr=1150058,
             desc="Whether the alarm is part of the arm logic and fires when its time is reached."),
        prop("TimeSeconds", "double", attr=1150059,
             desc="The IEEE 1588 time at which the alarm fires: whole seconds, an integer value."),
        prop("TimeFraction", "double", attr=1150060,
             desc="The fraction of a second of the alarm's time, 0 to below 1."),
        prop("Period", "double", attr=1150061,
             desc="The time between two firings of the alarm, in seconds; 0 fires it once whatever "
                  "the repeat count."),
        prop("RepeatCount", "LONG", attr=1150062,
             desc="How many times the alarm fires: 1 once, 0 without end (unless the period is "
                  "0)."),
    ], help="One arm alarm"),
    interface("IZELKScannerArmSources", I % 0x16, [
        method("DisableAll", help="Takes every arm source out of the arm logic.",
               desc="Takes every arm source out of the arm logic (arm line \"BPL4\")."),
        items("IZELKScannerArmSource", "arm source", count_attr=1151005),
        prop("OrEnabled", "VARIANT_BOOL", attr=1150067, help="Whether the arm logic is OR-based.",
             desc="Whether the arm logic is OR-based (one enabled source arms the scan) or "
                  "AND-based (all enabled sources must)."),
    ], help="The arm sources"),
    interface("IZELKScannerArmSource", I % 0x17, [
        method("Configure", In("VARIANT_BOOL", "Enabled"),
               In("ZELKScannerSystemArmSourceDetectionEnum", "Detection"),
               help="Sets the properties common to all arm sources.",
               desc="Sets the arm source's Enabled and Detection in one call."),
        prop("Enabled", "VARIANT_BOOL", attr=1150063,
             desc="Whether the source is part of the arm logic."),
        prop("Detection", "ZELKScannerSystemArmSourceDetectionEnum", attr=1150064,
             unsupported=True,
             desc="The detection of the arm source's signal. Never supported by this instrument: "
                  "reading or writing it fails."),
        prop("Filter", "BSTR", attr=1150065,
             desc="For LAN event sources: which devices and ports may send the LAN events "
                  "accepted, in the LXI filter syntax."),
        prop("EventId", "BSTR", attr=1150066,
             desc="For LAN event sources: the event identifier of the LAN event packets that arm "
                  "the scan."),
    ], help="One arm source"),
    interface("IZELKScannerSystemTrigger", I % 0x18, [
        prop("TriggerCount", "LONG", attr=1150015, unsupported=True,
             desc="Triggers per arm. Never supported by this instrument: reading or writing it "
                  "fails."),
        prop("TriggerSource", "BSTR", attr=1150016, help="The signal that advances the scan.",
             desc="The signal that advances the scan from step to step: \"Immediate\", "
                  "\"Software\" (ZELKScanner_SendSoftwareTrigger) or the name of an LXI event "
                  "source, routed through backplane line \"BPL2\"."),
        nav("Alarms", "IZELKScannerTriggerAlarms"),
        nav("Sources", "IZELKScannerTriggerSources"),
    ], help="Triggering"),
    interface("IZELKScannerTriggerAlarms", I % 0x19, [
        method("DisableAll", help="Disables every time alarm.",
               desc="Disables every time alarm of the mainframe, those serving as arm alarms "
                    "included."),
        items("IZELKScannerTriggerAlarm", "trigger alarm", count_attr=1151002),
    ], help="The trigger alarms"),
    interface("IZELKScannerTriggerAlarm", I % 0x1A, [
        method("Configure", In("double", "TimeSeconds"), In("double", "TimeFraction"),
               In("double", "Period"), In("LONG", "RepeatCount"),
               help="Sets time, period and repeat count.",
               desc="Sets the trigger alarm's time (IEEE 1588 whole seconds and fraction), period "
                    "in seconds and repeat count in one call; Enabled stays as it is."),
        prop("Enabled", "VARIANT_BOOL", attr=1150071,
             desc="Whether the alarm fires when its time is reached."),
        prop("TimeSeconds", "double", attr=1150072,
             desc="The IEEE 1588 time at which the alarm fires: whole seconds, an integer value."),
        prop("TimeFraction", "double", attr=1150073,
             desc="The fraction of a second of the alarm's time, 0 to below 1."),
        prop("Period", "double", attr=1150074,
             desc="The time between two firings of the alarm, in seconds; 0 fires it once whatever "
                  "the repeat count."),
        prop("RepeatCount", "LONG", attr=1150075,
             desc="How many times the alarm fires: 1 once, 0 without end (unless the period is "
                  "0)."),
    ], help="One trigger alarm"),
    interface("IZELKScannerTriggerSources", I % 0x1B, [
        items("IZELKScannerTriggerSource", "trigger source", count_attr=1151003),
    ], help="The trigger sources"),
    interface("IZELKScannerTriggerSource", I % 0x1C, [
        method("Configure", In("double", "Delay"),
               In("ZELKScannerSystemTriggerSourceDetectionEnum", "Detection"),
               help="Sets the properties common to trigger sources.", unsupported=True,
               desc="Sets the trigger source's delay and detection in one call."),
        prop("Delay", "double", attr=1150076, unsupported=True,
             desc="A delay of this trigger source alone. Never supported by this instrument: "
                  "reading or writing it fails."),
        prop("Filter", "BSTR", attr=1150077,
             desc="For LAN trigger sources: which devices and ports may send the LAN events "
                  "accepted, in the LXI filter syntax."),
        prop("EventId", "BSTR", attr=1150078,
             desc="For LAN trigger sources: the event identifier of the LAN event packets that "
                  "trigger a step."),
        prop("Detection", "ZELKScannerSystemTriggerSourceDetectionEnum", attr=1150079,
             unsupported=True,
             desc="The detection of the trigger source's signal. Never supported by this "
                  "instrument: reading or writing it fails."),
    ], help="One trigger source"),
    interface("IZELKScannerEventLog", I % 0x1D, [
        method("Clear", help="Erases every entry.",
               desc="Erases every entry of the mainframe's event log."),
        method("GetNextEntry", Retval("BSTR"), help="The next entry of the event log.",
               desc="Takes the oldest entry of the mainframe's event log."),
        prop("Enabled", "VARIANT_BOOL", attr=1150017,
             desc="Whether the event log records events."),
        getter("EntryCount", "LONG", attr=1150018,
               desc="The number of entries in the event log (it may change quickly while events "
                    "arrive)."),
        prop("OverflowMode", "ZELKScannerSystemEventLogOverflowEnum", attr=1150089,
             desc="What a full event log does: ZELKSCANNER_VAL_SYSTEM_EVENT_LOG_OVERFLOW_STOP "
                  "(1000) records no more, _OVERRIDE (1001) overwrites the oldest entries."),
    ], help="The event log"),
    interface("IZELKScannerSystemTime", I % 0x1E, [
        method("GetSystemTime", InOut("double", "TimeSeconds"), InOut("double", "TimeFraction"),
               help="The IEEE 1588 time in whole seconds and fraction."),
        getter("IsMaster", "VARIANT_BOOL", attr=1150019,
               desc="Whether the mainframe is the IEEE 1588 master clock."),
        getter("IsSynchronized", "VARIANT_BOOL", attr=1150020,
               desc="Whether the mainframe is synchronised to the IEEE 1588 master clock."),
    ], help="The IEEE 1588 time"),
    interface("IZELKScannerEvents", I % 0x1F, [
        method("DisableAll", help="Sets every event's drive mode to Off.",
               desc="Sets the drive mode of every LXI event to Off."),
        items("IZELKScannerEvent", "LXI event", count_attr=1151001),
        prop("WiredOrBiasMode", "LONG", attr=1150021,
             desc="Which LXI trigger lines the mainframe biases as the bias device of their "
                  "wired-OR group, 0 to 255."),
    ], help="The LXI events"),
    interface("IZELKScannerEvent", I % 0x20, [
        method("Configure", In("ZELKScannerSystemEventDriveModeEnum", "DriveMode"),
               In("BSTR", "Source"), In("BSTR", "DestinationPath"),
               In("ZELKScannerSystemSourceSlopeEnum", "Slope"),
               help="Sets drive mode, source, destination path and slope.",
               desc="Sets the LXI event's drive mode, source, destination path and slope in one "
                    "call."),
        prop("Source", "BSTR", attr=1150035,
             desc="The signal that raises the LXI event: an LXI event source of the mainframe, or "
                  "\"ScanStepComplete\" / \"ScanListComplete\" for the scan's own signals; names "
                  "beginning with \"BPL\" are refused."),
        prop("DriveMode", "ZELKScannerSystemEventDriveModeEnum", attr=1150068,
             desc="How the event's line is driven, a ZELKSCANNER_VAL_SYSTEM_EVENT_DRIVE_MODE_* "
                  "value: driven, off or wired-OR."),
        prop("DestinationPath", "BSTR", attr=1150069,
             desc="For LAN events: where the event is sent."),
        prop("Slope", "ZELKScannerSystemSourceSlopeEnum", attr=1150070,
             desc="Whether the source's signal passes unchanged "
                  "(ZELKSCANNER_VAL_SYSTEM_SOURCE_SLOPE_RISE) or inverted (_FALL)."),
    ], help="One LXI event"),
]

INTERFACES = INHERENT + OWN

# ---- Classes, in the library's order; the first interface is the default ----

C = "{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F3%02X}"

CLASSES = [
    {"name": "ZELKScanner", "guid": C % 0x01, "interfaces": [
        "IZELKScanner", "IIviDriver", "IIviDriverOperation", "IIviDriverIdentity",
        "IIviComponentIdentity", "IIviDriverUtility", "IZELKScannerSwitch", "IZELKScannerDmm",
        "IZELKScannerDmmAC", "IZELKScannerDmmAdvanced", "IZELKScannerDmmFrequency",
        "IZELKScannerDmmTemperature", "IZELKScannerDmmTrigger", "IZELKScannerDmmTemperatureRTD",
        "IZELKScannerDmmTemperatureThermistor", "IZELKScannerDmmTemperatureThermocouple",
        "IZELKScannerSwitchChannels", "IZELKScannerSystem", "IZELKScannerSystemArm",
        "IZELKScannerSystemTrigger", "IZELKScannerEventLog", "IZELKScannerSystemTime",
        "IZELKScannerEvents", "IZELKScannerTriggerAlarms", "IZELKScannerTriggerSources",
        "IZELKScannerArmAlarms", "IZELKScannerArmSources", "IZELKScannerDmmConfiguration",
        "IZELKScannerDmmMath", "IZELKScannerDmmLimit"]},
    {"name": "ZELKScannerSwitchChannel", "guid": C % 0x02,
     "interfaces": ["IZELKScannerSwitchChannel", "IZELKScannerSwitchChannelCharacteristics"]},
    {"name": "ZELKScannerEvent", "guid": C % 0x03, "interfaces": ["IZELKScannerEvent"]},
    {"name": "ZELKScannerTriggerAlarm", "guid": C % 0x04,
     "interfaces": ["IZELKScannerTriggerAlarm"]},
    {"name": "ZELKScannerTriggerSource", "guid": C % 0x05,
     "interfaces": ["IZELKScannerTriggerSource"]},
    {"name": "ZELKScannerArmAlarm", "guid": C % 0x06, "interfaces": ["IZELKScannerArmAlarm"]},
    {"name": "ZELKScannerArmSource", "guid": C % 0x07, "interfaces": ["IZELKScannerArmSource"]},
]

# ---- Body roads: how the driver class's body of each member is made ----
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

ROADS = {
    "IIviDriver": {"Initialize": HAND, "get_Initialized": lib(), "Close": framework()},
    "IIviDriverOperation": {"*": lib("DriverOperation"), "put_Cache": HAND, "put_Simulate": HAND},
    "IIviComponentIdentity": {"*": lib("Identity"), "get_Revision": framework(),
                              "get_Vendor": HAND},
    "IIviDriverIdentity": {"*": lib("Identity")},
    "IIviDriverUtility": {"*": HAND, "LockObject": framework(), "UnlockObject": framework()},
    "IZELKScanner": {
        "*": lib(),
        "get_IsScanning": lib(delegate=True),
        "get_List": lib(delegate=True),
        "put_List": lib(stored=True),
        "get_SerialNumber": lib(delegate=True),
        "get_Delay": lib(handed=True),
        "get_CurrentScanStepString": lib(delegate=True),
        "get_ScanState": lib(handed=True),
        "Read": HAND,
    },
    "IZELKScannerSwitch": {"*": lib("Switch")},
    "IZELKScannerDmm": {
        **delegated("Dmm"),
        "get_RangeChangeDelay": lib("Dmm", handed=True),
        "get_FunctionOption": lib("Dmm", handed=True),
    },
    "IZELKScannerDmmAC": delegated("Dmm->AC"),
    "IZELKScannerDmmAdvanced": delegated("Dmm->Advanced"),
    "IZELKScannerDmmFrequency": delegated("Dmm->Frequency"),
    "IZELKScannerDmmTrigger": {"*": lib("Dmm->Trigger"), "get_Delay": lib("Dmm->Trigger", handed=True)},
    "IZELKScannerDmmConfiguration": {"*": lib("Dmm->Configuration"),
                                     "Exists": lib("Dmm->Configuration", returns=True)},
    "IZELKScannerDmmMath": {**delegated("Dmm->Math"),
                            "get_Offset": lib("Dmm->Math", handed=True)},
    "IZELKScannerDmmLimit": delegated("Dmm->Limit"),
    "IZELKScannerDmmTemperature": delegated("Dmm->Temperature"),
    "IZELKScannerDmmTemperatureRTD": {
        **delegated("Dmm->Temperature->RTD"),
        "get_Type": lib("Dmm->Temperature->RTD", handed=True, stored=True),
    },
    "IZELKScannerDmmTemperatureThermistor": delegated("Dmm->Temperature->Thermistor"),
    "IZELKScannerDmmTemperatureThermocouple": delegated("Dmm->Temperature->Thermocouple"),
}

# The LXI system bodies, the six collections and the items' members.
ROADS.update({
    "IZELKScannerSystem": {"*": lib("System")},
    "IZELKScannerSystemArm": {"*": lib("System->Arm")},
    "IZELKScannerSystemTrigger": {"*": lib("System->Trigger")},
    "IZELKScannerEventLog": {
        "*": lib("System->EventLog"),
        "GetNextEntry": lib("System->EventLog", returns=True),
        "get_OverflowMode": lib("System->EventLog", handed=True),
    },
    "IZELKScannerSystemTime": {"*": lib("System->Time"),
                               "GetSystemTime": lib("System->Time", handed=True)},
    "IZELKScannerSwitchChannels": {"*": collection("ZELKScannerSwitchChannel")},
    "IZELKScannerEvents": {"*": lib("System->Events"), "get_Count": collection("ZELKScannerEvent"),
                           "get_Item": collection("ZELKScannerEvent"),
                           "get_Name": collection("ZELKScannerEvent")},
    "IZELKScannerTriggerAlarms": {"*": collection("ZELKScannerTriggerAlarm"),
                                  "DisableAll": lib("System->Trigger->Alarms")},
    "IZELKScannerTriggerSources": {"*": collection("ZELKScannerTriggerSource")},
    "IZELKScannerArmAlarms": {"*": collection("ZELKScannerArmAlarm"),
                              "DisableAll": lib("System->Arm->Alarms")},
    "IZELKScannerArmSources": {"*": lib("System->Arm->Sources"),
                               "get_Count": collection("ZELKScannerArmSource"),
                               "get_Item": collection("ZELKScannerArmSource"),
                               "get_Name": collection("ZELKScannerArmSource")},
    # Items: doubles and enumerations are written by the library through the caller's pointer;
    # flags, counts and texts are copied once the operation has returned.
    "IZELKScannerSwitchChannel": {"*": item()},
    "IZELKScannerSwitchChannelCharacteristics": {"*": item("Characteristics", handed=True),
                                                 "get_WireMode": item("Characteristics")},
    "IZELKScannerEvent": {"*": item(), "get_DriveMode": item(handed=True),
                          "get_Slope": item(handed=True)},
    "IZELKScannerTriggerAlarm": {"*": item(), "get_TimeSeconds": item(handed=True),
                                 "get_TimeFraction": item(handed=True),
                                 "get_Period": item(handed=True)},
    "IZELKScannerArmAlarm": {"*": item(), "get_TimeSeconds": item(handed=True),
                             "get_TimeFraction": item(handed=True),
                             "get_Period": item(handed=True)},
    "IZELKScannerArmSource": {"*": item(), "get_Detection": item(handed=True)},
    "IZELKScannerTriggerSource": {"*": item(), "get_Delay": item(handed=True),
                                  "get_Detection": item(handed=True)},
})

# ---- Library facades: the sub-drivers' interfaces that the bodies reach ----
#
# A facade family is the member lists of one sub-driver's interfaces, each list in the library's
# own virtual order (callers in other sub-drivers depend on it). generate.py checks the lists and
# facades.py writes them as C++: the Lib* interfaces, the Imp* declarations, caches and bodies,
# the scanner's facades with their forwarders, and what the com tests take from them.
#
#   facade(suffix, lib_class, com_interface, rows, note="", ...)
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
# Every row and list keeps the line of this file it stands at (table_line): a refusal of the
# generator gives it.


def facade(suffix, lib_class, com_interface, rows, note="", base=None, layout=None, item=None,
           imp=None, scanner=None, library=True, head=None, to_inherent=False):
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
    return {"suffix": suffix, "lib_class": lib_class, "com": com_interface, "rows": list(rows),
            "note": note, "base": base, "layout": list(layout or [OPERATIONS, DELEGATES]),
            "item": item, "imp": imp, "scanner": scanner, "library": library,
            "head": tuple(head or (("destructor",) if base else
                                   ("constructor", "destructor", "no_copies"))),
            "to_inherent": to_inherent, "line": table_line()}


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
            "scanner_only": scanner_only, "line": table_line()}


def own_method(name, *params, ret=None):
    return {"kind": "own_method", "name": name, "params": list(params), "ret": ret,
            "line": table_line()}


def own_prop(name, type_, body=None, put_first=False):
    return {"kind": "own_prop", "name": name, "type": type_, "body": body,
            "put_first": put_first, "line": table_line()}


def own_get(name, type_, body=None, delegate=None, ahead=False):
    """ahead=True: the get's delegate comes before the delegates of the rows above it (a
    collection's Count before Item and Name), its operation stays at its place."""
    return {"kind": "own_get", "name": name, "type": type_, "body": body, "delegate": delegate,
            "ahead": ahead, "line": table_line()}


def own_indexed(name, type_):
    """A value at a 1-based index given through an output, get_Name(index, Type* val), with an
    indexed delegate (a collection's Name as PropertyDelegate::GetIndexedString reads it)."""
    return {"kind": "own_indexed", "name": name, "type": type_, "line": table_line()}


ITEM = "item"  # the result of a collection's lookup that gives one of its items


def own_lookup(name, key, result):
    return {"kind": "own_lookup", "name": name, "key": key, "result": result,
            "line": table_line()}


def scanner_place(name):
    return {"kind": "scanner_place", "name": name, "line": table_line()}


def rows_of(lib_class):
    return {"kind": "rows_of", "name": lib_class, "line": table_line()}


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


# The DMM's body forms (facades.py writes them): a cached setting; the same with a selector sent
# first; a setting whose cache lives elsewhere (the DMM state, or set up by hand); HAND.
DMM_BODIES = {"CACHED": ("request", "cache", "initial"),
              "KEYED": ("request", "cache", "initial", "selector"),
              "CACHE_IN": ("request", "cache"),
              "HAND": ()}


def cached(request, cache, initial):
    return ("CACHED", request, cache, initial)


def keyed(request, cache, initial, selector):
    return ("KEYED", request, cache, initial, selector)


def cache_in(request, cache):
    return ("CACHE_IN", request, cache)


# The scanner's DMM facades: the core settings' facade owns the groups' facades, the
# temperature's the three transducers', in the order of their members.
SCANNER_DMM_CHILDREN = [
    child("LibScannerDmmAC", "AC", "ImpScannerDmmAC"),
    child("LibScannerDmmAdvanced", "Advanced", "ImpScannerDmmAdvanced"),
    child("LibScannerDmmFrequency", "Frequency", "ImpScannerDmmFrequency"),
    child("LibScannerDmmTemperature", "Temperature", "ImpScannerDmmTemperature"),
    child("LibScannerDmmTrigger", "Trigger", "ImpScannerDmmTrigger"),
    child("LibScannerDmmConfig", "Configuration", "ImpScannerDmmConfig"),
    child("LibScannerDmmMath", "Math", "ImpScannerDmmMath"),
    child("LibScannerDmmLimit", "Limit", "ImpScannerDmmLimit"),
]
SCANNER_DMM_TEMPERATURE_CHILDREN = [
    child("LibScannerDmmTemperatureRTD", "RTD", "ImpScannerDmmTemperatureRTD"),
    child("LibScannerDmmTemperatureThermistor", "Thermistor", "ImpScannerDmmTemperatureThermistor"),
    child("LibScannerDmmTemperatureThermocouple", "Thermocouple",
          "ImpScannerDmmTemperatureThermocouple"),
]

FACADES = {"dmm": family("the DMM sub-driver", ["libzelk/libdmm/dmm_requests.h"], DMM_BODIES, [
    facade("DMM", "LibDmm", "IZELKScannerDmm", [
        row("Configure"),
        row("Function", cached("kFunction", "function_", "1"), copied=True),
        row("Range", cache_in("kRange", "state_.range")),
        row("Resolution", cached("kResolution", "resolution_", "1e-7")),
        row("FunctionOption", cached("kFunctionOption", "function_option_", "1003")),
        row("RangeChangeDelay", cached("kRangeChangeDelay", "range_change_delay_", "-1.0")),
    ], note="The core settings. Configure sets the function, then the range, then the "
            "resolution, stopping at the first refusal. Function: 1 DC volts, 2 AC volts, 3 DC "
            "current, 4 AC current, 5 2-wire resistance, 101 4-wire resistance, 104 frequency, "
            "105 period, 108 temperature. Range: the largest expected reading in the function's "
            "units; -1 auto range on, -2 off, -3 once. FunctionOption: 1000-1002 AC filter low, "
            "medium, high; 1003/1004 DC external probe off, on; 1005/1006 resistance test "
            "current low, high; 1007 none. RangeChangeDelay: seconds between measurements on one "
            "function at different ranges; negative: automatic. After the life cycle (LibInherent) "
            "the operations, the inherent capabilities, the delegates and the parts, owned by the "
            "implementation; callers in other sub-drivers rely on their order.",
            base="LibInherent",
            layout=[OPERATIONS,
                    pointers(child("ImpDmmInherentCapabilityUtility", "Utility"),
                             child("ImpDmmInherentCapabilityDriverOperation", "DriverOperation"),
                             child("ImpDmmInherentCapabilityIdentity", "Identity")),
                    delegates_of("LibInherent"), DELEGATES,
                    pointers(*(child("ImpDmm" + part, part) for part in (
                        "AC", "Advanced", "Frequency", "Measurement", "Trigger", "Temperature",
                        "Platform", "Math", "Limit", "Configuration", "Calibration")))],
            imp=implemented("ImpDmm"),
            scanner=scanner_facade("LibScannerDmm", "ImpScannerDmm", "ImpDmm",
                                   SCANNER_DMM_CHILDREN)),
    facade("AC", "LibDmmAC", "IZELKScannerDmmAC", [
        row("ConfigureBandwidth"),
        row("FrequencyMax", cached("kFrequencyMax", "frequency_max_", "300000.0")),
        row("FrequencyMin", cached("kFrequencyMin", "frequency_min_", "20.0")),
    ], note="ConfigureBandwidth sets the maximum, then the minimum frequency (hertz), stopping at "
            "the first refusal.",
       imp=implemented("ImpDmmAC", whole=True),
       scanner=scanner_facade("LibScannerDmmAC", "ImpScannerDmmAC", "ImpDmmAC")),
    facade("ADVANCED", "LibDmmAdvanced", "IZELKScannerDmmAdvanced", [
        own_get("ActualRange", "double", HAND),
        row("ApertureTime", cached("kApertureTime", "aperture_time_", "1.0 / 6.0"), put=True),
        row("ApertureTimeUnits", cached("kApertureTimeUnits", "aperture_time_units_", "0"),
            copied=True),
        row("AutoZero", cached("kAutoZero", "auto_zero_", "1"), copied=True),
        row("PowerlineFrequency", cached("kPowerlineFrequency", "powerline_frequency_", "60.0")),
    ], note="ActualRange: the range in use, not cached (a reply without payload gives the DMM "
            "state's range). ApertureTime: the module may coerce what it is given; read it back "
            "to see what it uses. ApertureTimeUnits: 0 seconds, 1 power-line cycles. AutoZero: 0 "
            "off, 1 on, 2 once. PowerlineFrequency: hertz.",
       imp=implemented("ImpDmmAdvanced", whole=True,
                       note="ActualRange's body is written by hand: a reply without payload gives "
                            "the DMM state's range, and what is read is not kept."),
       scanner=scanner_facade("LibScannerDmmAdvanced", "ImpScannerDmmAdvanced", "ImpDmmAdvanced")),
    facade("FREQUENCY", "LibDmmFrequency", "IZELKScannerDmmFrequency", [
        row("VoltageRange", cache_in("kVoltageRange", "voltage_range_")),
    ], note="VoltageRange: volts RMS; negative: auto range. Its cache starts as the DMM state's "
            "range.",
       imp=implemented("ImpDmmFrequency"),
       scanner=scanner_facade("LibScannerDmmFrequency", "ImpScannerDmmFrequency",
                              "ImpDmmFrequency")),
    facade("TEMPERATURE", "LibDmmTemperature", "IZELKScannerDmmTemperature", [
        row("TransducerType", cached("kTransducerType", "transducer_type_", "4"), copied=True),
        row("IsReferenceJunction", HAND),
    ], note="TransducerType: 1 thermocouple, 2 thermistor, 3 2-wire RTD, 1001 3-wire RTD, 4 "
            "4-wire RTD. IsReferenceJunction: whether the sensor is a reference-junction sensor; "
            "not cached.",
       imp=implemented("ImpDmmTemperature"),
       scanner=scanner_facade("LibScannerDmmTemperature", "ImpScannerDmmTemperature",
                              "ImpDmmTemperature", SCANNER_DMM_TEMPERATURE_CHILDREN)),
    facade("THERMOCOUPLE", "LibDmmThermocouple", "IZELKScannerDmmTemperatureThermocouple", [
        row("Configure"),
        row("FixedRefJunction", cached("kFixedRefJunction", "fixed_ref_junction_", "30.0")),
        row("RefJunctionType", cached("kRefJunctionType", "ref_junction_type_", "1"),
            copied=True),
        row("Type", cached("kThermocoupleType", "type_", "1"), copied=True),
    ], note="Configure sets the type, then the reference junction type, stopping at the first "
            "refusal. FixedRefJunction: degrees Celsius. RefJunctionType: 2 fixed, 1000 external "
            "(the first cache value is none of them: only ever seen on a reply without payload). "
            "Type: 1 B, 2 C, 3 D, 4 E, 5 G, 6 J, 7 K, 8 N, 9 R, 10 S, 11 T, 12 U, 13 V.",
       imp=implemented("ImpDmmThermocouple", whole=True),
       scanner=scanner_facade("LibScannerDmmTemperatureThermocouple",
                              "ImpScannerDmmTemperatureThermocouple", "ImpDmmThermocouple")),
    facade("THERMISTOR", "LibDmmThermistor", "IZELKScannerDmmTemperatureThermistor", [
        row("Resistance", cached("kThermistorResistance", "resistance_", "10000.0")),
        row("A", cached("kThermistorA", "a_", "0.00112690358855999")),
        row("B", cached("kThermistorB", "b_", "0.000234482116909683")),
        row("C", cached("kThermistorC", "c_", "8.63321829419769e-08")),
    ], note="Resistance: ohms. A, B, C: the curve-fitting constants.",
       imp=implemented("ImpDmmThermistor", whole=True),
       scanner=scanner_facade("LibScannerDmmTemperatureThermistor",
                              "ImpScannerDmmTemperatureThermistor", "ImpDmmThermistor")),
    facade("RTD", "LibDmmRTD", "IZELKScannerDmmTemperatureRTD", [
        row("Configure"),
        row("Alpha", cached("kRTDAlpha", "alpha_", "0.0")),
        row("Beta", cached("kRTDBeta", "beta_", "0.0")),
        row("Delta", cached("kRTDDelta", "delta_", "0.0")),
        row("Type", cached("kRTDType", "type_", "1000"), later=True),
        row("Resistance", cached("kRTDResistance", "resistance_", "0.0")),
        scanner_place("Type"),
    ], note="Configure sets alpha, clears beta and delta, then sets the resistance, stopping at "
            "the first refusal. Type: 1000 PT100, 1001 D100, 1002 F100, 1003 PT385, 1004 PT3916, "
            "1100 user-defined. Resistance: the R0 reference value. The scanner's facade has Type "
            "after Resistance.",
       imp=implemented("ImpDmmRTD", whole=True),
       scanner=scanner_facade("LibScannerDmmTemperatureRTD", "ImpScannerDmmTemperatureRTD",
                              "ImpDmmRTD")),
    facade("TRIGGER", "LibDmmTrigger", "IZELKScannerDmmTrigger", [
        own_method("Configure", In("LONG", "TriggerSource"), In("double", "TriggerDelay")),
        row("Delay", cached("kTriggerDelay", "delay_", "0.0")),
        own_prop("Slope", "LONG", cached("kTriggerSlope", "slope_", "0")),
        own_prop("Source", "LONG", cached("kTriggerSource", "source_", "1000")),
        own_prop("Buffered", "VARIANT_BOOL", cached("kBuffered", "buffered_", "false")),
    ], note="Configure sets the source, then the delay, stopping at the first refusal. Source and "
            "slope are the instrument's codes, passed through unchanged.",
       imp=implemented("ImpDmmTrigger"),
       scanner=scanner_facade("LibScannerDmmTrigger", "ImpScannerDmmTrigger", "ImpDmmTrigger")),
    facade("MULTIPOINT", "LibDmmMultiPoint", None, [
        own_method("Configure", In("LONG", "TriggerCount"), In("LONG", "SampleCount"),
                   In("LONG", "SampleTrigger"), In("double", "SampleInterval")),
        own_prop("Count", "LONG", cached("kCount", "count_", "1")),
        own_prop("MeasurementComplete", "LONG",
                 cached("kMeasurementComplete", "measurement_complete_", "-1")),
        own_prop("SampleCount", "LONG", cached("kSampleCount", "sample_count_", "1")),
        own_prop("SampleInterval", "double", cached("kSampleInterval", "sample_interval_", "0.0")),
        own_prop("SampleTrigger", "LONG", cached("kSampleTrigger", "sample_trigger_", "1")),
        own_prop("SampleDelay", "double", cached("kSampleDelay", "sample_delay_", "0.0")),
        own_prop("SampleTriggerSlope", "LONG",
                 cached("kSampleTriggerSlope", "sample_trigger_slope_", "0")),
    ], note="Configure sets the trigger count, the sample count, the sample trigger and the "
            "sample interval in this order, stopping at the first refusal; the sample delay and "
            "its slope stay as they are. Count: the trigger count.",
       imp=implemented("ImpDmmMultiPoint", whole=True)),
    facade("CONFIGURATION", "LibDmmConfiguration", "IZELKScannerDmmConfiguration", [
        row("Load", names=["configName"]),
        row("Save", names=["configName"]),
        row("Delete", names=["configName"]),
        row("DeleteAll"),
        own_method("GetFunction", In("BSTR", "configName")),
        row("Exists", names=["configName"]),
        row("Count", HAND),
        row("List", HAND),
    ], note="The named configurations the module keeps. Load makes the named configuration the "
            "module's settings; Save saves the module's settings under a new name. GetFunction: "
            "the measurement function the named configuration holds (the values of Function). "
            "Exists: whether the module holds a configuration of that name (exactly); never "
            "raises, false also when the list cannot be read. List: the names as the module lists "
            "them, joined by commas.",
       imp=implemented("ImpDmmConfiguration"),
       scanner=scanner_facade("LibScannerDmmConfig", "ImpScannerDmmConfig",
                              "ImpDmmConfiguration")),
    facade("MATH", "LibDmmMath", "IZELKScannerDmmMath", [
        own_method("FetchCalculation", In("LONG", "Request"), Out("double", "val1"),
                   Out("double", "val2")),
        row("Factor", cached("kFactor", "factor_", "1.0")),
        row("Offset", cached("kOffset", "offset_", "0.0")),
        own_prop("DBReference", "double",
                 keyed("kDBReference", "db_reference_", "0.0", "kDBSelector")),
        own_prop("DBmReference", "double",
                 keyed("kDBmReference", "dbm_reference_", "1.0", "kDBmSelector")),
        own_prop("RatioReference", "double",
                 keyed("kRatioReference", "ratio_reference_", "1.0", "kRatioSelector")),
    ], note="FetchCalculation is not implemented: it fails with 0xFFFF400F, sending nothing; both "
            "outputs, when given, are 0. The three references share one pair of requests, told "
            "apart by a selector.",
       imp=implemented("ImpDmmMath", whole=True),
       scanner=scanner_facade("LibScannerDmmMath", "ImpScannerDmmMath", "ImpDmmMath")),
    facade("LIMIT", "LibDmmLimit", "IZELKScannerDmmLimit", [
        row("High", cached("kHigh", "high_", "400.0")),
        row("Low", cached("kLow", "low_", "0.0")),
        row("Dest", cached("kDest", "dest_", "-1")),
    ], note="High, Low: they travel as single floats, and read back rounded to single precision; "
            "a finite value beyond the single range is refused with 0x80047010, sending nothing. "
            "Dest: -1 none, 2 external, 1000 to 1007 the backplane lines BPL0 to BPL7 (no BPL2).",
       imp=implemented("ImpDmmLimit", whole=True),
       scanner=scanner_facade("LibScannerDmmLimit", "ImpScannerDmmLimit", "ImpDmmLimit")),
], generated=written_as_cpp(
    "libzelk/libdmm", "dmm", interface_includes=["libzelk/session/inherent_interfaces.h"],
    body_includes=["libzelk/libdmm/imp_dmm.h"],
    forwarder_includes=["libzelk/libdmm/imp_dmm.h", "libzelk/scanner/scanner_dmm.h"]))}

# ---- The inherent life cycle: the list every top object's interface begins with ----

FACADES["inherent"] = family(
    "the inherent life cycle and capabilities that every top object of the library offers (the "
    "scanner, the switch, the DMM and the system sub-driver)", [], {}, [
        facade("LIFE_CYCLE", "LibInherent", None, [
            own_method("Close"),
            own_method("Initialize", In("BSTR", "resourceName"), In("VARIANT_BOOL", "idQuery"),
                       In("VARIANT_BOOL", "reset")),
            own_method("Initialize", In("BSTR", "resourceName"), In("VARIANT_BOOL", "idQuery"),
                       In("VARIANT_BOOL", "reset"), In("BSTR", "optionString")),
            own_get("Initialized", "VARIANT_BOOL"),
        ], note="The IVI inherent life cycle that every library top object offers. Close ends the "
                "session's use by the object. Initialize connects with a resource string, an "
                "ID-query flag and a reset flag, and an option string in the second form. "
                "Initialized: whether the object is initialised. Each top object's own list "
                "begins with it (its delegate Initialized, none here, among the top object's "
                "delegates); "
                "callers in the other sub-drivers rely on its order.",
           head=("destructor",), layout=[OPERATIONS], to_inherent=True),
        facade("UTILITY", "LibInherentCapabilityUtility", None, [
            own_method("Disable"),
            own_method("ErrorQuery", Out("LONG", "ErrorCode"), Out("BSTR", "ErrorMessage")),
            own_method("LockObject"),
            own_method("Reset"),
            own_method("ResetWithDefaults"),
            own_method("SelfTest", Out("LONG", "TestResult"), Out("BSTR", "TestMessage")),
            own_method("UnlockObject"),
        ], note="The inherent utility: disable, lock and unlock, reset with and without the "
                "session's defaults; ErrorQuery, the oldest queued error or the instrument's next "
                "pending one; SelfTest, a result code and its message. The scanner and the system "
                "sub-driver call the capabilities through these interfaces and their delegates; "
                "the scanner's facades carry none of them.",
           imp=implemented("ImpInherentCapabilityUtility")),
        facade("IDENTITY", "LibInherentCapabilityIdentity", None, [
            own_get("Description", "BSTR"),
            own_get("Revision", "BSTR"),
            own_get("Vendor", "BSTR"),
            own_get("GroupCapabilities", "BSTR"),
            own_get("Identifier", "BSTR"),
            own_get("InstrumentFirmwareRevision", "BSTR"),
            own_get("InstrumentManufacturer", "BSTR"),
            own_get("InstrumentModel", "BSTR"),
            own_get("SpecificationMajorVersion", "LONG"),
            own_get("SpecificationMinorVersion", "LONG"),
            own_get("SupportedInstrumentModels", "BSTR"),
        ], note="The driver's descriptive texts and the instrument's; read only.",
           imp=implemented("ImpInherentCapabilityIdentity")),
        facade("DRIVER_OPERATION", "LibInherentCapabilityDriverOperation", None, [
            own_method("ClearInterchangeWarnings"),
            own_method("GetNextCoercionRecord", Out("BSTR", "val")),
            own_method("GetNextInterchangeWarning", Out("BSTR", "val")),
            own_method("InvalidateAllAttributes"),
            own_method("ResetInterchangeCheck"),
            own_get("DriverSetup", "BSTR"),
            own_get("IoResourceDescriptor", "BSTR"),
            own_get("LogicalName", "BSTR"),
            own_prop("InterchangeCheck", "VARIANT_BOOL"),
            own_prop("Cache", "VARIANT_BOOL"),
            own_prop("QueryInstrumentStatus", "VARIANT_BOOL"),
            own_prop("RangeCheck", "VARIANT_BOOL"),
            own_prop("RecordCoercions", "VARIANT_BOOL"),
            own_prop("Simulate", "VARIANT_BOOL"),
        ], note="The IVI operation settings: three read-only texts, then six flags that can be "
                "written.",
           imp=implemented("ImpInherentCapabilityDriverOperation")),
    ], text_input="std::string_view", generated=written_as_cpp("libzelk/session", "inherent"))

# ---- The scanner: its own interface after the life cycle ----

FACADES["scanner"] = family("the scanner", [], {}, [
    facade("SCANNER", "LibScanner", None, [
        own_prop("List", "BSTR"),
        own_get("IsScanning", "VARIANT_BOOL"),
        own_get("SerialNumber", "BSTR"),
        own_get("FIFOCount", "LONG"),
        own_prop("Delay", "double"),
        own_get("CurrentScanStepString", "BSTR"),
        own_get("CurrentScanStep", "LONG"),
        own_get("CurrentArmCount", "LONG"),
        own_get("ScanState", "LONG"),
        own_method("Clear"),
        own_method("Add", In("BSTR", "setupPhase"), In("BSTR", "sweepPhase")),
        own_method("Initiate"),
        own_method("Abort"),
        own_method("WaitForScanComplete", In("LONG", "MaxTimeMilliseconds")),
        own_method("SendSoftwareTrigger"),
        own_method("Read", In("LONG", "MaxTimeMilliseconds"), In("LONG", "Count"),
                   Out("SAFEARRAY(double)", "readings"), Out("SAFEARRAY(double)", "seconds"),
                   Out("SAFEARRAY(double)", "fractions")),
        own_method("FIFOClear"),
    ], note="After the inherent life cycle (LibInherent's): the scan list, the scan's state and "
            "results, and the scan operations; then the inherent capabilities and the three "
            "families' facades, owned by the implementation; then the delegates. List: the scan "
            "list's text, replaced whole by put_List, grown by Add, emptied by Clear. Delay: in "
            "seconds. Read: up to `Count` readings (-1: all there are) with their time stamps, "
            "three vectors of equal length ordered by time stamp; an over-range reading is NaN "
            "with a warning status. The order of the operations and delegates is fixed: the "
            "driver relies on it.",
       base="LibInherent", head=("constructor", "destructor", "no_copies"),
       layout=[OPERATIONS,
               pointers(child("LibInherentCapabilityUtility", "Utility"),
                        child("LibInherentCapabilityDriverOperation", "DriverOperation"),
                        child("LibInherentCapabilityIdentity", "Identity"),
                        child("LibScannerSwitch", "Switch"), child("LibScannerDmm", "Dmm"),
                        child("LibScannerSystem", "System")),
               delegates_of("LibInherent"), DELEGATES],
       imp=implemented("ImpScanner")),
], text_input="std::string_view", generated=written_as_cpp(
    "libzelk/scanner", "scanner", interface_includes=["libzelk/session/inherent_interfaces.h"]))

# ---- The switch: its scan interface, the channel, its characteristics, the channel collection ----

def io_items():
    """A collection of the switch's I/O items: Item, the item of a name (short or full), null (and
    the failure raised) for an unknown name; Name, the full name of the item at a 1-based index,
    empty (and the failure raised) outside; Count, its delegate first."""
    return [own_lookup("Item", "BSTR", ITEM), own_lookup("Name", "LONG", "BSTR"),
            own_get("Count", "LONG", ahead=True)]


TWO_CHANNELS = (In("BSTR", "channel1Text"), In("BSTR", "channel2Text"))

FACADES["switch"] = family("the switch sub-driver", [], {}, [
    facade("SWITCH", "LibSwitch", None, [rows_of("LibInherent")],
           note="The switch sub-driver as the scanner sees it: the inherent life cycle and its "
                "delegate Initialized, then the parts, owned by the implementation, in a fixed "
                "order.",
           layout=[OPERATIONS, DELEGATES, pointers(
               child("ImpSwitchInherentCapabilityUtility", "Utility"),
               child("ImpSwitchInherentDriverOperation", "DriverOperation"),
               child("ImpSwitchInherentCapabilityIdentity", "Identity"),
               child("LibSwitchChannels", "Channels"), child("LibSwitchPath", "Path"),
               child("LibSwitchScan", "Scan"),
               child("LibSwitchInstrumentSpecific", "InstrumentSpecific"))]),
    facade("SCAN", "LibSwitchScan", None, [
        own_method("Abort"),
        own_method("ConfigureList", In("BSTR", "List"), In("LONG", "mode")),
        own_method("Initiate"),
        own_method("SendSoftwareTrigger"),
        own_method("WaitForScanComplete", In("LONG", "MaxTimeMilliseconds")),
        own_method("ConfigureTrigger", In("double", "ScanDelay"), In("LONG", "TriggerInput"),
                   In("LONG", "AdvancedOutput")),
        own_prop("Continuous", "VARIANT_BOOL"),
        own_prop("Delay", "double"),
        own_get("IsScanning", "VARIANT_BOOL"),
        own_prop("List", "BSTR"),
        own_prop("Mode", "LONG"),
        own_get("NumberOfColumns", "LONG"),
        own_get("NumberOfRows", "LONG"),
        own_prop("Input", "LONG"),
        own_prop("AdvancedOutput", "LONG"),
    ], note="The hardware switch scan of the IVI switch class: the scan list and its compilation "
            "mode, the repetition and step delay, the trigger input and advanced output, and the "
            "operations that start, trigger, wait for and abort the scan that every switch module "
            "runs from its uploaded list. Abort stops the scan on every switch slot and clears "
            "their lists. ConfigureList sets "
            "the list, then the mode, stopping at the first refusal. Initiate compiles the list, "
            "uploads it and starts the scan on every switch slot. SendSoftwareTrigger fires every "
            "input role that waits for the software trigger. WaitForScanComplete waits up to the "
            "time given (negative: as long as it takes) for every switch slot's scan to end. "
            "ConfigureTrigger sets the delay, the input and the advanced output, stopping at the "
            "first refusal. Delay: the step delay in milliseconds. IsScanning: never throws, its "
            "status is returned as it is. Mode: 300 break before make with every step opened "
            "again, 301 break after make, 302 (the default) only what the list itself breaks is "
            "opened. Input: the primary input, with the init and secondary inputs immediate. "
            "AdvancedOutput: the primary output, with the complete and secondary outputs off.",
       imp=implemented("ImpSwitchScan")),
    facade("CHARACTERISTICS", "LibSwitchChannelCharacteristics",
           "IZELKScannerSwitchChannelCharacteristics", [
        row("ACCurrentCarryMax"),
        row("ACCurrentSwitchingMax"),
        row("ACPowerCarryMax"),
        row("ACPowerSwitchingMax"),
        row("ACVoltageMax"),
        row("Bandwidth"),
        row("Impedance"),
        row("DCCurrentCarryMax"),
        row("DCCurrentSwitchingMax"),
        row("DCPowerCarryMax"),
        row("DCPowerSwitchingMax"),
        row("DCVoltageMax"),
        row("SettlingTime"),
        row("WireMode"),
    ], note="A channel's characteristics from its module definition, read only; the scanner's "
            "channel facade carries them all.",
       imp=implemented("ImpSwitchChannel"),
       scanner=scanner_facade("LibScannerSwitchChannelCharacteristics",
                              "ImpScannerSwitchChannelCharacteristics",
                              "LibSwitchChannelCharacteristics", whole=False,
                              extends="LibSwitchChannelCharacteristics",
                              note="A channel's characteristics from its module definition: the "
                                   "switch sub-driver's own characteristics interface, with its "
                                   "fourteen read-only delegates.")),
    facade("CHANNEL", "LibSwitchChannel", "IZELKScannerSwitchChannel", [
        row("IsConfigurationChannel", put_first=True),
        row("IsSourceChannel", put_first=True),
    ], note="The channel's two flags, each with its put declared before its get, and the same "
            "item's characteristics, set by the collection right after construction.",
       layout=[OPERATIONS, pointers(child("LibSwitchChannelCharacteristics", "Characteristics")),
               DELEGATES], imp=implemented("ImpSwitchChannel"),
       scanner=scanner_facade("LibScannerSwitchChannel", "ImpScannerSwitchChannel",
                              "LibSwitchChannel", whole=False,
                              children=[child("LibScannerSwitchChannelCharacteristics",
                                              "Characteristics")],
                              note="The switch's channel flags; its characteristics are owned by "
                                   "the implementation.")),
    facade("CHANNELS", "LibSwitchChannels", None, [
        own_lookup("Item", "BSTR", ITEM),
        own_lookup("Name", "LONG", "BSTR"),
        own_get("Count", "LONG"),
    ], note="Item: the item of a channel name (the default module prefix added as for every "
            "channel text); null, kErrUnknownName raised, for an unknown name. Name: the name of "
            "the item at a 1-based index; empty, kErrUnknownChannelName raised, outside. The "
            "scanner's channel collection has a registry of its own (LibScannerSwitchChannels).",
       item="LibSwitchChannel", imp=implemented("ImpSwitchChannels")),
    facade("PATH", "LibSwitchPath", None, [
        own_method("CanConnect", *TWO_CHANNELS),
        own_method("Connect", *TWO_CHANNELS),
        own_method("Disconnect", *TWO_CHANNELS),
        own_method("DisconnectAll"),
        own_method("GetPath", *TWO_CHANNELS, ret="BSTR"),
        own_method("SetPath", In("BSTR", "pathString")),
        own_method("WaitForDebounce", In("LONG", "maxTimeMilliSeconds")),
        own_get("IsDebounced", "VARIANT_BOOL"),
    ], note="CanConnect: a path capability (100 to 105 from the route table; 106 and 107 for an "
            "unknown channel). GetPath: \"a->x,x->b\" with full channel names; empty on failure. "
            "WaitForDebounce waits up to the time given (0 to 20000 ms; anything else waits "
            "20000) for every switch slot's relays to settle.",
       imp=implemented("ImpSwitchPath")),
    facade("INSTRUMENT_SPECIFIC", "LibSwitchInstrumentSpecific", None, [
        own_method("AddPathLevelExcludeList", In("BSTR", "excludeList"), In("BSTR", "name")),
        own_method("RemovePathLevelExcludeList", In("BSTR", "name")),
        own_method("ExternalConnection", *TWO_CHANNELS),
        own_method("OpenLogFile", In("BSTR", "fileName"), In("BSTR", "accessMode")),
        own_method("CloseLogFile"),
        own_method("GetOdometers", In("BSTR", "relayList"), Out("SAFEARRAY(LONG)", "counts")),
        own_method("LoadState", In("LONG", "id")),
        own_method("CloseRelays", In("BSTR", "relayList")),
        own_method("OpenRelays", In("BSTR", "relayList")),
        own_method("GetRelayState", In("BSTR", "relayName")),
        own_method("GetRelayStates", In("BSTR", "relayList"), Out("SAFEARRAY(LONG)", "states")),
        own_method("AddRelayLevelExcludeList", In("BSTR", "excludeList"), In("BSTR", "name")),
        own_method("RemoveRelayLevelExcludeList", In("BSTR", "name")),
        own_get("SerialNumber", "BSTR"),
        own_get("ListOfRelays", "BSTR"),
        own_get("ListOfChannels", "BSTR"),
        own_get("ListOfAttenuators", "BSTR"),
        own_get("ListOfParallelIOs", "BSTR"),
        own_prop("VerifyRelayState", "VARIANT_BOOL"),
    ], note="GetOdometers: one closure count per relay of the list, 0 where its slot's query "
            "failed. LoadState: the relay words the modules stored under the id, applied. "
            "GetRelayState: the state code of one relay (kErrCannotQueryRelayState for a list of "
            "more than one). GetRelayStates: one state code per relay; the list is assigned even "
            "when the query fails part-way. The relay-level exclude lists are not supported: "
            "kErrMethodNotSupported. The five text getters return their status without raising "
            "it. The operations, the two I/O collections (owned by the implementation), the "
            "delegates.",
       layout=[OPERATIONS, pointers(child("LibSwitchParallelIOs", "ParallelIOs"),
                                    child("LibSwitchAttenuators", "Attenuators")), DELEGATES], imp=implemented("ImpSwitchInstrumentSpecific")),
    facade("PARALLEL_IO", "LibSwitchParallelIO", None, [
        own_prop("OutputEnableMask", "LONG", put_first=True),
        own_prop("Data", "LONG", put_first=True),
    ], note="A parallel I/O port: each property with its put declared before its get.",
       imp=implemented("ImpSwitchParallelIO")),
    facade("ATTENUATOR", "LibSwitchAttenuator", None, [
        own_prop("Setting", "double", put_first=True),
    ], note="An attenuator: its setting, the put declared before the get.",
       imp=implemented("ImpSwitchAttenuator")),
    facade("PARALLEL_IOS", "LibSwitchParallelIOs", None, io_items(),
           note="The parallel I/O ports by name.", item="LibSwitchParallelIO",
           imp=implemented("ImpSwitchCollection",
                           note="Both I/O collections, over the template ImpSwitchCollection.")),
    facade("ATTENUATORS", "LibSwitchAttenuators", None, io_items(),
           note="The attenuators by name.", item="LibSwitchAttenuator"),
    facade("SCANNER_CHANNELS", "LibScannerSwitchChannels", None, [
        own_lookup("Item", "BSTR", ITEM),
        own_indexed("Name", "BSTR"),
        own_get("Count", "LONG", ahead=True),
    ], library=False, item="LibScannerSwitchChannel",
       scanner=scanner_facade("LibScannerSwitchChannels", "ImpScannerSwitchChannels",
                              "ImpSwitchChannels", whole=False, item="LibScannerSwitchChannel",
                              forwards=False,
                              note="The scanner's channel collection, over a registry of its "
                                   "own: the name at an index comes through an output (an indexed "
                                   "delegate), and the delegates come in the order Count, Item, "
                                   "Name.")),
    facade("SCANNER_SWITCH", "LibScannerSwitch", "IZELKScannerSwitch", [
        row("ExternalConnection", names=("channel1", "channel2")),
        row("AddPathLevelExcludeList", names=("excludeList", "name")),
        row("RemovePathLevelExcludeList", names=("name",)),
    ], library=False,
       scanner=scanner_facade("LibScannerSwitch", "ImpScannerSwitch",
                              "LibSwitchInstrumentSpecific",
                              children=[child("LibScannerSwitchChannels", "Channels",
                                              "ImpScannerSwitchChannels")],
                              note="The root: the path rules of the switch sub-driver's "
                                   "instrument-specific part, the external connection first, "
                                   "then the channel collection, owned by the implementation.")),
], generated=written_as_cpp(
    "libzelk/switch", "switch", interface_includes=["<vector>"],
    forwarder_includes=["libzelk/scanner/scanner_switch.h"]))

# ---- The system sub-driver: the LXI system, its arm and trigger, the chassis's own functions ----


def list_of(noun):
    """A collection's names in one text, its delegate List."""
    return own_get("ListOf" + noun, "BSTR", delegate="List")


def add_named():
    return own_method("Add", In("BSTR", "name"))


def remove_named():
    return own_method("Remove", In("BSTR", "name"))


def lookups():
    """A collection's Item by name, Name by index and Count, as its COM interface has them."""
    return [row("Item"), row("Name"), row("Count")]


def own_lookups():
    """The same for a collection no COM interface reaches."""
    return [own_lookup("Item", "BSTR", ITEM), own_lookup("Name", "LONG", "BSTR"),
            own_get("Count", "LONG")]

ALARM_NAMES = ("seconds", "fractionalSeconds", "period", "repeatCount")
ALARM_PARAMS = [In("double", "seconds"), In("double", "fractionalSeconds"),
                In("double", "period"), In("LONG", "repeatCount")]

FACADES["system"] = family("the system sub-driver", [], {}, [
    facade("EVENT", "LibSystemEvent", "IZELKScannerEvent", [
        row("Configure", names=("driveMode", "source", "destinationPath", "slope")),
        row("Source"),
        row("DestinationPath"),
        row("Slope"),
        row("DriveMode"),
    ], note="Configure writes the source, slope, destination path and drive mode.",
       imp=implemented("ImpSystemEvent"),
       scanner=scanner_facade("LibScannerSystemEvent", "ImpScannerSystemEvent", None, whole=False,
                              forwards=False)),
    facade("EVENTS", "LibSystemEvents", "IZELKScannerEvents", [
        own_method("RemoveAllCustomEvents"), remove_named(), add_named(),
        row("DisableAll"),
        *lookups(),
        row("WiredOrBiasMode"),
        list_of("Events"),
    ], item="LibSystemEvent", imp=implemented("ImpSystemEvents", collection=True),
       scanner=scanner_facade("LibScannerSystemEvents", None, None, item="LibScannerSystemEvent")),
    facade("IO_PORT", "LibSystemInstrumentSpecificIOPort", None, [
        own_get("InputState", "LONG"),
        own_get("DrivenState", "LONG"),
    ], imp=implemented("ImpSystemInstrumentSpecificIOPort")),
    facade("IO_PORTS", "LibSystemInstrumentSpecificIOPorts", None, [
        list_of("IOPorts"),
        own_get("Count", "LONG"),
        own_lookup("Name", "LONG", "BSTR"),
        own_lookup("Item", "BSTR", ITEM),
    ], item="LibSystemInstrumentSpecificIOPort",
       imp=implemented("ImpSystemInstrumentSpecificIOPorts", collection=True)),
    facade("EVENT_LOG", "LibSystemEventLog", "IZELKScannerEventLog", [
        row("GetNextEntry"),
        row("Clear"),
        row("EntryCount"),
        row("Enabled"),
        row("OverflowMode", scanner_only=True),
    ], note="OverflowMode: the scanner's alone.",
       imp=implemented("ImpSystemEventLog"),
       scanner=scanner_facade("LibScannerSystemEventLog", "ImpScannerSystemEventLog", None,
                              form="access")),
    facade("TIME", "LibSystemTime", "IZELKScannerSystemTime", [
        row("GetSystemTime", names=("seconds", "fraction")),
        row("IsMaster"),
        row("IsSynchronized"),
    ], note="GetSystemTime: whole seconds and the fraction of a second of the instrument's 1588 "
            "time.",
       imp=implemented("ImpSystemTime"),
       scanner=scanner_facade("LibScannerSystemTime", "ImpScannerSystemTime", None, form="access")),
    facade("CONFIGURATION", "LibSystemConfiguration", None, [
        own_method("ClearSavedConfiguration"),
        own_method("LoadSavedConfiguration"),
        own_method("SaveConfiguration"),
        own_get("SavedConfigurationDigest", "BSTR"),
        own_get("CurrentConfigurationDigest", "BSTR"),
    ], imp=implemented("ImpSystemConfiguration")),
    facade("SYSTEM", "LibSystem", "IZELKScannerSystem", [
        rows_of("LibInherent"),
        row("LXIDomain"),
        row("SystemInventory", scanner_only=True),
    ], note="The root (imp_system.h): the inherent life cycle first. SystemInventory: the "
            "scanner's alone.",
       scanner=scanner_facade("LibScannerSystem", "ImpScannerSystem", None, whole=False,
                              forwards=False, children=[
                                  child("LibScannerSystemArm", "Arm"),
                                  child("LibScannerSystemTrigger", "Trigger"),
                                  child("LibScannerSystemEventLog", "EventLog"),
                                  child("LibScannerSystemTime", "Time"),
                                  child("LibScannerSystemEvents", "Events")])),
    facade("INSTRUMENT_SPECIFIC", "LibSystemInstrumentSpecific", None, [
        own_get("SerialNumber", "BSTR"),
        own_prop("EventLogOverflowMode", "LONG"),
        own_method("UnsupportedCommand", In("BSTR", "command")),
        own_get("SystemInventory", "BSTR"),
        own_method("UnsupportedQuery", In("BSTR", "query"), ret="SAFEARRAY(double)"),
        own_method("GetResourceState", Out("SAFEARRAY(LONG)", "slots"),
                   Out("SAFEARRAY(VARIANT_BOOL)", "inUse")),
        own_method("DiscoverLxiInstruments", In("BSTR", "acceptedModels"),
                   In("LONG", "timeoutMs"), ret="BSTR"),
    ], note="The chassis functions outside the LXI Sync class (instrument_specific.h).",
       imp=implemented("ImpSystemInstrumentSpecific")),
    facade("ARM_ALARM", "LibSystemArmAlarm", "IZELKScannerArmAlarm", [
        row("Configure", names=("enabled",) + ALARM_NAMES),
        row("TimeSeconds"),
        row("TimeFraction"),
        row("Period"),
        row("RepeatCount"),
        row("Enabled"),
    ], note="An arm alarm: a time event that fires at whole seconds plus a fraction, then every "
            "period for its repeat count (0: without end, unless the period is 0), while it is "
            "enabled.",
       scanner=scanner_facade("LibScannerSystemArmAlarm", None, None)),
    facade("TRIGGER_ALARM", "LibSystemTriggerAlarm", "IZELKScannerTriggerAlarm", [
        row("Configure", names=ALARM_NAMES),
        row("Period"),
        row("TimeSeconds"),
        row("TimeFraction"),
        row("RepeatCount"),
        row("Enabled"),
    ], note="A trigger alarm, as an arm alarm; Period comes first here.",
       scanner=scanner_facade("LibScannerSystemTriggerAlarm", None, None)),
    facade("ARM_SOURCE", "LibSystemArmSource", "IZELKScannerArmSource", [
        row("Configure", names=("enabled", "detection")),
        row("Enabled"),
        row("Detection"),
        row("Filter"),
        row("EventId"),
    ], note="An arm source: an LXI trigger line or LAN event feeding the arm logic. Detection: "
            "rising 0, falling 1, high 2, low 3.",
       scanner=scanner_facade("LibScannerSystemArmSource", None, None)),
    facade("TRIGGER_SOURCE", "LibSystemTriggerSource", "IZELKScannerTriggerSource", [
        row("Configure", names=("delay", "detection")),
        row("Delay"),
        row("Detection"),
        row("Filter"),
        row("EventId"),
    ], note="A trigger source: an LXI trigger line or LAN event feeding the trigger logic. "
            "Detection: rising 0, falling 1.",
       scanner=scanner_facade("LibScannerSystemTriggerSource", None, None)),
    facade("ARM_ALARMS", "LibSystemArmAlarms", "IZELKScannerArmAlarms", [
        own_method("RemoveAllCustomArmAlarms"), remove_named(), add_named(),
        row("DisableAll"),
        *lookups(),
        list_of("ArmAlarms"),
    ], item="LibSystemArmAlarm", imp=implemented("ImpSystemArmAlarms", collection=True),
       scanner=scanner_facade("LibScannerSystemArmAlarms", None, None,
                              item="LibScannerSystemArmAlarm")),
    facade("ARM_SOURCES", "LibSystemArmSources", "IZELKScannerArmSources", [
        add_named(),
        row("DisableAll"),
        remove_named(), own_method("RemoveAllCustomArmSources"),
        *lookups(),
        row("OrEnabled"),
        list_of("ArmSources"),
    ], item="LibSystemArmSource", imp=implemented("ImpSystemArmSources", collection=True),
       scanner=scanner_facade("LibScannerSystemArmSources", None, None,
                              item="LibScannerSystemArmSource")),
    facade("TRIGGER_ALARMS", "LibSystemTriggerAlarms", "IZELKScannerTriggerAlarms", [
        own_method("RemoveAllTriggerAlarms"), remove_named(),
        row("DisableAll"),
        add_named(),
        *lookups(),
        list_of("TriggerAlarms"),
    ], item="LibSystemTriggerAlarm",
       imp=implemented("ImpSystemTriggerAlarms", collection=True),
       scanner=scanner_facade("LibScannerSystemTriggerAlarms", None, None,
                              item="LibScannerSystemTriggerAlarm")),
    facade("TRIGGER_SOURCES", "LibSystemTriggerSources", "IZELKScannerTriggerSources", [
        add_named(), remove_named(), own_method("RemoveAllCustomTriggerSources"),
        *lookups(),
        list_of("TriggerSources"),
    ], item="LibSystemTriggerSource",
       imp=implemented("ImpSystemTriggerSources", collection=True),
       scanner=scanner_facade("LibScannerSystemTriggerSources", None, None,
                              item="LibScannerSystemTriggerSource")),
    facade("ARM", "LibSystemArm", "IZELKScannerSystemArm", [
        row("ArmCount"),
        own_prop("Delay", "double"),
    ], imp=implemented("ImpSystemArm"),
       scanner=scanner_facade("LibScannerSystemArm", "ImpScannerSystemArm", None, form="access",
                              children=[child("LibScannerSystemArmSources", "Sources"),
                                        child("LibScannerSystemArmAlarms", "Alarms")])),
    facade("TRIGGER", "LibSystemTrigger", "IZELKScannerSystemTrigger", [
        row("TriggerCount"),
        row("TriggerSource"),
    ], imp=implemented("ImpSystemTrigger"),
       scanner=scanner_facade("LibScannerSystemTrigger", "ImpScannerSystemTrigger", None,
                              form="access",
                              children=[child("LibScannerSystemTriggerAlarms", "Alarms"),
                                        child("LibScannerSystemTriggerSources", "Sources")])),
    facade("ROUTE_DESTINATION", "LibSystemInstrumentSpecificRouteDestination", None, [
        own_method("Pulse"),
        own_method("Configure", In("BSTR", "sources"), In("BSTR", "invSources"),
                   In("VARIANT_BOOL", "enabled"), In("LONG", "mode"), In("BSTR", "path")),
        own_prop("SourcesList", "BSTR"),
        own_prop("InvertedSourcesList", "BSTR"),
        own_prop("DestinationPath", "BSTR"),
        own_prop("DriveMode", "LONG"),
        own_prop("OrEnabled", "VARIANT_BOOL"),
        own_prop("SoftwareState", "LONG"),
    ], imp=implemented("ImpSystemInstrumentSpecificRouteDestination")),
    facade("ROUTE_DESTINATIONS", "LibSystemInstrumentSpecificRouteDestinations", None, [
        *own_lookups(), list_of("RouteDestinations"),
        add_named(), remove_named(), own_method("RemoveAllCustomRouteDestinations"),
        own_method("DisableAll"),
    ], item="LibSystemInstrumentSpecificRouteDestination",
       imp=implemented("ImpSystemInstrumentSpecificRouteDestinations", collection=True)),
    facade("ROUTE_SOURCE", "LibSystemInstrumentSpecificRouteSource", None, [
        own_prop("Filter", "BSTR"),
        own_prop("EventId", "BSTR"),
    ], imp=implemented("ImpSystemInstrumentSpecificRouteSource")),
    facade("ROUTE_SOURCES", "LibSystemInstrumentSpecificRouteSources", None, [
        *own_lookups(), list_of("RouteSources"),
        add_named(), remove_named(), own_method("RemoveAllCustomRouteSources"),
    ], item="LibSystemInstrumentSpecificRouteSource",
       imp=implemented("ImpSystemInstrumentSpecificRouteSources", collection=True)),
    facade("ROUTE_ALARM", "LibSystemInstrumentSpecificRouteAlarm", None, [
        own_method("Configure", In("VARIANT_BOOL", "enabled"), *ALARM_PARAMS),
        own_prop("Enabled", "VARIANT_BOOL"),
        own_prop("TimeSeconds", "double"),
        own_prop("TimeFraction", "double"),
        own_prop("Period", "double"),
        own_prop("RepeatCount", "LONG"),
    ]),
    facade("ROUTE_ALARMS", "LibSystemInstrumentSpecificRouteAlarms", None, [
        *own_lookups(), list_of("RouteAlarms"),
        add_named(), remove_named(), own_method("RemoveAllCustomRouteAlarms"),
        own_method("DisableAll"),
    ], item="LibSystemInstrumentSpecificRouteAlarm",
       imp=implemented("ImpSystemInstrumentSpecificRouteAlarms", collection=True)),
], key_input="std::string", generated=written_as_cpp(
       "libzelk/system", "system", scanner_includes=["libzelk/scanner/facade_access.h"],
       note="The scanner reaches them through these interfaces and their delegates. Every "
            "operation returns a status (0 success, negative error, positive warning) after "
            "handing it to the session's error manager, which throws a negative one as "
            "ZELKException; get_Item, get_Name and GetNextEntry signal failure only by that "
            "exception. The collections refuse Add, Remove and the remove-all operations: the "
            "instrument defines its sets."))

# ---- IVI-C interface ----
#
# The C header ZELKScanner.h, the session library's types and the shared library's version script
# are rendered from the rows below: the Vi types, the status codes with their texts and the
# HRESULTs that map to them, and the exported functions with their parameters.

# Our own Vi types, in the order a definition may name an earlier one.
VI_TYPES = [
    ("ViInt16", "int16_t"), ("ViUInt16", "uint16_t"), ("ViInt32", "int32_t"),
    ("ViUInt32", "uint32_t"), ("ViReal64", "double"), ("ViChar", "char"),
    ("ViBoolean", "ViUInt16"), ("ViSession", "ViUInt32"), ("ViStatus", "ViInt32"),
    ("ViAttr", "ViUInt32"), ("ViAddr", "void*"), ("ViString", "ViChar*"),
    ("ViConstString", "const ViChar*"), ("ViRsrc", "ViString"),
]

# Constants of the Vi types: name, value, spelled as VISA's visatype.h spells them (VI_ERROR on
# its _VI_ERROR, 0x80000000), so that a program may include both headers in either order.
VI_CONSTANTS = [
    ("VI_NULL", "(0)"), ("VI_SUCCESS", "(0L)"), ("VI_TRUE", "(1)"), ("VI_FALSE", "(0)"),
    ("VI_ERROR", "(_VI_ERROR)"),
]


def status(name, code, hresult, text, message=None):
    return {"name": name, "status": code, "hresult": hresult, "text": text, "message": message}


def message(id_, name, text, raised=False):
    return {"id": id_, "name": name, "text": text, "raised": raised}


# Every status the driver knows, one row each, and from these rows the IVI-C status table, the
# driver's message table with its enumeration and the library codes the driver reports with its
# own messages (driver/framework/gen_messages.h). A row holds the IVI-C status: its name in the
# header (after "ZELKSCANNER_"), its value and its text, byte for byte; the HRESULT that maps to
# it, by its name in libzelk/status/status.h (None: none does); and the driver's message for that
# HRESULT: its id in the message table, its enumerator (kMsg and the name) and its description
# after "ZELKScanner: ", whose %1 to %3 take the inserts. With raised=True the library raises the
# code itself, and the exception's first parameters, one for each insert, fill the description.
STATUSES = [
    status("ERROR_CANNOT_RECOVER", 0xBFFA0000, "kErrCannotRecover", "Failure cannot recover.",
           message(2, "UnrecoverableFailure", "Unrecoverable failure.", raised=True)),
    status("ERROR_INSTRUMENT_STATUS", 0xBFFA0001, "kErrInstrumentError",
           "Instrument error detected.  Use ErrorQuery() to determine the error(s).",
           message(3, "InstrumentError",
                   "Instrument error detected.  Use ErrorQuery() to determine "
                   "error(s).", raised=True)),
    status("ERROR_CANNOT_OPEN_FILE", 0xBFFA0002, "kErrCannotOpenFile", "Cannot open file.",
           message(4, "CannotOpenFile", "Cannot open file.", raised=True)),
    status("ERROR_READING_FILE", 0xBFFA0003, "kErrReadingFile", "Error reading file.",
           message(5, "FileReadError", "Error reading file.", raised=True)),
    status("ERROR_WRITING_FILE", 0xBFFA0004, "kErrWritingFile", "Error writing file.",
           message(6, "FileWriteError", "Error writing file.", raised=True)),
    status("ERROR_INVALID_PATHNAME", 0xBFFA000B, "kErrInvalidPathName", "The pathname is invalid.",
           message(7, "InvalidPathName", "The path name is invalid.", raised=True)),
    status("ERROR_INVALID_ATTRIBUTE", 0xBFFA000C, None, "Attribute ID not recognized."),
    status("ERROR_ATTR_NOT_WRITABLE", 0xBFFA000D, None, "Attribute is read-only."),
    status("ERROR_ATTR_NOT_READABLE", 0xBFFA000E, None, "Attribute is write-only."),
    status("ERROR_INVALID_VALUE", 0xBFFA0010, "kErrInvalidValue",
           "Invalid value (%1) for method %2, parameter %3.",
           message(8, "InvalidValue",
                   "Invalid value '%1' for method '%2', parameter '%3'.", raised=True)),
    status("ERROR_FUNCTION_NOT_SUPPORTED", 0xBFFA0011, "kErrMethodNotSupported",
           "Does not support this class-compliant feature: method %1",
           message(9, "MethodNotSupported",
                   "Does not support this class-compliant feature: method '%1'.", raised=True)),
    status("ERROR_ATTRIBUTE_NOT_SUPPORTED", 0xBFFA0012, "kErrAttributeNotSupported",
           "Does not support this class-compliant feature: property %1.",
           message(10, "PropertyNotSupported",
                   "Does not support this class-compliant feature: property '%1'.", raised=True)),
    status("ERROR_VALUE_NOT_SUPPORTED", 0xBFFA0013, "kErrValueNotSupported",
           "Does not support this class-compliant feature:  (enumeration) value %1 passed as the "
           "value for parameter %2 in method %3.",
           message(11, "EnumValueNotSupported",
                   "Does not support this class-compliant feature: Enumeration value '%1' "
                   "passed as the value for parameter '%2' in method '%3'.", raised=True)),
    status("ERROR_TYPES_DO_NOT_MATCH", 0xBFFA0015, None,
           "Wrong attribute accessor invoked for attribute type."),
    status("ERROR_NOT_INITIALIZED", 0xBFFA001D, "kErrNotInitialized",
           "A connection to the instrument has not been established.",
           message(12, "NotConnected",
                   "A connection to the instrument has not been established.", raised=True)),
    status("ERROR_UNKNOWN_CHANNEL_NAME", 0xBFFA0020, "kErrUnknownChannelName",
           "Unknown channel name.",
           message(13, "UnknownChannelName", "Unknown channel name.", raised=True)),
    status("ERROR_TOO_MANY_OPEN_FILES", 0xBFFA0023, "kErrTooManyOpenFiles",
           "Too many files are open.",
           message(14, "TooManyOpenFiles", "Too many files are opened.", raised=True)),
    status("ERROR_CHANNEL_NAME_REQUIRED", 0xBFFA0044, "kErrChannelNameRequired",
           "A channel name is required.",
           message(15, "ChannelNameRequired", "A channel name is required.", raised=True)),
    status("ERROR_MISSING_OPTION_NAME", 0xBFFA0049, "kErrMissingOptionName",
           "The option string is missing an option name.",
           message(16, "MissingOptionName",
                   "The option string is missing an option name.", raised=True)),
    status("ERROR_MISSING_OPTION_VALUE", 0xBFFA004A, "kErrMissingOptionValue",
           "The option string is missing an option value.",
           message(17, "MissingOptionValue",
                   "The option string is missing an option value.", raised=True)),
    status("ERROR_BAD_OPTION_NAME", 0xBFFA004B, "kErrUnknownOptionName",
           "The %1 name in the option string is unknown.",
           message(18, "UnknownOptionName",
                   "The '%1' name in the option string is unknown.", raised=True)),
    status("ERROR_BAD_OPTION_VALUE", 0xBFFA004C, "kErrUnknownOptionValue",
           "The %1 value in the option string is unknown.",
           message(19, "UnknownOptionValue",
                   "The '%1' value in the option string is unknown.", raised=True)),
    status("ERROR_OUT_OF_MEMORY", 0xBFFA0056, "kErrOutOfMemory",
           "Could not allocate necessary memory.",
           message(20, "OutOfMemory", "Could not allocate necessary memory.", raised=True)),
    status("ERROR_OPERATION_PENDING", 0xBFFA0057, "kErrOperationPending", "Operation in progress.",
           message(21, "OperationInProgress", "Operation in progress.", raised=True)),
    status("ERROR_NULL_POINTER", 0xBFFA0058, "kErrNullPointer",
           "Null pointer passed for method %1, parameter %2.",
           message(22, "NullPointer",
                   "Null pointer passed for method '%1', parameter '%2'.", raised=True)),
    status("ERROR_UNEXPECTED_RESPONSE", 0xBFFA0059, "kErrUnexpectedResponse",
           "Unexpected response from instrument.",
           message(23, "UnexpectedResponse",
                   "Unexpected response from the instrument.", raised=True)),
    status("ERROR_FILE_NOT_FOUND", 0xBFFA005B, "kErrFileNotFound", "File not found.",
           message(24, "FileNotFound", "File not found.", raised=True)),
    status("ERROR_INVALID_FILE_FORMAT", 0xBFFA005C, "kErrInvalidFileFormat", "Invalid file format.",
           message(25, "InvalidFileFormat", "Invalid file format.", raised=True)),
    status("ERROR_STATUS_NOT_AVAILABLE", 0xBFFA005D, "kErrStatusNotAvailable",
           "The instrument status is not available.",
           message(26, "StatusNotAvailable",
                   "The instrument status is not available.", raised=True)),
    status("ERROR_ID_QUERY_FAILED", 0xBFFA005E, "kErrIdQueryFailed", "Instrument ID query failed.",
           message(27, "IdQueryFailed", "Instrument ID query failed.", raised=True)),
    status("ERROR_RESET_FAILED", 0xBFFA005F, "kErrResetFailed", "Instrument reset failed.",
           message(28, "ResetFailed", "Instrument reset failed.", raised=True)),
    status("ERROR_RESOURCE_UNKNOWN", 0xBFFA0060, "kErrUnknownResource", "Unknown resource.",
           message(29, "UnknownResource", "Unknown resource.", raised=True)),
    status("ERROR_ALREADY_INITIALIZED", 0xBFFA0061, "kErrAlreadyInitialized",
           "The driver is already initialized.",
           message(30, "AlreadyInitialized", "The driver is already initialized.", raised=True)),
    status("ERROR_CANNOT_CHANGE_SIMULATION_STATE", 0xBFFA0062, "kErrSimulationLocked",
           "The simulation state cannot be changed.",
           message(31, "SimulationStateFixed",
                   "The simulation state cannot be changed.", raised=True)),
    status("ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR", 0xBFFA0063, "kErrInvalidSelectorLevels",
           "The number of levels in the selector is not valid for the %1 repeated capability.",
           message(32, "InvalidSelectorLevels",
                   "The number of levels in the selector is not valid for the '%1' "
                   "repeated capability.", raised=True)),
    status("ERROR_INVALID_RANGE_IN_SELECTOR", 0xBFFA0064, "kErrInvalidRepCapRange",
           "The range %1 is not valid for the repeated capability %2.",
           message(33, "InvalidRange",
                   "The range '%1' is not valid for the repeated capability '%2'.", raised=True)),
    status("ERROR_UNKNOWN_NAME_IN_SELECTOR", 0xBFFA0065, "kErrUnknownName",
           "Unknown name in selector.",
           message(34, "UnknownSelectorName", "Unknown name in selector.", raised=True)),
    status("ERROR_BADLY_FORMED_SELECTOR", 0xBFFA0066, "kErrBadlyFormedSelector",
           "The repeated capability selector is badly-formed.",
           message(35, "BadlyFormedSelector",
                   "The repeated capability selector is badly-formed.", raised=True)),
    status("ERROR_UNKNOWN_PHYSICAL_IDENTIFIER", 0xBFFA0067, "kErrUnknownPhysicalSelector",
           "Unknown physical repeated capability selector.",
           message(36, "UnknownPhysicalSelector",
                   "Unknown physical repeated capability selector.", raised=True)),
    status("ERROR_INVALID_SESSION_HANDLE", 0xBFFA1190, None, "Invalid session handle."),
    status("ERROR_DRIVER_SPECIFIC", 0xBFFA4001, "kErrDriverSpecific", "%1",
           message(49, "Message", "%1")),
    status("ERROR_PERSONALITY_NOT_ACTIVE", 0xBFFA4211, "kErrPersonalityNotActive",
           "Personality is not active.",
           message(42, "PersonalityNotActive", "Personality is not active.")),
    status("ERROR_PERSONALITY_NOT_INSTALLED", 0xBFFA4212, "kErrPersonalityNotInstalled",
           "Personality is not installed.",
           message(43, "PersonalityNotInstalled", "Personality is not installed.")),
    status("ERROR_IO_GENERAL", 0xBFFA4214, "kErrIoGeneral", "IO error: %1.",
           message(45, "IoError", "IO error: %1.")),
    status("ERROR_IO_TIMEOUT", 0xBFFA4215, "kErrIoTimeout", "IO timeout error: %1.",
           message(46, "IoTimeoutError", "IO timeout error: %1.")),
    status("ERROR_MODEL_NOT_SUPPORTED", 0xBFFA4216, "kErrModelNotSupported",
           "Instrument model does not support this feature: %1.",
           message(47, "ModelNotSupported", "Instrument model does not support this feature: %1.")),
    status("ERROR_WRAPPED_DRIVER_ERROR", 0xBFFA4218, "kErrWrappedDriverError",
           "Error in call to wrapped driver: ViStatus = %1.",
           message(48, "WrappedDriverError", "Error in call to wrapped driver: ViStatus = %1.")),
    status("SUCCESS", 0x00000000, "kSuccess", "Success.",
           message(1, "Success", "Success.")),
    status("WARN_ID_QUERY_NOT_SUPPORTED", 0x3FFA0065, "kWarnIdQueryNotSupported",
           "ID Query is not supported by this instrument.",
           message(37, "IdQueryNotSupported", "ID Query is not supported by this instrument.")),
    status("WARN_RESET_NOT_SUPPORTED", 0x3FFA0066, "kWarnResetNotSupported",
           "Reset is not supported by this instrument.",
           message(38, "ResetNotSupported", "Reset is not supported by this instrument.")),
    status("WARN_SELF_TEST_NOT_SUPPORTED", 0x3FFA0067, "kWarnSelfTestNotSupported",
           "Self test is not supported by this instrument.",
           message(39, "SelfTestNotSupported", "Self test is not supported by this instrument.")),
    status("WARN_ERROR_QUERY_NOT_SUPPORTED", 0x3FFA0068, "kWarnErrorQueryNotSupported",
           "Error query is not supported by this instrument.",
           message(40, "ErrorQueryNotSupported",
                   "Error query is not supported by this instrument.")),
    status("WARN_FIRMWARE_REVISION_NOT_SUPPORTED", 0x3FFA0069, "kWarnFirmwareRevisionNotSupported",
           "Firmware revision query is not supported by this instrument.",
           message(41, "FirmwareRevisionNotSupported",
                   "Firmware revision query is not supported by this instrument.")),
    status("WARN_READINGS_WITHOUT_LINK", 0x3FFA4001, "kWarnReadingsWithoutLink",
           "Readings held by the driver were returned, but the link to the instrument failed.",
           message(50, "ReadingsWithoutLink",
                   "Readings held by the driver were returned, but the link to the "
                   "instrument failed.", raised=True)),
    status("WARN_READINGS_WITHOUT_ANSWER", 0x3FFA4002, "kWarnReadingsWithoutAnswer",
           "Readings held by the driver were returned, but the instrument did not answer in "
           "time.",
           message(51, "ReadingsWithoutAnswer",
                   "Readings held by the driver were returned, but the instrument did not answer "
                   "in time.", raised=True)),
]


def cfunc(name, *params, help=""):
    """An exported C function ZELKScanner_<name> written by hand; params are (C type, name, help)
    rows. A type ending in [] or [N] is an array parameter."""
    return {"name": "ZELKScanner_" + name, "shape": "hand", "params": [
        {"type": p[0], "name": p[1], "help": p[2] if len(p) > 2 else ""} for p in params],
        "help": help}


# The generated shapes. Each calls one member of one interface of the session's driver and takes
# its parameters and help from the member's row:
#   plain   the member's [in] parameters as C inputs, no output
#   name    get_Name (Index) of a collection, the name into a caller's buffer
#   entry   a member whose one result is a text, into a caller's buffer
def plain(name, interface, member):
    return {"name": "ZELKScanner_" + name, "shape": "plain", "interface": interface,
            "member": member}


def name_of(name, interface):
    return {"name": "ZELKScanner_" + name, "shape": "name", "interface": interface,
            "member": "get_Name"}


def entry(name, interface, member):
    return {"name": "ZELKScanner_" + name, "shape": "entry", "interface": interface,
            "member": member}


VI = ("ViSession", "Vi", "the session handle")

FUNCTIONS = [
    cfunc("init", ("ViRsrc", "ResourceName", "one or more TCPIP::<address>::INSTR, comma-separated"),
          ("ViBoolean", "IdQuery"), ("ViBoolean", "Reset"),
          ("ViSession*", "Vi", "receives the new session, 0 on failure"),
          help="Opens a session on the instrument with the empty option string."),
    cfunc("InitWithOptions", ("ViRsrc", "ResourceName"), ("ViBoolean", "IdQuery"),
          ("ViBoolean", "Reset"), ("ViConstString", "OptionString"),
          ("ViSession*", "Vi", "receives the new session, 0 on failure"),
          help="Opens a session on the instrument; the option string sets the IVI operation flags "
               "and the DriverSetup keys. A failure is recorded on session 0."),
    cfunc("close", VI, help="Closes the driver and ends the session, also when closing fails."),
    cfunc("GetError", VI, ("ViStatus*", "ErrorCode"), ("ViInt32", "BufferSize"),
          ("ViChar[]", "Description"),
          help="Reads and clears the last error of the session (of the calling thread for session "
               "0). A NULL buffer or size 0 returns the size needed and clears nothing; a "
               "negative size copies the whole text."),
    cfunc("ClearError", VI, help="Clears the last error of the session."),
    cfunc("LockSession", VI, ("ViBoolean*", "CallerHasLock", "may be NULL"),
          help="Locks the session for the calling thread; with a flag, only when it is VI_FALSE, "
               "and sets it. The same thread may lock again."),
    cfunc("UnlockSession", VI, ("ViBoolean*", "CallerHasLock", "may be NULL"),
          help="Releases one level of the session lock; with a flag, only when it is VI_TRUE, and "
               "clears it."),
    cfunc("reset", VI, help="Resets the instrument."),
    cfunc("ResetWithDefaults", VI, help="Resets the instrument and applies the initial settings."),
    cfunc("Disable", VI,
          help="Puts the instrument in a quiescent state: here the same as ZELKScanner_reset."),
    cfunc("self_test", VI, ("ViInt16*", "TestResult"), ("ViChar[256]", "TestMessage"),
          help="Runs the self-test; the message is cut to 255 bytes."),
    cfunc("error_query", VI, ("ViInt32*", "ErrorCode"), ("ViChar[256]", "ErrorMessage"),
          help="Reads one error of the instrument; the message is cut to 255 bytes."),
    cfunc("InvalidateAllAttributes", VI, help="Forgets every cached attribute value."),
    cfunc("ClearInterchangeWarnings", VI, help="Clears the interchange warnings."),
    cfunc("ResetInterchangeCheck", VI, help="Restarts interchange checking."),
    cfunc("GetNextCoercionRecord", VI, ("ViInt32", "BufferSize"), ("ViChar[]", "CoercionRecord"),
          help="Takes the oldest coercion record (IVI string-buffer rule)."),
    cfunc("GetNextInterchangeWarning", VI, ("ViInt32", "BufferSize"),
          ("ViChar[]", "InterchangeWarning"),
          help="Takes the oldest interchange warning (IVI string-buffer rule)."),
    cfunc("revision_query", VI, ("ViChar[256]", "DriverRev"), ("ViChar[256]", "InstrRev"),
          help="The driver and instrument firmware revisions, each cut to 255 bytes."),
    cfunc("error_message", VI, ("ViStatus", "ErrorCode"), ("ViChar[256]", "ErrorMessage"),
          help="The text of a status code (empty when it has none); any handle, 0 included."),
    # Scanning
    plain("Abort", "IZELKScanner", "Abort"),
    plain("Add", "IZELKScanner", "Add"),
    plain("Clear", "IZELKScanner", "Clear"),
    plain("Initiate", "IZELKScanner", "Initiate"),
    cfunc("Read", VI, ("ViInt32", "MaxTimeMilliseconds", "-1 waits without limit"),
          ("ViInt32", "Count", "-1 reads what the FIFO holds, waiting for the first reading when "
           "it is empty; below -1 refused"),
          ("ViInt32", "DataBufferSize", "0 or less: Data is not wanted"), ("ViReal64[]", "Data"),
          ("ViInt32*", "DataActualSize"), ("ViInt32", "TimeSecondsBufferSize"),
          ("ViReal64[]", "TimeSeconds"), ("ViInt32*", "TimeSecondsActualSize"),
          ("ViInt32", "TimeFractionBufferSize"), ("ViReal64[]", "TimeFraction"),
          ("ViInt32*", "TimeFractionActualSize"),
          help="Reads measurements ordered by time stamp, at most as many as the smallest positive "
               "buffer size holds; the rest stay in the instrument for the next Read. With no "
               "positive buffer size nothing is read."),
    plain("SendSoftwareTrigger", "IZELKScanner", "SendSoftwareTrigger"),
    plain("WaitForScanComplete", "IZELKScanner", "WaitForScanComplete"),
    plain("FIFOClear", "IZELKScanner", "FIFOClear"),
    # Switching
    plain("SwitchExternalConnection", "IZELKScannerSwitch", "ExternalConnection"),
    plain("SwitchAddPathLevelExcludeList", "IZELKScannerSwitch", "AddPathLevelExcludeList"),
    plain("SwitchRemovePathLevelExcludeList", "IZELKScannerSwitch", "RemovePathLevelExcludeList"),
    name_of("GetSwitchChannelName", "IZELKScannerSwitchChannels"),
    # DMM
    plain("Configure", "IZELKScannerDmm", "Configure"),
    plain("DmmACConfigureBandwidth", "IZELKScannerDmmAC", "ConfigureBandwidth"),
    plain("DmmTemperatureRTDConfigure", "IZELKScannerDmmTemperatureRTD", "Configure"),
    plain("DmmTemperatureThermocoupleConfigure", "IZELKScannerDmmTemperatureThermocouple",
          "Configure"),
    plain("DmmConfigurationLoad", "IZELKScannerDmmConfiguration", "Load"),
    plain("DmmConfigurationSave", "IZELKScannerDmmConfiguration", "Save"),
    plain("DmmConfigurationDelete", "IZELKScannerDmmConfiguration", "Delete"),
    plain("DmmConfigurationDeleteAll", "IZELKScannerDmmConfiguration", "DeleteAll"),
    cfunc("DmmConfigurationExists", VI, ("ViConstString", "Config"), ("ViBoolean*", "RetVal"),
          help="Whether the named configuration exists."),
    # LXI system
    name_of("GetArmAlarmName", "IZELKScannerArmAlarms"),
    plain("SystemArmAlarmsDisableAll", "IZELKScannerArmAlarms", "DisableAll"),
    name_of("GetArmSourceName", "IZELKScannerArmSources"),
    plain("SystemArmSourcesDisableAll", "IZELKScannerArmSources", "DisableAll"),
    name_of("GetTriggerAlarmName", "IZELKScannerTriggerAlarms"),
    plain("SystemTriggerAlarmsDisableAll", "IZELKScannerTriggerAlarms", "DisableAll"),
    name_of("GetTriggerSourceName", "IZELKScannerTriggerSources"),
    plain("SystemEventLogClear", "IZELKScannerEventLog", "Clear"),
    entry("SystemEventLogGetNextEntry", "IZELKScannerEventLog", "GetNextEntry"),
    cfunc("SystemTimeGetSystemTime", VI, ("ViReal64*", "TimeSeconds"),
          ("ViReal64*", "TimeFraction"),
          help="The IEEE 1588 time in whole seconds and fraction; neither is written on failure."),
    name_of("GetEventName", "IZELKScannerEvents"),
    plain("SystemEventsDisableAll", "IZELKScannerEvents", "DisableAll"),
    # Attributes by id
    *[cfunc("GetAttribute" + t, VI, ("ViConstString", "RepCapIdentifier", "\"\" for none"),
            ("ViAttr", "AttributeId"), (t + "*", "AttributeValue"),
            help="Reads an attribute of type %s." % t)
      for t in ("ViInt32", "ViReal64", "ViBoolean", "ViSession")],
    cfunc("GetAttributeViString", VI, ("ViConstString", "RepCapIdentifier", "\"\" for none"),
          ("ViAttr", "AttributeId"), ("ViInt32", "BufferSize"), ("ViChar[]", "AttributeValue"),
          help="Reads an attribute of type ViString (IVI string-buffer rule)."),
    *[cfunc("SetAttribute" + t, VI, ("ViConstString", "RepCapIdentifier", "\"\" for none"),
            ("ViAttr", "AttributeId"), (c, "AttributeValue"),
            help="Writes an attribute of type %s." % t)
      for t, c in (("ViInt32", "ViInt32"), ("ViReal64", "ViReal64"), ("ViBoolean", "ViBoolean"),
                   ("ViSession", "ViSession"), ("ViString", "ViConstString"))],
]

# IVI-C attributes that are constants of the driver rather than properties: id, name after
# ZELKSCANNER_ATTR_, text. Read-only, for any handle, without the driver object.
ATTR_CONSTANTS = [
    (1050302, "SPECIFIC_DRIVER_PREFIX", "ZELKScanner"),
]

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
            "member": "Configure", "also": list(also)}


FUNCTIONS += [
    configure("SystemArmAlarmConfigure", "IZELKScannerArmAlarm"),
    configure("SystemArmSourceConfigure", "IZELKScannerArmSource"),
    # The alarm is disabled while it takes its values, and stays so when one is refused.
    configure("SystemTriggerAlarmConfigure", "IZELKScannerTriggerAlarm", also=["Enabled"]),
    configure("SystemTriggerSourceConfigure", "IZELKScannerTriggerSource"),
    configure("SystemEventConfigure", "IZELKScannerEvent"),
]

# The COM server's entry points, exported beside the functions.
SERVER_EXPORTS = ["DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                  "DllUnregisterServer", "DllInstall"]
