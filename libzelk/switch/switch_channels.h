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

class LibSession;
class ImpSwitchState;
namespace path {
class Channel;
}

class LibSwitchChannelCharacteristics {
 public:
  LibSwitchChannelCharacteristics() = default;
  virtual ~LibSwitchChannelCharacteristics() = default;
  // The delegates refer to this object.
  LibSwitchChannelCharacteristics(const LibSwitchChannelCharacteristics&) = delete;
  LibSwitchChannelCharacteristics& operator=(const LibSwitchChannelCharacteristics&) = delete;

  virtual std::int32_t get_ACCurrentCarryMax(double* value) = 0;
  virtual std::int32_t get_ACCurrentSwitchingMax(double* value) = 0;
  virtual std::int32_t get_ACPowerCarryMax(double* value) = 0;
  virtual std::int32_t get_ACPowerSwitchingMax(double* value) = 0;
  virtual std::int32_t get_ACVoltageMax(double* value) = 0;
  virtual std::int32_t get_Bandwidth(double* value) = 0;
  virtual std::int32_t get_Impedance(double* value) = 0;
  virtual std::int32_t get_DCCurrentCarryMax(double* value) = 0;
  virtual std::int32_t get_DCCurrentSwitchingMax(double* value) = 0;
  virtual std::int32_t get_DCPowerCarryMax(double* value) = 0;
  virtual std::int32_t get_DCPowerSwitchingMax(double* value) = 0;
  virtual std::int32_t get_DCVoltageMax(double* value) = 0;
  virtual std::int32_t get_SettlingTime(double* value) = 0;
  virtual std::int32_t get_WireMode(std::int32_t* value) = 0;

  using Self = LibSwitchChannelCharacteristics;
  using Real = PropertyDelegate<Self, double>;

  // Read-only, in the order of the getters.
  const Real ACCurrentCarryMax{this, &Self::get_ACCurrentCarryMax};
  const Real ACCurrentSwitchingMax{this, &Self::get_ACCurrentSwitchingMax};
  const Real ACPowerCarryMax{this, &Self::get_ACPowerCarryMax};
  const Real ACPowerSwitchingMax{this, &Self::get_ACPowerSwitchingMax};
  const Real ACVoltageMax{this, &Self::get_ACVoltageMax};
  const Real Bandwidth{this, &Self::get_Bandwidth};
  const Real Impedance{this, &Self::get_Impedance};
  const Real DCCurrentCarryMax{this, &Self::get_DCCurrentCarryMax};
  const Real DCCurrentSwitchingMax{this, &Self::get_DCCurrentSwitchingMax};
  const Real DCPowerCarryMax{this, &Self::get_DCPowerCarryMax};
  const Real DCPowerSwitchingMax{this, &Self::get_DCPowerSwitchingMax};
  const Real DCVoltageMax{this, &Self::get_DCVoltageMax};
  const Real SettlingTime{this, &Self::get_SettlingTime};
  const PropertyDelegate<Self, std::int32_t> WireMode{this, &Self::get_WireMode};
};

class LibSwitchChannel {
 public:
  LibSwitchChannel() = default;
  virtual ~LibSwitchChannel() = default;
  LibSwitchChannel(const LibSwitchChannel&) = delete;
  LibSwitchChannel& operator=(const LibSwitchChannel&) = delete;

  virtual std::int32_t put_IsConfigurationChannel(bool value) = 0;
  virtual std::int32_t get_IsConfigurationChannel(bool* value) = 0;
  virtual std::int32_t put_IsSourceChannel(bool value) = 0;
  virtual std::int32_t get_IsSourceChannel(bool* value) = 0;

  // The same item's characteristics; set by the collection right after construction.
  LibSwitchChannelCharacteristics* Characteristics = nullptr;

  using Flag = PropertyDelegate<LibSwitchChannel, bool>;
  const Flag IsConfigurationChannel{this, &LibSwitchChannel::get_IsConfigurationChannel,
                                    &LibSwitchChannel::put_IsConfigurationChannel};
  const Flag IsSourceChannel{this, &LibSwitchChannel::get_IsSourceChannel,
                             &LibSwitchChannel::put_IsSourceChannel};
};

class LibSwitchChannels {
 public:
  LibSwitchChannels() = default;
  virtual ~LibSwitchChannels() = default;
  LibSwitchChannels(const LibSwitchChannels&) = delete;
  LibSwitchChannels& operator=(const LibSwitchChannels&) = delete;

  // The item of a channel name (the default module prefix added as for every channel text);
  // null, kErrUnknownName raised, for an unknown name.
  virtual LibSwitchChannel* get_Item(const std::string& channelName) = 0;
  // The name of the item at a 1-based index; empty, kErrUnknownChannelName raised, outside.
  virtual std::string get_Name(std::int32_t repCapIndex) = 0;
  virtual std::int32_t get_Count(std::int32_t* count) = 0;

  const PropertyDelegate<LibSwitchChannels, std::int32_t> Count{this,
                                                                &LibSwitchChannels::get_Count};
  const LookupDelegate<LibSwitchChannels, const std::string&, LibSwitchChannel*> Item{
      this, &LibSwitchChannels::get_Item};
  const LookupDelegate<LibSwitchChannels, std::int32_t, std::string> Name{
      this, &LibSwitchChannels::get_Name};
};

class ImpSwitchChannel : public LibSwitchChannel, public LibSwitchChannelCharacteristics {
 public:
  ImpSwitchChannel(LibSession& session, ImpSwitchState& state, path::Channel& channel)
      : session_(&session), state_(&state), channel_(&channel) {}

  std::int32_t put_IsConfigurationChannel(bool value) override;
  std::int32_t get_IsConfigurationChannel(bool* value) override;
  std::int32_t put_IsSourceChannel(bool value) override;
  std::int32_t get_IsSourceChannel(bool* value) override;

  std::int32_t get_ACCurrentCarryMax(double* value) override;
  std::int32_t get_ACCurrentSwitchingMax(double* value) override;
  std::int32_t get_ACPowerCarryMax(double* value) override;
  std::int32_t get_ACPowerSwitchingMax(double* value) override;
  std::int32_t get_ACVoltageMax(double* value) override;
  std::int32_t get_Bandwidth(double* value) override;
  std::int32_t get_Impedance(double* value) override;
  std::int32_t get_DCCurrentCarryMax(double* value) override;
  std::int32_t get_DCCurrentSwitchingMax(double* value) override;
  std::int32_t get_DCPowerCarryMax(double* value) override;
  std::int32_t get_DCPowerSwitchingMax(double* value) override;
  std::int32_t get_DCVoltageMax(double* value) override;
  std::int32_t get_SettlingTime(double* value) override;
  std::int32_t get_WireMode(std::int32_t* value) override;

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

  LibSwitchChannel* get_Item(const std::string& channelName) override;
  std::string get_Name(std::int32_t repCapIndex) override;
  std::int32_t get_Count(std::int32_t* count) override;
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
  std::map<std::string, ImpSwitchChannel*, std::less<>> byName_;
  // Items of earlier builds, detached, so that a pointer kept by a caller stays harmless.
  std::vector<std::unique_ptr<ImpSwitchChannel>> retired_;
};
