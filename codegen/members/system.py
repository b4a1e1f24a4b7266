"""The LXI system: the scanner's COM interfaces of the system module (the system root, its arm
and trigger with their alarms and sources, the event log, the time and the LXI events), the roads
of their bodies, and the system sub-driver's facade family, with the chassis's own functions and
the routes no COM member reaches.

Each COM interface stands with its road and the list that serves it; the lists no COM member
reaches follow. The orders are at the end: the COM interfaces in the type library's order
(INTERFACES), the lists in the library's (FAMILY).
"""

from members.forms import *  # noqa: F401,F403 (the forms the rows are written in)

ROADS = {}

# ---- The rows several lists share ----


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

# ---- The system root ----

COM_SYSTEM = interface("IZELKScannerSystem", I % 0x06, [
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
], help="The LXI system")
ROADS["IZELKScannerSystem"] = {"*": lib("System")}

LIB_SYSTEM = facade("LibSystem", "IZELKScannerSystem", [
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
                              child("LibScannerSystemEvents", "Events")]))

# ---- The arm, its alarms and its sources ----

COM_ARM = interface("IZELKScannerSystemArm", I % 0x13, [
    prop("ArmCount", "LONG", attr=1150013, help="How many times the scan list runs.",
         desc="The arm count: the repeat count of the switch and DMM scans plus one (writing n "
              "sets their repeat count to n - 1)."),
    nav("Alarms", "IZELKScannerArmAlarms"),
    nav("Sources", "IZELKScannerArmSources"),
], help="Arming")
ROADS["IZELKScannerSystemArm"] = {"*": lib("System->Arm")}

LIB_ARM = facade("LibSystemArm", "IZELKScannerSystemArm", [
    row("ArmCount"),
    own_prop("Delay", "double"),
], imp=implemented("ImpSystemArm"),
   scanner=scanner_facade("LibScannerSystemArm", "ImpScannerSystemArm", None, form="access",
                          children=[child("LibScannerSystemArmSources", "Sources"),
                                    child("LibScannerSystemArmAlarms", "Alarms")]))

COM_ARM_ALARMS = interface("IZELKScannerArmAlarms", I % 0x14, [
    method("DisableAll", help="Disables every arm alarm.",
           desc="Disables every arm alarm and takes it out of the arm logic."),
    items("IZELKScannerArmAlarm", "arm alarm", count_attr=1151004),
], help="The arm alarms")
ROADS["IZELKScannerArmAlarms"] = {
    "*": collection("ZELKScannerArmAlarm"),
    "DisableAll": lib("System->Arm->Alarms"),
}

LIB_ARM_ALARMS = facade("LibSystemArmAlarms", "IZELKScannerArmAlarms", [
    own_method("RemoveAllCustomArmAlarms"), remove_named(), add_named(),
    row("DisableAll"),
    *lookups(),
    list_of("ArmAlarms"),
], item="LibSystemArmAlarm", imp=implemented("ImpSystemArmAlarms", collection=True),
   scanner=scanner_facade("LibScannerSystemArmAlarms", None, None,
                          item="LibScannerSystemArmAlarm"))

COM_ARM_ALARM = interface("IZELKScannerArmAlarm", I % 0x15, [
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
], help="One arm alarm")
# Items (this one and those below): doubles and enumerations are written by the library through
# the caller's pointer; flags, counts and texts are copied once the operation has returned.
ROADS["IZELKScannerArmAlarm"] = {
    "*": item(),
    "get_TimeSeconds": item(handed=True),
    "get_TimeFraction": item(handed=True),
    "get_Period": item(handed=True),
}

LIB_ARM_ALARM = facade("LibSystemArmAlarm", "IZELKScannerArmAlarm", [
    row("Configure", names=("enabled",) + ALARM_NAMES),
    row("TimeSeconds"),
    row("TimeFraction"),
    row("Period"),
    row("RepeatCount"),
    row("Enabled"),
], note="An arm alarm: a time event that fires at whole seconds plus a fraction, then every "
        "period for its repeat count (0: without end, unless the period is 0), while it is "
        "enabled.",
   scanner=scanner_facade("LibScannerSystemArmAlarm", None, None))

COM_ARM_SOURCES = interface("IZELKScannerArmSources", I % 0x16, [
    method("DisableAll", help="Takes every arm source out of the arm logic.",
           desc="Takes every arm source out of the arm logic (arm line \"BPL4\")."),
    items("IZELKScannerArmSource", "arm source", count_attr=1151005),
    prop("OrEnabled", "VARIANT_BOOL", attr=1150067, help="Whether the arm logic is OR-based.",
         desc="Whether the arm logic is OR-based (one enabled source arms the scan) or "
              "AND-based (all enabled sources must)."),
], help="The arm sources")
ROADS["IZELKScannerArmSources"] = {
    "*": lib("System->Arm->Sources"),
    "get_Count": collection("ZELKScannerArmSource"),
    "get_Item": collection("ZELKScannerArmSource"),
    "get_Name": collection("ZELKScannerArmSource"),
}

LIB_ARM_SOURCES = facade("LibSystemArmSources", "IZELKScannerArmSources", [
    add_named(),
    row("DisableAll"),
    remove_named(), own_method("RemoveAllCustomArmSources"),
    *lookups(),
    row("OrEnabled"),
    list_of("ArmSources"),
], item="LibSystemArmSource", imp=implemented("ImpSystemArmSources", collection=True),
   scanner=scanner_facade("LibScannerSystemArmSources", None, None,
                          item="LibScannerSystemArmSource"))

COM_ARM_SOURCE = interface("IZELKScannerArmSource", I % 0x17, [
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
], help="One arm source")
ROADS["IZELKScannerArmSource"] = {"*": item(), "get_Detection": item(handed=True)}

LIB_ARM_SOURCE = facade("LibSystemArmSource", "IZELKScannerArmSource", [
    row("Configure", names=("enabled", "detection")),
    row("Enabled"),
    row("Detection"),
    row("Filter"),
    row("EventId"),
], note="An arm source: an LXI trigger line or LAN event feeding the arm logic. Detection: "
        "rising 0, falling 1, high 2, low 3.",
   scanner=scanner_facade("LibScannerSystemArmSource", None, None))

# ---- The trigger, its alarms and its sources ----

COM_TRIGGER = interface("IZELKScannerSystemTrigger", I % 0x18, [
    prop("TriggerCount", "LONG", attr=1150015, unsupported=True,
         desc="Triggers per arm. Never supported by this instrument: reading or writing it "
              "fails."),
    prop("TriggerSource", "BSTR", attr=1150016, help="The signal that advances the scan.",
         desc="The signal that advances the scan from step to step: \"Immediate\", "
              "\"Software\" (ZELKScanner_SendSoftwareTrigger) or the name of an LXI event "
              "source, routed through backplane line \"BPL2\"."),
    nav("Alarms", "IZELKScannerTriggerAlarms"),
    nav("Sources", "IZELKScannerTriggerSources"),
], help="Triggering")
ROADS["IZELKScannerSystemTrigger"] = {"*": lib("System->Trigger")}

LIB_TRIGGER = facade("LibSystemTrigger", "IZELKScannerSystemTrigger", [
    row("TriggerCount"),
    row("TriggerSource"),
], imp=implemented("ImpSystemTrigger"),
   scanner=scanner_facade("LibScannerSystemTrigger", "ImpScannerSystemTrigger", None,
                          form="access",
                          children=[child("LibScannerSystemTriggerAlarms", "Alarms"),
                                    child("LibScannerSystemTriggerSources", "Sources")]))

COM_TRIGGER_ALARMS = interface("IZELKScannerTriggerAlarms", I % 0x19, [
    method("DisableAll", help="Disables every time alarm.",
           desc="Disables every time alarm of the mainframe, those serving as arm alarms "
                "included."),
    items("IZELKScannerTriggerAlarm", "trigger alarm", count_attr=1151002),
], help="The trigger alarms")
ROADS["IZELKScannerTriggerAlarms"] = {
    "*": collection("ZELKScannerTriggerAlarm"),
    "DisableAll": lib("System->Trigger->Alarms"),
}

LIB_TRIGGER_ALARMS = facade("LibSystemTriggerAlarms", "IZELKScannerTriggerAlarms", [
    own_method("RemoveAllTriggerAlarms"), remove_named(),
    row("DisableAll"),
    add_named(),
    *lookups(),
    list_of("TriggerAlarms"),
], item="LibSystemTriggerAlarm",
   imp=implemented("ImpSystemTriggerAlarms", collection=True),
   scanner=scanner_facade("LibScannerSystemTriggerAlarms", None, None,
                          item="LibScannerSystemTriggerAlarm"))

COM_TRIGGER_ALARM = interface("IZELKScannerTriggerAlarm", I % 0x1A, [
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
], help="One trigger alarm")
ROADS["IZELKScannerTriggerAlarm"] = {
    "*": item(),
    "get_TimeSeconds": item(handed=True),
    "get_TimeFraction": item(handed=True),
    "get_Period": item(handed=True),
}

LIB_TRIGGER_ALARM = facade("LibSystemTriggerAlarm", "IZELKScannerTriggerAlarm", [
    row("Configure", names=ALARM_NAMES),
    row("Period"),
    row("TimeSeconds"),
    row("TimeFraction"),
    row("RepeatCount"),
    row("Enabled"),
], note="A trigger alarm, as an arm alarm; Period comes first here.",
   scanner=scanner_facade("LibScannerSystemTriggerAlarm", None, None))

COM_TRIGGER_SOURCES = interface("IZELKScannerTriggerSources", I % 0x1B, [
    items("IZELKScannerTriggerSource", "trigger source", count_attr=1151003),
], help="The trigger sources")
ROADS["IZELKScannerTriggerSources"] = {"*": collection("ZELKScannerTriggerSource")}

LIB_TRIGGER_SOURCES = facade("LibSystemTriggerSources", "IZELKScannerTriggerSources", [
    add_named(), remove_named(), own_method("RemoveAllCustomTriggerSources"),
    *lookups(),
    list_of("TriggerSources"),
], item="LibSystemTriggerSource",
   imp=implemented("ImpSystemTriggerSources", collection=True),
   scanner=scanner_facade("LibScannerSystemTriggerSources", None, None,
                          item="LibScannerSystemTriggerSource"))

COM_TRIGGER_SOURCE = interface("IZELKScannerTriggerSource", I % 0x1C, [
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
], help="One trigger source")
ROADS["IZELKScannerTriggerSource"] = {
    "*": item(),
    "get_Delay": item(handed=True),
    "get_Detection": item(handed=True),
}

LIB_TRIGGER_SOURCE = facade("LibSystemTriggerSource", "IZELKScannerTriggerSource", [
    row("Configure", names=("delay", "detection")),
    row("Delay"),
    row("Detection"),
    row("Filter"),
    row("EventId"),
], note="A trigger source: an LXI trigger line or LAN event feeding the trigger logic. "
        "Detection: rising 0, falling 1.",
   scanner=scanner_facade("LibScannerSystemTriggerSource", None, None))

# ---- The event log and the time ----

COM_EVENT_LOG = interface("IZELKScannerEventLog", I % 0x1D, [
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
], help="The event log")
ROADS["IZELKScannerEventLog"] = {
    "*": lib("System->EventLog"),
    "GetNextEntry": lib("System->EventLog", returns=True),
    "get_OverflowMode": lib("System->EventLog", handed=True),
}

LIB_EVENT_LOG = facade("LibSystemEventLog", "IZELKScannerEventLog", [
    row("GetNextEntry"),
    row("Clear"),
    row("EntryCount"),
    row("Enabled"),
    row("OverflowMode", scanner_only=True),
], note="OverflowMode: the scanner's alone.",
   imp=implemented("ImpSystemEventLog"),
   scanner=scanner_facade("LibScannerSystemEventLog", "ImpScannerSystemEventLog", None,
                          form="access"))

COM_TIME = interface("IZELKScannerSystemTime", I % 0x1E, [
    method("GetSystemTime", InOut("double", "TimeSeconds"), InOut("double", "TimeFraction"),
           help="The IEEE 1588 time in whole seconds and fraction."),
    getter("IsMaster", "VARIANT_BOOL", attr=1150019,
           desc="Whether the mainframe is the IEEE 1588 master clock."),
    getter("IsSynchronized", "VARIANT_BOOL", attr=1150020,
           desc="Whether the mainframe is synchronised to the IEEE 1588 master clock."),
], help="The IEEE 1588 time")
ROADS["IZELKScannerSystemTime"] = {
    "*": lib("System->Time"),
    "GetSystemTime": lib("System->Time", handed=True),
}

LIB_TIME = facade("LibSystemTime", "IZELKScannerSystemTime", [
    row("GetSystemTime", names=("seconds", "fraction")),
    row("IsMaster"),
    row("IsSynchronized"),
], note="GetSystemTime: whole seconds and the fraction of a second of the instrument's 1588 "
        "time.",
   imp=implemented("ImpSystemTime"),
   scanner=scanner_facade("LibScannerSystemTime", "ImpScannerSystemTime", None, form="access"))

# ---- The LXI events ----

COM_EVENTS = interface("IZELKScannerEvents", I % 0x1F, [
    method("DisableAll", help="Sets every event's drive mode to Off.",
           desc="Sets the drive mode of every LXI event to Off."),
    items("IZELKScannerEvent", "LXI event", count_attr=1151001),
    prop("WiredOrBiasMode", "LONG", attr=1150021,
         desc="Which LXI trigger lines the mainframe biases as the bias device of their "
              "wired-OR group, 0 to 255."),
], help="The LXI events")
ROADS["IZELKScannerEvents"] = {
    "*": lib("System->Events"),
    "get_Count": collection("ZELKScannerEvent"),
    "get_Item": collection("ZELKScannerEvent"),
    "get_Name": collection("ZELKScannerEvent"),
}

LIB_EVENTS = facade("LibSystemEvents", "IZELKScannerEvents", [
    own_method("RemoveAllCustomEvents"), remove_named(), add_named(),
    row("DisableAll"),
    *lookups(),
    row("WiredOrBiasMode"),
    list_of("Events"),
], item="LibSystemEvent", imp=implemented("ImpSystemEvents", collection=True),
   scanner=scanner_facade("LibScannerSystemEvents", None, None, item="LibScannerSystemEvent"))

COM_EVENT = interface("IZELKScannerEvent", I % 0x20, [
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
], help="One LXI event")
ROADS["IZELKScannerEvent"] = {
    "*": item(),
    "get_DriveMode": item(handed=True),
    "get_Slope": item(handed=True),
}

LIB_EVENT = facade("LibSystemEvent", "IZELKScannerEvent", [
    row("Configure", names=("driveMode", "source", "destinationPath", "slope")),
    row("Source"),
    row("DestinationPath"),
    row("Slope"),
    row("DriveMode"),
], note="Configure writes the source, slope, destination path and drive mode.",
   imp=implemented("ImpSystemEvent"),
   scanner=scanner_facade("LibScannerSystemEvent", "ImpScannerSystemEvent", None, whole=False,
                          forwards=False))

# ---- The system sub-driver's own lists: the chassis's functions, the I/O ports, the routes ----

LIB_IO_PORT = facade("LibSystemInstrumentSpecificIOPort", None, [
    own_get("InputState", "LONG"),
    own_get("DrivenState", "LONG"),
], imp=implemented("ImpSystemInstrumentSpecificIOPort"))

LIB_IO_PORTS = facade("LibSystemInstrumentSpecificIOPorts", None, [
    list_of("IOPorts"),
    own_get("Count", "LONG"),
    own_lookup("Name", "LONG", "BSTR"),
    own_lookup("Item", "BSTR", ITEM),
], item="LibSystemInstrumentSpecificIOPort",
   imp=implemented("ImpSystemInstrumentSpecificIOPorts", collection=True))

LIB_CONFIGURATION = facade("LibSystemConfiguration", None, [
    own_method("ClearSavedConfiguration"),
    own_method("LoadSavedConfiguration"),
    own_method("SaveConfiguration"),
    own_get("SavedConfigurationDigest", "BSTR"),
    own_get("CurrentConfigurationDigest", "BSTR"),
], imp=implemented("ImpSystemConfiguration"))

LIB_INSTRUMENT_SPECIFIC = facade("LibSystemInstrumentSpecific", None, [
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
   imp=implemented("ImpSystemInstrumentSpecific"))

LIB_ROUTE_DESTINATION = facade("LibSystemInstrumentSpecificRouteDestination", None, [
    own_method("Pulse"),
    own_method("Configure", In("BSTR", "sources"), In("BSTR", "invSources"),
               In("VARIANT_BOOL", "enabled"), In("LONG", "mode"), In("BSTR", "path")),
    own_prop("SourcesList", "BSTR"),
    own_prop("InvertedSourcesList", "BSTR"),
    own_prop("DestinationPath", "BSTR"),
    own_prop("DriveMode", "LONG"),
    own_prop("OrEnabled", "VARIANT_BOOL"),
    own_prop("SoftwareState", "LONG"),
], imp=implemented("ImpSystemInstrumentSpecificRouteDestination"))

LIB_ROUTE_DESTINATIONS = facade("LibSystemInstrumentSpecificRouteDestinations", None, [
    *own_lookups(), list_of("RouteDestinations"),
    add_named(), remove_named(), own_method("RemoveAllCustomRouteDestinations"),
    own_method("DisableAll"),
], item="LibSystemInstrumentSpecificRouteDestination",
   imp=implemented("ImpSystemInstrumentSpecificRouteDestinations", collection=True))

LIB_ROUTE_SOURCE = facade("LibSystemInstrumentSpecificRouteSource", None, [
    own_prop("Filter", "BSTR"),
    own_prop("EventId", "BSTR"),
], imp=implemented("ImpSystemInstrumentSpecificRouteSource"))

LIB_ROUTE_SOURCES = facade("LibSystemInstrumentSpecificRouteSources", None, [
    *own_lookups(), list_of("RouteSources"),
    add_named(), remove_named(), own_method("RemoveAllCustomRouteSources"),
], item="LibSystemInstrumentSpecificRouteSource",
   imp=implemented("ImpSystemInstrumentSpecificRouteSources", collection=True))

LIB_ROUTE_ALARM = facade("LibSystemInstrumentSpecificRouteAlarm", None, [
    own_method("Configure", In("VARIANT_BOOL", "enabled"), *ALARM_PARAMS),
    own_prop("Enabled", "VARIANT_BOOL"),
    own_prop("TimeSeconds", "double"),
    own_prop("TimeFraction", "double"),
    own_prop("Period", "double"),
    own_prop("RepeatCount", "LONG"),
])

LIB_ROUTE_ALARMS = facade("LibSystemInstrumentSpecificRouteAlarms", None, [
    *own_lookups(), list_of("RouteAlarms"),
    add_named(), remove_named(), own_method("RemoveAllCustomRouteAlarms"),
    own_method("DisableAll"),
], item="LibSystemInstrumentSpecificRouteAlarm",
   imp=implemented("ImpSystemInstrumentSpecificRouteAlarms", collection=True))

# ---- The scanner's system items: what they forward to the route item of their name ----

# The arm and trigger sources and alarms of the scanner's system facade
# (libzelk/scanner/scanner_system_items.h) forward these properties, each through the delegate of
# the route item of the item's name (arm and trigger alarms of one name are the same route
# alarm). Each class (a template base, or an item's own class) includes libzelk/scanner/<class>.inc.
ROUTE_FORWARDERS = [
    forwarded("RouteSourceItem", "LibSystemInstrumentSpecificRouteSource", "Filter", "EventId"),
    forwarded("RouteAlarmItem", "LibSystemInstrumentSpecificRouteAlarm", "TimeSeconds",
              "TimeFraction", "Period", "RepeatCount"),
    forwarded("ImpScannerSystemTriggerAlarm", "LibSystemInstrumentSpecificRouteAlarm", "Enabled"),
]

# ---- The orders ----

# The COM interfaces, in the type library's order.
INTERFACES = [COM_SYSTEM, COM_ARM, COM_ARM_ALARMS, COM_ARM_ALARM, COM_ARM_SOURCES, COM_ARM_SOURCE,
              COM_TRIGGER, COM_TRIGGER_ALARMS, COM_TRIGGER_ALARM, COM_TRIGGER_SOURCES,
              COM_TRIGGER_SOURCE, COM_EVENT_LOG, COM_TIME, COM_EVENTS, COM_EVENT]

# The lists, in the library's order.
FAMILY = family("the system sub-driver", [], {}, [
    LIB_EVENT, LIB_EVENTS, LIB_IO_PORT, LIB_IO_PORTS, LIB_EVENT_LOG, LIB_TIME, LIB_CONFIGURATION,
    LIB_SYSTEM, LIB_INSTRUMENT_SPECIFIC, LIB_ARM_ALARM, LIB_TRIGGER_ALARM, LIB_ARM_SOURCE,
    LIB_TRIGGER_SOURCE, LIB_ARM_ALARMS, LIB_ARM_SOURCES, LIB_TRIGGER_ALARMS, LIB_TRIGGER_SOURCES,
    LIB_ARM, LIB_TRIGGER, LIB_ROUTE_DESTINATION, LIB_ROUTE_DESTINATIONS, LIB_ROUTE_SOURCE,
    LIB_ROUTE_SOURCES, LIB_ROUTE_ALARM, LIB_ROUTE_ALARMS,
], key_input="std::string", generated=written_as_cpp(
    "libzelk/system", "system", scanner_includes=["libzelk/scanner/facade_access.h"],
    note="The scanner reaches them through these interfaces and their delegates. Every "
         "operation returns a status (0 success, negative error, positive warning) after "
         "handing it to the session's error manager, which throws a negative one as "
         "ZELKException; get_Item, get_Name and GetNextEntry signal failure only by that "
         "exception. The collections refuse Add, Remove and the remove-all operations: the "
         "instrument defines its sets."))
