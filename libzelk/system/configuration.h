// Saving the system module's configuration inside the instrument, restoring and discarding it,
// and a digest of the saved and of the current configuration. Nothing here changes the driver's
// cached values: restoring happens in the instrument alone.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/system/system_access.h"
#include "libzelk/system/system_interfaces.h"
#include "libzelk/system/system_requests.h"

class ImpSystemConfiguration : public LibSystemConfiguration {
 public:
  ImpSystemConfiguration(LibSession& session, ImpSystemState& state) : sys_(session, state) {}

  // The digests: the instrument's digest text; "" when its reply carries none.
#include "libzelk/system/imp_system_configuration.inc"

 private:
  lxi::SystemAccess sys_;
};
