"""The DMM: its COM interfaces, the roads of their bodies and the lists of the library interfaces
that serve them (the DMM sub-driver's facade family).

Each COM interface stands with its road and the list that serves it, so that a setting's COM
member and its facade row stand together. The orders are at the end: the COM interfaces in the
type library's order (INTERFACES), the lists in the library's (FAMILY).
"""

from members.forms import *  # noqa: F401,F403 (the forms the rows are written in)

ROADS = {}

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

# ---- The core settings ----

COM_DMM = interface("IZELKScannerDmm", I % 0x05, [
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
], help="The DMM module")
ROADS["IZELKScannerDmm"] = {
    **delegated("Dmm"),
    "get_RangeChangeDelay": lib("Dmm", handed=True),
    "get_FunctionOption": lib("Dmm", handed=True),
}

LIB_DMM = facade("LibDmm", "IZELKScannerDmm", [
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
                               SCANNER_DMM_CHILDREN))

# ---- AC ----

COM_AC = interface("IZELKScannerDmmAC", I % 0x08, [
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
], help="AC measurements")
ROADS["IZELKScannerDmmAC"] = delegated("Dmm->AC")

LIB_AC = facade("LibDmmAC", "IZELKScannerDmmAC", [
    row("ConfigureBandwidth"),
    row("FrequencyMax", cached("kFrequencyMax", "frequency_max_", "300000.0")),
    row("FrequencyMin", cached("kFrequencyMin", "frequency_min_", "20.0")),
], note="ConfigureBandwidth sets the maximum, then the minimum frequency (hertz), stopping at "
        "the first refusal.",
   imp=implemented("ImpDmmAC", whole=True),
   scanner=scanner_facade("LibScannerDmmAC", "ImpScannerDmmAC", "ImpDmmAC"))

# ---- Advanced ----

COM_ADVANCED = interface("IZELKScannerDmmAdvanced", I % 0x09, [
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
], help="Advanced DMM settings")
ROADS["IZELKScannerDmmAdvanced"] = delegated("Dmm->Advanced")

LIB_ADVANCED = facade("LibDmmAdvanced", "IZELKScannerDmmAdvanced", [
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
   scanner=scanner_facade("LibScannerDmmAdvanced", "ImpScannerDmmAdvanced", "ImpDmmAdvanced"))

# ---- Frequency ----

COM_FREQUENCY = interface("IZELKScannerDmmFrequency", I % 0x0A, [
    prop("VoltageRange", "double", attr=1150011,
         desc="The largest voltage expected of the input signal of frequency and period "
              "measurements, in volts RMS; a negative value selects auto range."),
], help="Frequency and period measurements")
ROADS["IZELKScannerDmmFrequency"] = delegated("Dmm->Frequency")

LIB_FREQUENCY = facade("LibDmmFrequency", "IZELKScannerDmmFrequency", [
    row("VoltageRange", cache_in("kVoltageRange", "voltage_range_")),
], note="VoltageRange: volts RMS; negative: auto range. Its cache starts as the DMM state's "
        "range.",
   imp=implemented("ImpDmmFrequency"),
   scanner=scanner_facade("LibScannerDmmFrequency", "ImpScannerDmmFrequency",
                          "ImpDmmFrequency"))

# ---- Temperature ----

COM_TEMPERATURE = interface("IZELKScannerDmmTemperature", I % 0x0B, [
    nav("RTD", "IZELKScannerDmmTemperatureRTD", help_context=1213),
    nav("Thermistor", "IZELKScannerDmmTemperatureThermistor", help_context=1214),
    nav("Thermocouple", "IZELKScannerDmmTemperatureThermocouple", help_context=1215),
    prop("TransducerType", "ZELKScannerDmmTransducerTypeEnum", attr=1150036, help_context=1258,
         desc="The temperature sensor, a ZELKSCANNER_VAL_DMM_TRANSDUCER_TYPE_* value "
              "(thermocouple, thermistor, 2-, 3- or 4-wire RTD); it takes effect while the "
              "function is temperature."),
    prop("IsReferenceJunction", "VARIANT_BOOL", attr=1150093, help_context=1429,
         desc="Whether the sensor is a cold-junction compensation sensor."),
], help_context=1201)
ROADS["IZELKScannerDmmTemperature"] = delegated("Dmm->Temperature")

LIB_TEMPERATURE = facade("LibDmmTemperature", "IZELKScannerDmmTemperature", [
    row("TransducerType", cached("kTransducerType", "transducer_type_", "4"), copied=True),
    row("IsReferenceJunction", HAND),
], note="TransducerType: 1 thermocouple, 2 thermistor, 3 2-wire RTD, 1001 3-wire RTD, 4 "
        "4-wire RTD. IsReferenceJunction: whether the sensor is a reference-junction sensor; "
        "not cached.",
   imp=implemented("ImpDmmTemperature"),
   scanner=scanner_facade("LibScannerDmmTemperature", "ImpScannerDmmTemperature",
                          "ImpDmmTemperature", SCANNER_DMM_TEMPERATURE_CHILDREN))

# ---- The RTD ----

COM_RTD = interface("IZELKScannerDmmTemperatureRTD", I % 0x0C, [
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
], help_context=1216)
ROADS["IZELKScannerDmmTemperatureRTD"] = {
    **delegated("Dmm->Temperature->RTD"),
    "get_Type": lib("Dmm->Temperature->RTD", handed=True, stored=True),
}

LIB_RTD = facade("LibDmmRTD", "IZELKScannerDmmTemperatureRTD", [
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
                          "ImpDmmRTD"))

# ---- The thermistor ----

COM_THERMISTOR = interface("IZELKScannerDmmTemperatureThermistor", I % 0x0D, [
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
], help_context=1217)
ROADS["IZELKScannerDmmTemperatureThermistor"] = delegated("Dmm->Temperature->Thermistor")

LIB_THERMISTOR = facade("LibDmmThermistor", "IZELKScannerDmmTemperatureThermistor", [
    row("Resistance", cached("kThermistorResistance", "resistance_", "10000.0")),
    row("A", cached("kThermistorA", "a_", "0.00112690358855999")),
    row("B", cached("kThermistorB", "b_", "0.000234482116909683")),
    row("C", cached("kThermistorC", "c_", "8.63321829419769e-08")),
], note="Resistance: ohms. A, B, C: the curve-fitting constants.",
   imp=implemented("ImpDmmThermistor", whole=True),
   scanner=scanner_facade("LibScannerDmmTemperatureThermistor",
                          "ImpScannerDmmTemperatureThermistor", "ImpDmmThermistor"))

# ---- The thermocouple ----

COM_THERMOCOUPLE = interface("IZELKScannerDmmTemperatureThermocouple", I % 0x0E, [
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
], help_context=1218)
ROADS["IZELKScannerDmmTemperatureThermocouple"] = delegated("Dmm->Temperature->Thermocouple")

LIB_THERMOCOUPLE = facade("LibDmmThermocouple", "IZELKScannerDmmTemperatureThermocouple", [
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
                          "ImpScannerDmmTemperatureThermocouple", "ImpDmmThermocouple"))

# ---- Trigger, and the multipoint settings no COM member reaches ----

COM_TRIGGER = interface("IZELKScannerDmmTrigger", I % 0x0F, [
    prop("Delay", "double", attr=1150014, help="The interval between trigger and measurement.",
         desc="The time between the DMM's trigger and its measurement, in seconds."),
], help="DMM triggering")
ROADS["IZELKScannerDmmTrigger"] = {
    "*": lib("Dmm->Trigger"),
    "get_Delay": lib("Dmm->Trigger", handed=True),
}

LIB_TRIGGER = facade("LibDmmTrigger", "IZELKScannerDmmTrigger", [
    own_method("Configure", In("LONG", "TriggerSource"), In("double", "TriggerDelay")),
    row("Delay", cached("kTriggerDelay", "delay_", "0.0")),
    own_prop("Slope", "LONG", cached("kTriggerSlope", "slope_", "0")),
    own_prop("Source", "LONG", cached("kTriggerSource", "source_", "1000")),
    own_prop("Buffered", "VARIANT_BOOL", cached("kBuffered", "buffered_", "false")),
], note="Configure sets the source, then the delay, stopping at the first refusal. Source and "
        "slope are the instrument's codes, passed through unchanged.",
   imp=implemented("ImpDmmTrigger"),
   scanner=scanner_facade("LibScannerDmmTrigger", "ImpScannerDmmTrigger", "ImpDmmTrigger"))

LIB_MULTIPOINT = facade("LibDmmMultiPoint", None, [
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
   imp=implemented("ImpDmmMultiPoint", whole=True))

# ---- Named configurations ----

COM_CONFIGURATION = interface("IZELKScannerDmmConfiguration", I % 0x10, [
    method("Load", In("BSTR", "Config"), help="Loads the named configuration.",
           desc="Makes the DMM configuration saved under that name the DMM's settings."),
    method("Save", In("BSTR", "Config"), help="Saves the present settings under a name.",
           desc="Saves the DMM's present settings on the instrument under a name (at most 31 "
                "characters, none of \",\" \";\" \"/\"), for scan-list sweep entries "
                "(\"3!CH1=NAME\") and ZELKScanner_DmmConfigurationLoad. Fails on a name in use "
                "(driver-specific error 0x8002806C, \"Named DMM Configuration exists "
                "already\"), which keeps the settings saved under it: delete that configuration "
                "first to replace it."),
    method("Delete", In("BSTR", "Config"), help="Deletes the named configuration.",
           desc="Deletes the DMM configuration saved under that name."),
    method("DeleteAll", help="Deletes every named configuration.",
           desc="Deletes every saved DMM configuration."),
    method("Exists", In("BSTR", "Config"), Retval("VARIANT_BOOL"),
           help="Whether the named configuration exists.",
           desc="Whether a DMM configuration is saved under that name (case-sensitive); fails "
                "when the instrument's list of configurations cannot be read."),
    getter("Count", "LONG", attr=1150037, help="The number of stored configurations.",
           desc="The number of DMM configurations saved on the instrument."),
    getter("List", "BSTR", attr=1150038, help="The names of the stored configurations.",
           desc="The names of the saved DMM configurations, in the order saved, separated by "
                "\",\"."),
], help="Named DMM configurations")
ROADS["IZELKScannerDmmConfiguration"] = {
    "*": lib("Dmm->Configuration"),
    "Exists": lib("Dmm->Configuration", returns=True),
}

LIB_CONFIGURATION = facade("LibDmmConfiguration", "IZELKScannerDmmConfiguration", [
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
        "Exists: whether the module holds a configuration of that name (exactly); false "
        "without raising while the module is not initialised, and a list that cannot be read "
        "raises its failure. List: the names as the module lists them, joined by commas.",
   imp=implemented("ImpDmmConfiguration"),
   scanner=scanner_facade("LibScannerDmmConfig", "ImpScannerDmmConfig",
                          "ImpDmmConfiguration"))

# ---- Math ----

COM_MATH = interface("IZELKScannerDmmMath", I % 0x11, [
    prop("Factor", "double", attr=1150082,
         desc="The factor the DMM multiplies each measurement by."),
    prop("Offset", "double", attr=1150083,
         desc="The offset the DMM adds to each measurement, in the units of the function."),
], help="Scaling of measurements")
ROADS["IZELKScannerDmmMath"] = {
    **delegated("Dmm->Math"),
    "get_Offset": lib("Dmm->Math", handed=True),
}

LIB_MATH = facade("LibDmmMath", "IZELKScannerDmmMath", [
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
   scanner=scanner_facade("LibScannerDmmMath", "ImpScannerDmmMath", "ImpDmmMath"))

# ---- Limit ----

COM_LIMIT = interface("IZELKScannerDmmLimit", I % 0x12, [
    prop("High", "double", attr=1150057,
         desc="The high sample limit: a measurement above it gives an output trigger on the "
              "limit destination."),
    prop("Low", "double", attr=1150080,
         desc="The low sample limit: a measurement below it gives an output trigger on the "
              "limit destination."),
    prop("Dest", "ZELKScannerDmmSampleLimitDestEnum", attr=1150081,
         desc="Where the sample-limit trigger goes, a ZELKSCANNER_VAL_DMM_SAMPLE_LIMIT_DEST_* "
              "value: none, the external output or a backplane line."),
], help="Sample limits")
ROADS["IZELKScannerDmmLimit"] = delegated("Dmm->Limit")

LIB_LIMIT = facade("LibDmmLimit", "IZELKScannerDmmLimit", [
    row("High", cached("kHigh", "high_", "400.0")),
    row("Low", cached("kLow", "low_", "0.0")),
    row("Dest", cached("kDest", "dest_", "-1")),
], note="High, Low: they travel as single floats, and read back rounded to single precision; "
        "a finite value beyond the single range is refused with 0x80047010, sending nothing. "
        "Dest: -1 none, 2 external, 1000 to 1007 the backplane lines BPL0 to BPL7 (no BPL2).",
   imp=implemented("ImpDmmLimit", whole=True),
   scanner=scanner_facade("LibScannerDmmLimit", "ImpScannerDmmLimit", "ImpDmmLimit"))

# ---- The orders ----

# The COM interfaces, in the type library's order.
INTERFACES = [COM_DMM, COM_AC, COM_ADVANCED, COM_FREQUENCY, COM_TEMPERATURE, COM_RTD,
              COM_THERMISTOR, COM_THERMOCOUPLE, COM_TRIGGER, COM_CONFIGURATION, COM_MATH,
              COM_LIMIT]

# The lists, in the library's order.
FAMILY = family("the DMM sub-driver", ["libzelk/libdmm/dmm_requests.h"], DMM_BODIES, [
    LIB_DMM, LIB_AC, LIB_ADVANCED, LIB_FREQUENCY, LIB_TEMPERATURE, LIB_THERMOCOUPLE,
    LIB_THERMISTOR, LIB_RTD, LIB_TRIGGER, LIB_MULTIPOINT, LIB_CONFIGURATION, LIB_MATH, LIB_LIMIT,
], generated=written_as_cpp(
    "libzelk/libdmm", "dmm", interface_includes=["libzelk/session/inherent_interfaces.h"],
    body_includes=["libzelk/libdmm/imp_dmm.h"],
    forwarder_includes=["libzelk/libdmm/imp_dmm.h", "libzelk/scanner/scanner_dmm.h"]))
