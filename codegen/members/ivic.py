"""The IVI-C interface: the C header ZELKScanner.h, the session library's Vi types and the shared
library's version script are rendered from the rows below: the Vi types and constants, the
exported functions with their parameters, the attributes that are constants of the driver and the
COM server's entry points. (The statuses are statuses.py's, the attributes the properties' own.)
"""

from members.forms import *  # noqa: F401,F403 (the forms the rows are written in)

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

VI = ("ViSession", "Vi", "the session handle")

FUNCTIONS = [
    cfunc("init",
          ("ViRsrc", "ResourceName", "one or more TCPIP::<address>::INSTR, comma-separated"),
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
          help="Takes the oldest error of the session's queue: the failures of its calls, "
               "refusals included, oldest first (a reset empties it). Only when the queue is "
               "empty does it ask the instrument, whose modules give their oldest error (0 when "
               "none holds one). The message is cut to 255 bytes."),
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
          help="Whether the named configuration exists; fails when the instrument's list of "
               "configurations cannot be read."),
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

# The configure functions of the repeated capabilities (forms.py, configure, says what they do).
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
