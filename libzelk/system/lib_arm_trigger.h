// The interfaces of the system module's LXI Sync arm and trigger stages: the arm (its count and
// delay) with its alarms and sources, and the trigger (its count and source) with its alarms and
// sources. Each alarm and source is an item of its collection, named as the instrument names it.
// The members are the rows of system_facades.def, in their order, which is fixed.
//
// Every operation returns a status (0 success, negative error, positive warning) after handing
// it to the session's error manager, which throws a negative one as ZELKException; get_Item and
// get_Name signal failure only by that exception.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/facade_rows.h"
#include "libzelk/system/system_facades.def"

// clang-format off
// ---- Alarms: a time event that fires at whole seconds plus a fraction, then every period for
// its repeat count (0: without end, unless the period is 0), while it is enabled. ----

ZELK_LIB_INTERFACE(LibSystemArmAlarm, ZELK_SYSTEM_ROWS_ARM_ALARM)
ZELK_LIB_INTERFACE(LibSystemTriggerAlarm, ZELK_SYSTEM_ROWS_TRIGGER_ALARM)

// ---- Sources: an LXI trigger line or LAN event feeding the arm or trigger logic. Detection:
// rising 0, falling 1, and for arm sources high 2 and low 3. ----

ZELK_LIB_INTERFACE(LibSystemArmSource, ZELK_SYSTEM_ROWS_ARM_SOURCE)
ZELK_LIB_INTERFACE(LibSystemTriggerSource, ZELK_SYSTEM_ROWS_TRIGGER_SOURCE)

// ---- The collections. Add, Remove and the remove-all operations are refused: the instrument
// defines its sets. ----

ZELK_LIB_COLLECTION(LibSystemArmAlarms, LibSystemArmAlarm, ZELK_SYSTEM_ROWS_ARM_ALARMS)
ZELK_LIB_COLLECTION(LibSystemArmSources, LibSystemArmSource, ZELK_SYSTEM_ROWS_ARM_SOURCES)
ZELK_LIB_COLLECTION(LibSystemTriggerAlarms, LibSystemTriggerAlarm, ZELK_SYSTEM_ROWS_TRIGGER_ALARMS)
ZELK_LIB_COLLECTION(LibSystemTriggerSources, LibSystemTriggerSource, ZELK_SYSTEM_ROWS_TRIGGER_SOURCES)

// ---- The two stages ----

ZELK_LIB_INTERFACE(LibSystemArm, ZELK_SYSTEM_ROWS_ARM)
ZELK_LIB_INTERFACE(LibSystemTrigger, ZELK_SYSTEM_ROWS_TRIGGER)
// clang-format on
