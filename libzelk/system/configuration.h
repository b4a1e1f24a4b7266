// Saving the system module's configuration inside the instrument, restoring and discarding it,
// and a digest of the saved and of the current configuration. Nothing here changes the driver's
// cached values: restoring happens in the instrument alone.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/system/lib_system.h"
#include "libzelk/system/system_access.h"
#include "libzelk/system/system_requests.h"

class ImpSystemConfiguration : public LibSystemConfiguration {
 public:
  ImpSystemConfiguration(LibSession& session, ImpSystemState& state) : sys_(session, state) {}

  std::int32_t ClearSavedConfiguration() override;
  std::int32_t LoadSavedConfiguration() override;
  std::int32_t SaveConfiguration() override;
  // The instrument's digest text; "" when its reply carries none.
  std::int32_t get_SavedConfigurationDigest(std::string* val) override;
  std::int32_t get_CurrentConfigurationDigest(std::string* val) override;

 private:
  lxi::SystemAccess sys_;
};
