// The simulated DMM's named configurations: its settings saved under a name, in the order they
// were saved, each with an id of its own by which a scan list names it. The store survives a reset
// of the module. Tests change the store (its capacity, say) through Simulator::Modify and
// DmmConfigurations.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/simulator.h"

namespace sim {

// The module's refusals.
namespace dmm_configuration_status {
inline constexpr std::int32_t kFull = static_cast<std::int32_t>(0x8002806A);
inline constexpr std::int32_t kUnknown = static_cast<std::int32_t>(0x8002806B);
inline constexpr std::int32_t kExists = static_cast<std::int32_t>(0x8002806C);
inline constexpr std::int32_t kNameTooLong = static_cast<std::int32_t>(0x8002806D);
inline constexpr std::int32_t kBadName = static_cast<std::int32_t>(0x80028071);
}  // namespace dmm_configuration_status

struct DmmConfiguration {
  std::string name;
  std::int32_t id = 0;
  // The DMM node's stored settings when it was saved.
  std::map<std::pair<std::uint32_t, std::string>, StoredValue> settings;
};

struct DmmConfigurationStore {
  // The longest name and the most configurations the module keeps.
  static constexpr std::size_t kMaxName = 31;
  static constexpr std::size_t kDefaultCapacity = 32;

  std::vector<DmmConfiguration> saved;  // in the order saved
  // The id the next save gets; ids are never given twice. They start well away from the
  // positions in the list, so that a position taken for an id shows.
  std::int32_t next_id = 0x100;
  std::size_t capacity = kDefaultCapacity;

  DmmConfiguration* Find(std::string_view name);
  const DmmConfiguration* FindId(std::int32_t id) const;
};

// The node's store, made when first needed.
DmmConfigurationStore& DmmConfigurations(NodeState& node);

// The JSON description of a configuration as the module gives it: an object named after the
// configuration holding its "Function" and, for temperature, its "Transducer Type".
std::string DmmConfigurationText(const DmmConfiguration& configuration);

}  // namespace sim
