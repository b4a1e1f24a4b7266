// The IVI inherent capabilities besides initialise and close, in three objects per top object:
// utility (disable, error query, lock and unlock, reset, self-test), identity (descriptive texts,
// the instrument's model and firmware revision) and driver operation (the IVI operation
// settings). The scanner and the system sub-driver call them through these interfaces and their
// property delegates: the order of the operations and of the delegates is fixed.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/capability_facades.def"
#include "libzelk/session/facade_rows.h"
#include "libzelk/session/property_delegate.h"

// The rows of capability_facades.def: each interface's operations, then its delegates.
ZELK_LIB_INTERFACE(LibInherentCapabilityUtility, ZELK_SESSION_ROWS_UTILITY)

class LibInherentCapabilityIdentity {
  ZELK_ROW_INTERFACE_HEAD(LibInherentCapabilityIdentity)
  ZELK_SESSION_ROWS_IDENTITY(ZELK_LIB, (ZELK_ROW_VIRTUAL, LibInherentCapabilityIdentity))

  using Text = PropertyDelegate<LibInherentCapabilityIdentity, std::string>;
  using Number = PropertyDelegate<LibInherentCapabilityIdentity, std::int32_t>;
  ZELK_SESSION_ROWS_IDENTITY(ZELK_LIB, (ZELK_ROW_DELEGATE, LibInherentCapabilityIdentity))
};

class LibInherentCapabilityDriverOperation {
  ZELK_ROW_INTERFACE_HEAD(LibInherentCapabilityDriverOperation)
  ZELK_SESSION_ROWS_DRIVER_OPERATION(ZELK_LIB,
                                     (ZELK_ROW_VIRTUAL, LibInherentCapabilityDriverOperation))

  using Text = PropertyDelegate<LibInherentCapabilityDriverOperation, std::string>;
  using Flag = PropertyDelegate<LibInherentCapabilityDriverOperation, bool>;
  ZELK_SESSION_ROWS_DRIVER_OPERATION(ZELK_LIB,
                                     (ZELK_ROW_DELEGATE, LibInherentCapabilityDriverOperation))
};
