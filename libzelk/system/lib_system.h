// The interfaces of the system sub-driver besides its routing: LXI events, I/O ports, the event
// log, the instrument's time and saved configurations. The scanner reaches them through these
// interfaces and their delegates. The members are the rows of system_facades.def, in their
// order, which is fixed.
//
// Every operation returns a status (0 success, negative error, positive warning) after handing
// it to the session's error manager, which throws a negative one as ZELKException; get_Item,
// get_Name and GetNextEntry signal failure only by that exception.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/facade_rows.h"
#include "libzelk/system/system_facades.def"

// clang-format off
ZELK_LIB_INTERFACE(LibSystemEvent, ZELK_SYSTEM_ROWS_EVENT)
ZELK_LIB_COLLECTION(LibSystemEvents, LibSystemEvent, ZELK_SYSTEM_ROWS_EVENTS)
ZELK_LIB_INTERFACE(LibSystemInstrumentSpecificIOPort, ZELK_SYSTEM_ROWS_IO_PORT)
ZELK_LIB_COLLECTION(LibSystemInstrumentSpecificIOPorts, LibSystemInstrumentSpecificIOPort,
                    ZELK_SYSTEM_ROWS_IO_PORTS)
ZELK_LIB_INTERFACE(LibSystemEventLog, ZELK_SYSTEM_ROWS_EVENT_LOG)
ZELK_LIB_INTERFACE(LibSystemTime, ZELK_SYSTEM_ROWS_TIME)
ZELK_LIB_INTERFACE(LibSystemConfiguration, ZELK_SYSTEM_ROWS_CONFIGURATION)
// clang-format on
