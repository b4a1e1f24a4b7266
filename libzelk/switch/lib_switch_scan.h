// The hardware switch scan of the IVI switch class: the scan list and its compilation mode, the
// repetition and step delay, the trigger input and advanced output, and the operations that start,
// trigger, wait for and abort the scan that every switch module runs from its uploaded list.
// Callers depend on the order of the operations and of the property delegates.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/facade_rows.h"
#include "libzelk/switch/switch_facades.def"

// The operations and their delegates: the rows of switch_facades.def.
ZELK_LIB_INTERFACE(LibSwitchScan, ZELK_SWITCH_ROWS_SCAN)
