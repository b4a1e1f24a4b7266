// The routing interfaces of the system sub-driver: route destinations (the trigger and event
// lines the chassis drives), route sources (its inputs) and route alarms (time alarms), each a
// collection of named items. The scanner reaches them through these interfaces and their
// delegates. The members are the rows of system_facades.def, in their order, which is fixed.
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
ZELK_LIB_INTERFACE(LibSystemInstrumentSpecificRouteDestination,
                   ZELK_SYSTEM_ROWS_ROUTE_DESTINATION)
ZELK_LIB_COLLECTION(LibSystemInstrumentSpecificRouteDestinations,
                    LibSystemInstrumentSpecificRouteDestination,
                    ZELK_SYSTEM_ROWS_ROUTE_DESTINATIONS)
ZELK_LIB_INTERFACE(LibSystemInstrumentSpecificRouteSource, ZELK_SYSTEM_ROWS_ROUTE_SOURCE)
ZELK_LIB_COLLECTION(LibSystemInstrumentSpecificRouteSources,
                    LibSystemInstrumentSpecificRouteSource, ZELK_SYSTEM_ROWS_ROUTE_SOURCES)
ZELK_LIB_INTERFACE(LibSystemInstrumentSpecificRouteAlarm, ZELK_SYSTEM_ROWS_ROUTE_ALARM)
ZELK_LIB_COLLECTION(LibSystemInstrumentSpecificRouteAlarms,
                    LibSystemInstrumentSpecificRouteAlarm, ZELK_SYSTEM_ROWS_ROUTE_ALARMS)
// clang-format on
