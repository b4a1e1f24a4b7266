// The scanner's switch facade as the driver sees it: the path rules of the switch sub-driver
// (external connections, path-level exclude lists) and the scanner's collection of switch
// channels with their flags and characteristics. Channels are not connected here: the scanner
// closes paths only through its scan lists.
//
//   LibScannerSwitchChannel* channel = scanner->Switch->Channels->get_Item("3!CH1");
//   channel->put_IsSourceChannel(true);
//   double volts = 0;
//   channel->Characteristics->get_DCVoltageMax(&volts);
//
// Every operation goes on to the switch sub-driver, which traces it, checks its own state
// (0x8004701D before the scanner is initialised or without switch modules) and throws every
// failure as ZELKException. The order of the operations, delegates and members is fixed: the
// driver relies on it.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/scanner/lib_scanner_facade.h"
#include "libzelk/session/property_delegate.h"
#include "libzelk/switch/switch_channels.h"
#include "libzelk/switch/switch_facades.def"

class LibScannerSwitchChannels;

// A channel's characteristics from its module definition: the switch sub-driver's own
// characteristics interface, with its fourteen read-only delegates.
class LibScannerSwitchChannelCharacteristics : public LibSwitchChannelCharacteristics {};

class LibScannerSwitchChannel : public LibScannerFacade {
 public:
  ZELK_SWITCH_ROWS_CHANNEL(ZELK_SCANNER, (ZELK_ROW_VIRTUAL, LibScannerSwitchChannel))
  ZELK_SWITCH_ROWS_CHANNEL(ZELK_SCANNER, (ZELK_ROW_DELEGATE, LibScannerSwitchChannel))

  // Owned by the implementation, made and deleted with the channel.
  LibScannerSwitchChannelCharacteristics* Characteristics = nullptr;
};

class LibScannerSwitchChannels : public LibScannerFacade {
 public:
  // The channel registered under exactly `name` (case counts). The registry is filled on the
  // first call, while the switch sub-driver is in use: every channel under its name and, when
  // the session holds one slot only, also under the part after the first "!". It is never
  // refilled. An unknown name, or any name while the registry is empty, throws 0x80047065.
  virtual LibScannerSwitchChannel* get_Item(const std::string& name) = 0;
  // The name of the channel at a 1-based index over all switch modules' channels.
  [[nodiscard]] virtual std::int32_t get_Name(std::int32_t index, std::string* val) = 0;
  // The number of switch channels (one per channel, not per registry name).
  [[nodiscard]] virtual std::int32_t get_Count(std::int32_t* val) = 0;

  using Self = LibScannerSwitchChannels;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const LookupDelegate<Self, const std::string&, LibScannerSwitchChannel*> Item{this,
                                                                                &Self::get_Item};
  const PropertyDelegate<Self, std::string> Name{this, &Self::get_Name};
};

class LibScannerSwitch : public LibScannerFacade {
 public:
  // Records that two channels are wired together outside the instrument.
  [[nodiscard]] virtual std::int32_t ExternalConnection(const std::string& channel1,
                                                        const std::string& channel2) = 0;
  [[nodiscard]] virtual std::int32_t AddPathLevelExcludeList(const std::string& excludeList,
                                                             const std::string& name) = 0;
  [[nodiscard]] virtual std::int32_t RemovePathLevelExcludeList(const std::string& name) = 0;

  // Owned by the implementation.
  LibScannerSwitchChannels* Channels = nullptr;
};
