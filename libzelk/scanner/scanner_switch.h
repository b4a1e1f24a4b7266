// The scanner's switch facade (lib_scanner_switch.h says what it does). A channel object keeps
// only its channel's name and looks the switch sub-driver's channel up by that name at each call.
// The root, which makes the channel collection and sends nothing, is written from the member
// table (switch_facades.h), the forwarders too (switch_forwarders.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "libzelk/scanner/lib_scanner_switch.h"
#include "libzelk/scanner/scanner_facade.h"
#include "libzelk/scanner/switch_facades.h"
#include "libzelk/session/lib_session.h"

class ImpScannerSwitchChannelCharacteristics final
    : public scanner::Facade<LibScannerSwitchChannelCharacteristics> {
 public:
  ImpScannerSwitchChannelCharacteristics(std::string name, LibSession* session,
                                         ImpScannerState* state);

#include "libzelk/scanner/imp_scanner_switch_channel_characteristics.inc"

 private:
  LibSwitchChannelCharacteristics& Target() const;

  std::string name_;
};

class ImpScannerSwitchChannel final : public scanner::Facade<LibScannerSwitchChannel> {
 public:
  // `name` is the switch sub-driver's name of the channel.
  ImpScannerSwitchChannel(std::string name, LibSession* session, ImpScannerState* state);
  ~ImpScannerSwitchChannel() override;

#include "libzelk/scanner/imp_scanner_switch_channel.inc"

 private:
  LibSwitchChannel& Target() const;

  std::string name_;
  std::unique_ptr<ImpScannerSwitchChannelCharacteristics> characteristics_;
};

class ImpScannerSwitchChannels final : public scanner::Facade<LibScannerSwitchChannels> {
 public:
  using Facade::Facade;

  // get_Count: the switch sub-driver's count; 0 on an initialised scanner whose switch is not in
  // use.
#include "libzelk/scanner/imp_scanner_switch_channels.inc"

 private:
  // Fills the registry from the switch sub-driver, when it is in use; all or nothing.
  void Fill();

  // By name, compared byte by byte.
  std::map<std::string, std::unique_ptr<ImpScannerSwitchChannel>> channels_;
};
