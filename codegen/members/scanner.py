"""The scanner: the driver's root COM interface, the road of its bodies and the scanner's own
library interface behind them (the scanner's facade family: its scan members after the life
cycle, and its facades).
"""

from members.forms import *  # noqa: F401,F403 (the forms the rows are written in)

ROADS = {}

COM_SCANNER = interface("IZELKScanner", I % 0x01, [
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
           desc="The 0-based index of the scan-list step to which the step that the instrument "
                "reports as current belongs (in a later pass of a repeated list, the same list "
                "step); while a step waits for its trigger, the instrument may report the step "
                "carried out last. Only while a scan runs: otherwise it fails (driver-specific "
                "error 0x8007400E)."),
    getter("CurrentScanStepString", "BSTR", attr=1150105,
           help="The text of the step being run.",
           desc="The text of the scan-list step that ZELKSCANNER_ATTR_CURRENT_SCAN_STEP "
                "names, as it was added (\"Unknown\" when it cannot be told). Only while a scan "
                "runs."),
    getter("CurrentArmCount", "LONG", attr=1150106,
           help="How many passes through the list are complete.",
           desc="How many passes through the scan list are complete (0 during the first). Only "
                "while a scan runs."),
    getter("ScanState", "ZELKScannerScanStateEnum", attr=1150107,
           help="What the scan is doing.",
           desc="What the running scan is doing: a ZELKSCANNER_VAL_SCAN_STATE_* value (1000 "
                "transitioning to 1005 waiting for a trigger). Only while a scan runs: poll "
                "ZELKSCANNER_ATTR_IS_SCANNING or ZELKSCANNER_ATTR_FIFO_COUNT otherwise."),
], base="IIviDriver", help="ZELKScanner IVI driver")
ROADS["IZELKScanner"] = {
    "*": lib(),
    "get_IsScanning": lib(delegate=True),
    "get_List": lib(delegate=True),
    "put_List": lib(stored=True),
    "get_SerialNumber": lib(delegate=True),
    "get_Delay": lib(handed=True),
    "get_CurrentScanStepString": lib(delegate=True),
    "get_ScanState": lib(handed=True),
    "Read": HAND,
}

LIB_SCANNER = facade("LibScanner", None, [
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
    own_get("LinkLost", "VARIANT_BOOL", delegate=False),
], note="After the inherent life cycle (LibInherent's): the scan list, the scan's state and "
        "results, and the scan operations; then the inherent capabilities and the three "
        "families' facades, owned by the implementation; then the delegates. List: the scan "
        "list's text, replaced whole by put_List, grown by Add, emptied by Clear. Delay: in "
        "seconds. Read: up to `Count` readings (-1: all there are) with their time stamps, "
        "three vectors of equal length ordered by time stamp; an over-range reading is NaN "
        "with a warning status. LinkLost: whether the link the readings come over can carry "
        "nothing more (given up, or closed by the instrument): a Read then hands out the readings "
        "the driver holds, with success when they fill its room and with a warning when it asks "
        "the link for more, and fails at once when the driver holds none; it sends nothing and "
        "succeeds also before Initialize. The order of the operations and delegates is "
        "fixed: the driver relies on it.",
   base="LibInherent", head=("constructor", "destructor", "no_copies"),
   layout=[OPERATIONS,
           pointers(child("LibInherentCapabilityUtility", "Utility"),
                    child("LibInherentCapabilityDriverOperation", "DriverOperation"),
                    child("LibInherentCapabilityIdentity", "Identity"),
                    child("LibScannerSwitch", "Switch"), child("LibScannerDmm", "Dmm"),
                    child("LibScannerSystem", "System")),
           delegates_of("LibInherent"), DELEGATES],
   imp=implemented("ImpScanner"))

# ---- The orders ----

INTERFACES = [COM_SCANNER]

FAMILY = family("the scanner", [], {}, [LIB_SCANNER], text_input="std::string_view",
                generated=written_as_cpp(
                    "libzelk/scanner", "scanner",
                    interface_includes=["libzelk/session/inherent_interfaces.h"]))
