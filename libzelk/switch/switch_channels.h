// The channels of the switch sub-driver as item objects: one item per channel of the routing
// graph, single-wire channels first, then multiwire channels, each group in name order. An item
// reports the channel's flags, name, wire mode and electrical characteristics, and sets its
// configuration and source flags. Nothing here talks to the instrument: the values come from the
// graph and from the switch state's table of channel definitions, and the two setters change
// only the graph (until the next reset of the switch brings the definition values back).
//
//   LibSwitchChannel* channel = sw.Channels->get_Item("3!CH1");
//   double volts = 0;
//   channel->Characteristics->get_DCVoltageMax(&volts);
//
// Items are built on first use and deleted when the switch closes. An item a caller kept across
// the close is not freed: it stays behind, detached, and every operation on it fails with
// kErrNotInitialized.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libzelk/dcf/definition.h"
#include "libzelk/session/entry.h"
#include "libzelk/session/property_delegate.h"
#include "libzelk/switch/switch_interfaces.h"

class LibSession;
class ImpSwitchState;
namespace path {
class Channel;
}

class ImpSwitchChannel : public LibSwitchChannel, public LibSwitchChannelCharacteristics {
 public:
  ImpSwitchChannel(LibSession& session, ImpSwitchState& state, path::Channel& channel)
      : session_(&session), state_(&state), channel_(&channel) {}

#include "libzelk/switch/imp_switch_channel.inc"

  std::int32_t get_IsScanConfigurationChannel(bool* value);
  std::int32_t get_IsCurrentOnly(bool* value);
  std::int32_t get_Name(std::string* value);

  // Forgets the graph channel, which is about to be deleted; every later call fails.
  void Detach() { channel_ = nullptr; }

  using Self = ImpSwitchChannel;
  const PropertyDelegate<Self, bool> IsScanConfigurationChannel{
      this, &Self::get_IsScanConfigurationChannel};
  const PropertyDelegate<Self, bool> IsCurrentOnly{this, &Self::get_IsCurrentOnly};
  const PropertyDelegate<Self, std::string> Name{this, &Self::get_Name};

 private:
  // One characteristic of the channel's definition entry (0.0 without one).
  std::int32_t Characteristic(const session::OperationName& operation,
                              double dcf::ChannelDefinition::*field, double* value);
  // Traces, checks the item (and the state when asked), checks the output and reads the value.
  template <typename T, typename Read>
  std::int32_t Get(const session::OperationName& operation, bool checkState, T* value, Read read);
  template <typename Write>
  std::int32_t Put(const session::OperationName& operation, bool value, Write write);

  LibSession* session_;
  ImpSwitchState* state_;
  path::Channel* channel_;
};

class ImpSwitchChannels : public LibSwitchChannels {
 public:
  ImpSwitchChannels(LibSession& session, ImpSwitchState& state)
      : session_(&session), state_(&state) {}

#include "libzelk/switch/imp_switch_channels.inc"
  // The item at a 1-based index; null, kErrInvalidRepCapRange raised, outside 1 to Count.
  ImpSwitchChannel* get_Item(std::int32_t repCapIndex);

  // Drops the items and the name map; the next use builds them from the graph as it then is.
  // Items still held by callers are detached, not freed.
  void Clear();

 private:
  void BuildItems();
  // The item at a 1-based index after the trace and the state check; null, `outOfRange` raised,
  // outside 1 to Count.
  ImpSwitchChannel* AtIndex(const session::OperationName& operation, std::int32_t repCapIndex,
                            std::int32_t outOfRange);
  // State check and build; the status of the check.
  std::int32_t Prepare();

  LibSession* session_;
  ImpSwitchState* state_;
  std::vector<std::unique_ptr<ImpSwitchChannel>> items_;
  std::map<std::string, ImpSwitchChannel*, std::less<>> by_name_;
  // Items of earlier builds, detached, so that a pointer kept by a caller stays harmless.
  std::vector<std::unique_ptr<ImpSwitchChannel>> retired_;
};
