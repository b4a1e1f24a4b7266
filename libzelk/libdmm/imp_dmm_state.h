// The state that every object of the DMM sub-driver shares: whether the DMM is initialised, the
// node its requests go to, the reset count, the named-configuration ids and the cached range.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "libzelk/session/state.h"

class LibSession;

class ImpDmmState : public State {
 public:
  // The module type of the DMM.
  static constexpr std::int32_t kLibraryType = 2;

  std::int32_t GetLibraryType() const override { return kLibraryType; }
  // A simulated session without a slot list gets the default slot.
  bool UseDefaultSlot() const override { return true; }

  // Counted up by every successful utility reset; the DMM scan drops its cached settings when
  // the count changes.
  std::int32_t reset_count = 0;
  // The index of the DMM module's slot record in the session's slot table, -1 until the DMM is
  // brought up; every DMM request goes to this node on client 0.
  std::int32_t dmm_node = -1;
  // Named configurations held on the instrument, by name.
  std::map<std::string, std::int32_t> configuration_ids;

  // Rebuilds the configuration ids from the instrument's list; kDmmConfigurationMapInconsistent
  // (the table left empty) when its names and ids do not pair up. Neither traced nor checked.
  [[nodiscard]] std::int32_t RefreshConfigurationIds(LibSession& session);
  // The id of the named configuration (exact match), or kDmmConfigurationMissing with `id` left
  // as it was.
  [[nodiscard]] std::int32_t FindConfigurationId(std::string_view name, std::int32_t* id) const;
  // The cached Range, also the scale of simulated readings.
  double range = 300.0;
};
