"""The switch: the scanner's COM interfaces of the switch modules (the switch root, the channels,
a channel and its characteristics), the roads of their bodies, and the switch sub-driver's facade
family: its scan interface, the channel, its characteristics, the collections, the path, the
instrument-specific part and its I/O items, and the scanner's own switch lists.

Each COM interface stands with its road and the list that serves it; the lists no COM member
reaches follow. The orders are at the end: the COM interfaces in the type library's order
(INTERFACES), the lists in the library's (FAMILY).
"""

from members.forms import *  # noqa: F401,F403 (the forms the rows are written in)

ROADS = {}

# ---- The switch root: the path rules of the instrument-specific part ----

COM_SWITCH = interface("IZELKScannerSwitch", I % 0x02, [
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
], help="Switch modules")
ROADS["IZELKScannerSwitch"] = {"*": lib("Switch")}

LIB_SCANNER_SWITCH = facade("LibScannerSwitch", "IZELKScannerSwitch", [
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
                               "then the channel collection, owned by the implementation."))

# ---- The channels ----

COM_CHANNELS = interface("IZELKScannerSwitchChannels", I % 0x03, [
    items("IZELKScannerSwitchChannel", "switch channel", count_attr=1151000),
], help="The switch channels")
ROADS["IZELKScannerSwitchChannels"] = {"*": collection("ZELKScannerSwitchChannel")}

LIB_SCANNER_CHANNELS = facade("LibScannerSwitchChannels", None, [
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
                               "Name."))

# ---- A channel and its characteristics ----

COM_CHANNEL = interface("IZELKScannerSwitchChannel", I % 0x04, [
    prop("IsConfigurationChannel", "VARIANT_BOOL",
         help="Whether paths may run through the channel but never end at it.", attr=1150042,
         desc="Whether the channel is a configuration channel: paths may run through it, but "
              "never end at it."),
    prop("IsSourceChannel", "VARIANT_BOOL", attr=1150043,
         help="Whether the channel carries a source.",
         desc="Whether the channel carries a source: two source channels are never connected "
              "together."),
    nav("Characteristics", "IZELKScannerSwitchChannelCharacteristics"),
], help="One switch channel")
# Items: doubles and enumerations are written by the library through the caller's pointer;
# flags, counts and texts are copied once the operation has returned.
ROADS["IZELKScannerSwitchChannel"] = {"*": item()}

LIB_CHANNEL = facade("LibSwitchChannel", "IZELKScannerSwitchChannel", [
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
                               "the implementation."))

COM_CHARACTERISTICS = interface("IZELKScannerSwitchChannelCharacteristics", I % 0x07, [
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
], help="The characteristics of one switch channel")
ROADS["IZELKScannerSwitchChannelCharacteristics"] = {
    "*": item("Characteristics", handed=True),
    "get_WireMode": item("Characteristics"),
}

LIB_CHARACTERISTICS = facade("LibSwitchChannelCharacteristics",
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
                               "fourteen read-only delegates."))

# ---- The switch sub-driver's own lists ----

LIB_SWITCH = facade("LibSwitch", None, [rows_of("LibInherent")],
                    note="The switch sub-driver as the scanner sees it: the inherent life cycle "
                         "and its delegate Initialized, then the parts, owned by the "
                         "implementation, in a fixed order.",
                    layout=[OPERATIONS, DELEGATES, pointers(
                        child("ImpSwitchInherentCapabilityUtility", "Utility"),
                        child("ImpSwitchInherentDriverOperation", "DriverOperation"),
                        child("ImpSwitchInherentCapabilityIdentity", "Identity"),
                        child("LibSwitchChannels", "Channels"), child("LibSwitchPath", "Path"),
                        child("LibSwitchScan", "Scan"),
                        child("LibSwitchInstrumentSpecific", "InstrumentSpecific"))])

LIB_SCAN = facade("LibSwitchScan", None, [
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
        "their lists. ConfigureList sets the list, then the mode, stopping at the first "
        "refusal. Initiate compiles the list, uploads it and starts the scan on every switch "
        "slot. SendSoftwareTrigger fires every input role that waits for the software trigger. "
        "WaitForScanComplete waits up to the time given (negative: as long as it takes) for "
        "every switch slot's scan to end. ConfigureTrigger sets the delay, the input and the "
        "advanced output, stopping at the first refusal. Delay: the step delay in "
        "milliseconds. IsScanning: never throws, its status is returned as it is. Mode: 300 "
        "break before make with every step opened again, 301 break after make, 302 (the "
        "default) only what the list itself breaks is opened. Input: the primary input, with "
        "the init and secondary inputs immediate. AdvancedOutput: the primary output, with the "
        "complete and secondary outputs off.",
   imp=implemented("ImpSwitchScan"))

LIB_CHANNELS = facade("LibSwitchChannels", None, [
    own_lookup("Item", "BSTR", ITEM),
    own_lookup("Name", "LONG", "BSTR"),
    own_get("Count", "LONG"),
], note="Item: the item of a channel name (the default module prefix added as for every "
        "channel text); null, kErrUnknownName raised, for an unknown name. Name: the name of "
        "the item at a 1-based index; empty, kErrUnknownChannelName raised, outside. The "
        "scanner's channel collection has a registry of its own (LibScannerSwitchChannels).",
   item="LibSwitchChannel", imp=implemented("ImpSwitchChannels"))

TWO_CHANNELS = (In("BSTR", "channel1Text"), In("BSTR", "channel2Text"))

LIB_PATH = facade("LibSwitchPath", None, [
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
   imp=implemented("ImpSwitchPath"))

LIB_INSTRUMENT_SPECIFIC = facade("LibSwitchInstrumentSpecific", None, [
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
                                child("LibSwitchAttenuators", "Attenuators")), DELEGATES],
   imp=implemented("ImpSwitchInstrumentSpecific"))

LIB_PARALLEL_IO = facade("LibSwitchParallelIO", None, [
    own_prop("OutputEnableMask", "LONG", put_first=True),
    own_prop("Data", "LONG", put_first=True),
], note="A parallel I/O port: each property with its put declared before its get.",
   imp=implemented("ImpSwitchParallelIO"))

LIB_ATTENUATOR = facade("LibSwitchAttenuator", None, [
    own_prop("Setting", "double", put_first=True),
], note="An attenuator: its setting, the put declared before the get.",
   imp=implemented("ImpSwitchAttenuator"))


def io_items():
    """A collection of the switch's I/O items: Item, the item of a name (short or full), null (and
    the failure raised) for an unknown name; Name, the full name of the item at a 1-based index,
    empty (and the failure raised) outside; Count, its delegate first."""
    return [own_lookup("Item", "BSTR", ITEM), own_lookup("Name", "LONG", "BSTR"),
            own_get("Count", "LONG", ahead=True)]


LIB_PARALLEL_IOS = facade("LibSwitchParallelIOs", None, io_items(),
                          note="The parallel I/O ports by name.", item="LibSwitchParallelIO",
                          imp=implemented("ImpSwitchCollection",
                                          note="Both I/O collections, over the template "
                                               "ImpSwitchCollection."))

LIB_ATTENUATORS = facade("LibSwitchAttenuators", None, io_items(),
                         note="The attenuators by name.", item="LibSwitchAttenuator")

# ---- The orders ----

# The COM interfaces, in the type library's order.
INTERFACES = [COM_SWITCH, COM_CHANNELS, COM_CHANNEL, COM_CHARACTERISTICS]

# The lists, in the library's order.
FAMILY = family("the switch sub-driver", [], {}, [
    LIB_SWITCH, LIB_SCAN, LIB_CHARACTERISTICS, LIB_CHANNEL, LIB_CHANNELS, LIB_PATH,
    LIB_INSTRUMENT_SPECIFIC, LIB_PARALLEL_IO, LIB_ATTENUATOR, LIB_PARALLEL_IOS, LIB_ATTENUATORS,
    LIB_SCANNER_CHANNELS, LIB_SCANNER_SWITCH,
], generated=written_as_cpp(
    "libzelk/switch", "switch", interface_includes=["<vector>"],
    forwarder_includes=["libzelk/scanner/scanner_switch.h"]))
