"""The type library: its identity, the libraries it imports, its enumerations and its classes
(each class with the interfaces its objects serve, the first its default)."""

from members.forms import *  # noqa: F401,F403 (the forms the rows are written in)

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
