// The switch sub-driver as the scanner sees it: the inherent life cycle and the parts of the
// switch, reached through public members in a fixed order.
#pragma once

#include <cstdint>
#include <string_view>

#include "libzelk/session/property_delegate.h"

class ImpSwitchInherentCapabilityUtility;
class ImpSwitchInherentDriverOperation;
class ImpSwitchInherentCapabilityIdentity;
class LibSwitchChannels;
class LibSwitchPath;
class LibSwitchScan;
class LibSwitchInstrumentSpecific;

class LibSwitch {
 public:
  LibSwitch() = default;
  virtual ~LibSwitch() = default;
  LibSwitch(const LibSwitch&) = delete;
  LibSwitch& operator=(const LibSwitch&) = delete;

  [[nodiscard]] virtual std::int32_t Close() = 0;
  [[nodiscard]] virtual std::int32_t Initialize(std::string_view resourceName, bool idQuery,
                                                bool reset) = 0;
  [[nodiscard]] virtual std::int32_t Initialize(std::string_view resourceName, bool idQuery,
                                                bool reset, std::string_view optionString) = 0;
  [[nodiscard]] virtual std::int32_t get_Initialized(bool* val) = 0;

  const PropertyDelegate<LibSwitch, bool> Initialized{this, &LibSwitch::get_Initialized};
  // The parts, owned by the implementation.
  ImpSwitchInherentCapabilityUtility* Utility = nullptr;
  ImpSwitchInherentDriverOperation* DriverOperation = nullptr;
  ImpSwitchInherentCapabilityIdentity* Identity = nullptr;
  LibSwitchChannels* Channels = nullptr;
  LibSwitchPath* Path = nullptr;
  LibSwitchScan* Scan = nullptr;
  LibSwitchInstrumentSpecific* InstrumentSpecific = nullptr;
};
