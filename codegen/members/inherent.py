"""The IVI inherent interfaces (declared by the IVI driver library; their entries generated here),
the roads of their bodies, and the inherent life cycle and capabilities that every top object of
the library offers (the inherent facade family).

Each COM interface stands with its road and the list of the library that answers it. The orders
are at the end: the COM interfaces in the type library's order (INTERFACES), the lists in the
library's (FAMILY).
"""

from members.forms import *  # noqa: F401,F403 (the forms the rows are written in)

ROADS = {}

# ---- The life cycle: IIviDriver, and LibInherent, the list every top object's begins with ----

COM_DRIVER = interface("IIviDriver", "{47ED5184-A398-11D4-BA58-000064657374}", [
    nav("DriverOperation", "IIviDriverOperation"),
    nav("Identity", "IIviDriverIdentity"),
    nav("Utility", "IIviDriverUtility"),
    method("Initialize", In("BSTR", "ResourceName"), In("VARIANT_BOOL", "IdQuery"),
           In("VARIANT_BOOL", "Reset"), In("BSTR", "OptionString"), init_check=False),
    getter("Initialized", "VARIANT_BOOL", init_check=False),
    method("Close"),
], external=True)
ROADS["IIviDriver"] = {"Initialize": HAND, "get_Initialized": lib(), "Close": framework()}

LIB_LIFE_CYCLE = facade("LibInherent", None, [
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
   head=("destructor",), layout=[OPERATIONS], to_inherent=True)

# ---- Driver operation ----

COM_OPERATION = interface("IIviDriverOperation", "{47ED5188-A398-11D4-BA58-000064657374}", [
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
], external=True)
ROADS["IIviDriverOperation"] = {
    "*": lib("DriverOperation"),
    "put_Cache": HAND,
    "put_Simulate": HAND,
}

LIB_DRIVER_OPERATION = facade("LibInherentCapabilityDriverOperation", None, [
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
   imp=implemented("ImpInherentCapabilityDriverOperation"))

# ---- Identity ----

COM_COMPONENT_IDENTITY = interface(
    "IIviComponentIdentity", "{47ED5185-A398-11D4-BA58-000064657374}", [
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
], external=True)
ROADS["IIviComponentIdentity"] = {
    "*": lib("Identity"),
    "get_Revision": framework(),
    "get_Vendor": HAND,
}

COM_IDENTITY = interface("IIviDriverIdentity", "{47ED5186-A398-11D4-BA58-000064657374}", [
    getter("InstrumentManufacturer", "BSTR", attr=1050511, attr_name="INSTRUMENT_MANUFACTURER",
           desc="The mainframe's manufacturer, as the instrument reports it."),
    getter("InstrumentModel", "BSTR", attr=1050512, attr_name="INSTRUMENT_MODEL",
           desc="The models of the modules in use: the DMM module's identification text and "
                "\", \" (with a DMM in use), then the switch modules as \"(slot) model "
                "description\", e.g. \"Rev C, (8) KQ5417-7760 Programmable Attenuator, ...\"; "
                "neither the mainframe nor the system module is named. With the DMM alone in "
                "use the text ends with the separator: \"Rev C, \"."),
    getter("InstrumentFirmwareRevision", "BSTR", attr=1050510,
           attr_name="INSTRUMENT_FIRMWARE_REVISION",
           desc="The mainframe's firmware revision, e.g. \"3.2.14\"."),
    getter("Identifier", "BSTR", init_check=False),
    getter("SupportedInstrumentModels", "BSTR", attr=1050327,
           attr_name="SUPPORTED_INSTRUMENT_MODELS", init_check=False,
           desc="The models the driver supports, separated by \",\": \"kq5417-dmm\" and "
                "\",\" with a DMM in use, then, with a switch module in use, the switch models the "
                "driver lists (\"KQ9386,kq5417-7713,...\"). With the DMM alone in use the text "
                "ends with the separator: \"kq5417-dmm,\"."),
    getter("SpecificationMajorVersion", "LONG", attr=1050515,
           attr_name="SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION", init_check=False,
           desc="The major version of the IVI class specification the driver follows."),
    getter("SpecificationMinorVersion", "LONG", attr=1050516,
           attr_name="SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION", init_check=False,
           desc="The minor version of the IVI class specification the driver follows."),
    getter("GroupCapabilities", "BSTR", attr=1050401, attr_name="GROUP_CAPABILITIES",
           init_check=False,
           desc="The IVI capability groups the driver implements, separated by \",\"."),
], base="IIviComponentIdentity", external=True)
ROADS["IIviDriverIdentity"] = {"*": lib("Identity")}

LIB_IDENTITY = facade("LibInherentCapabilityIdentity", None, [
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
   imp=implemented("ImpInherentCapabilityIdentity"))

# ---- Utility ----

COM_UTILITY = interface("IIviDriverUtility", "{47ED5189-A398-11D4-BA58-000064657374}", [
    method("Reset"),
    method("ResetWithDefaults"),
    method("Disable"),
    # The message is [in, out]: the body frees the text the caller passes in.
    method("SelfTest", Out("LONG", "TestResult"), InOut("BSTR", "TestMessage")),
    method("ErrorQuery", Out("LONG", "ErrorCode"), InOut("BSTR", "ErrorMessage")),
    method("LockObject"),
    method("UnlockObject"),
], external=True)
ROADS["IIviDriverUtility"] = {"*": HAND, "LockObject": framework(), "UnlockObject": framework()}

LIB_UTILITY = facade("LibInherentCapabilityUtility", None, [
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
   imp=implemented("ImpInherentCapabilityUtility"))

# ---- The orders ----

# The COM interfaces, in the type library's order.
INTERFACES = [COM_DRIVER, COM_OPERATION, COM_COMPONENT_IDENTITY, COM_IDENTITY, COM_UTILITY]

# The lists, in the library's order.
FAMILY = family(
    "the inherent life cycle and capabilities that every top object of the library offers (the "
    "scanner, the switch, the DMM and the system sub-driver)", [], {},
    [LIB_LIFE_CYCLE, LIB_UTILITY, LIB_IDENTITY, LIB_DRIVER_OPERATION],
    text_input="std::string_view", generated=written_as_cpp("libzelk/session", "inherent"))
