/*
 * Presents the channels of the routing graph as a collection of items, found by name or by 1-based
 * index. A lookup goes through Prepare, which checks the state and builds the items when there are
 * none; an item then reads its graph channel through Get or changes it through Put. Items and
 * collection share the switch state, which holds the route table and the definition table. An item
 * keeps a plain pointer to its channel, so Clear has to run before the graph's channels are
 * deleted.
 */
#include "libzelk/switch/switch_channels.h"

#include "libzelk/path/channel.h"
#include "libzelk/session/entry.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/switch_state.h"

// ---- Items ------------------------------------------------------------------------------------

template <typename T, typename Read>
std::int32_t ImpSwitchChannel::Get(const session::OperationName& operation, bool checkState,
                                   T* value, Read read) {
  // The detached test comes first, so an item kept from before a close fails even after the switch
  // has been initialized again. Getters that pass checkState as false rely on this test alone.
  const auto checks = [&] {
    if (channel_ == nullptr) return kErrNotInitialized;  // detached by a close
    return checkState ? state_->CheckInitialized() : kSuccess;
  };
  // The reader runs last, after the checks and the output test, so it can dereference both
  // channel_ and value.
  return session::Entry(*session_, operation)
      .Run({}, checks, session::Outputs("value", value), [&] {
        *value = read(*channel_);
        return kSuccess;
      });
}

template <typename Write>
std::int32_t ImpSwitchChannel::Put(const session::OperationName& operation, bool value,
                                   Write write) {
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, operation, {log.FormatBoolArg("value", value)});
  // Same order as in Get. The write needs a status of exactly 0, so a warning from the state check
  // also leaves the channel unchanged.
  std::int32_t status = channel_ == nullptr ? kErrNotInitialized : state_->CheckInitialized();
  if (status == 0) write(*channel_);
  return session_->GetErrorManager().Check(status);
}

// The graph stores the opposite flag: a configuration channel is one that may not be the endpoint
// of a path. Passing true therefore calls SetEndpointAllowed(false), and the getter inverts the
// flag back.
std::int32_t ImpSwitchChannel::put_IsConfigurationChannel(bool value) {
  return Put(ZELK_OPERATION, value,
             [&](path::Channel& channel) { channel.SetEndpointAllowed(!value); });
}

std::int32_t ImpSwitchChannel::get_IsConfigurationChannel(bool* value) {
  return Get(ZELK_OPERATION, true, value,
             [](const path::Channel& channel) { return !channel.IsEndpointAllowed(); });
}

std::int32_t ImpSwitchChannel::put_IsSourceChannel(bool value) {
  return Put(ZELK_OPERATION, value, [&](path::Channel& channel) { channel.SetSource(value); });
}

std::int32_t ImpSwitchChannel::get_IsSourceChannel(bool* value) {
  return Get(ZELK_OPERATION, true, value,
             [](const path::Channel& channel) { return channel.IsSource(); });
}

// The characteristic getters share this body and differ only in the member pointer they pass. The
// channel holds an index into the state's definition table, not the values themselves.
std::int32_t ImpSwitchChannel::Characteristic(const session::OperationName& operation,
                                              double dcf::ChannelDefinition::*field,
                                              double* value) {
  return Get(operation, false, value, [&](const path::Channel& channel) {
    const std::int32_t index = channel.GetCharacteristicsIndex();
    const auto& table = state_->channelDefinitions;
    // An index outside the table is no error: the value is 0.0 and the call succeeds. With 4
    // definitions, index 3 reads the last one, while -1 and 4 both give 0.0.
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return 0.0;
    return table[static_cast<std::size_t>(index)].*field;
  });
}

// The characteristic getters: each the definition field it reports.
std::int32_t ImpSwitchChannel::get_ACCurrentCarryMax(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::acCurrentCarryMax, value);
}

std::int32_t ImpSwitchChannel::get_ACCurrentSwitchingMax(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::acCurrentSwitchingMax, value);
}

std::int32_t ImpSwitchChannel::get_ACPowerCarryMax(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::acPowerCarryMax, value);
}

std::int32_t ImpSwitchChannel::get_ACPowerSwitchingMax(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::acPowerSwitchingMax, value);
}

std::int32_t ImpSwitchChannel::get_ACVoltageMax(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::acVoltageMax, value);
}

std::int32_t ImpSwitchChannel::get_Bandwidth(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::bandwidth, value);
}

std::int32_t ImpSwitchChannel::get_Impedance(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::impedance, value);
}

std::int32_t ImpSwitchChannel::get_DCCurrentCarryMax(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::dcCurrentCarryMax, value);
}

std::int32_t ImpSwitchChannel::get_DCCurrentSwitchingMax(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::dcCurrentSwitchingMax, value);
}

std::int32_t ImpSwitchChannel::get_DCPowerCarryMax(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::dcPowerCarryMax, value);
}

std::int32_t ImpSwitchChannel::get_DCPowerSwitchingMax(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::dcPowerSwitchingMax, value);
}

std::int32_t ImpSwitchChannel::get_DCVoltageMax(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::dcVoltageMax, value);
}

std::int32_t ImpSwitchChannel::get_SettlingTime(double* value) {
  return Characteristic(ZELK_OPERATION, &dcf::ChannelDefinition::settlingTime, value);
}
std::int32_t ImpSwitchChannel::get_WireMode(std::int32_t* value) {
  return Get(ZELK_OPERATION, false, value,
             [](const path::Channel& channel) { return channel.GetWireCount(); });
}

// Inverts the scan endpoint permission, which is read separately from the endpoint permission
// behind get_IsConfigurationChannel.
std::int32_t ImpSwitchChannel::get_IsScanConfigurationChannel(bool* value) {
  return Get(ZELK_OPERATION, false, value,
             [](const path::Channel& channel) { return !channel.IsScanEndpointAllowed(); });
}

std::int32_t ImpSwitchChannel::get_IsCurrentOnly(bool* value) {
  return Get(ZELK_OPERATION, false, value,
             [](const path::Channel& channel) { return channel.IsCurrentOnly(); });
}

std::int32_t ImpSwitchChannel::get_Name(std::string* value) {
  return Get(ZELK_OPERATION, false, value,
             [](const path::Channel& channel) { return channel.GetName(); });
}

// ---- Collection -------------------------------------------------------------------------------

void ImpSwitchChannels::BuildItems() {
  // The map and the Characteristics pointer hold plain pointers to the item. They stay valid when
  // items_ grows, because the vector moves the unique_ptr and not the item. Should a name occur in
  // both groups, the multiwire item, added later, wins the lookup by name, and both remain
  // reachable by index.
  auto add = [this](path::Channel& channel) {
    auto item = std::make_unique<ImpSwitchChannel>(*session_, *state_, channel);
    // The item implements the characteristics interface itself, so it hands out its own address.
    item->Characteristics = item.get();
    by_name_[channel.GetName()] = item.get();
    items_.push_back(std::move(item));
  };
  // Single-wire channels, then multiwire ones, each in the route table's name order.
  for (auto& [name, channel] : state_->routeTable.Channels()) add(*channel);
  for (auto& [name, channel] : state_->routeTable.MultiwireChannels()) add(*channel);
}

std::int32_t ImpSwitchChannels::Prepare() {
  const std::int32_t status = state_->CheckInitialized();
  // An empty vector is the mark for "not built yet", which is why Clear is enough to force a
  // rebuild. For a graph without channels the build simply runs again and adds nothing.
  if (status == 0 && items_.empty()) BuildItems();
  return status;
}

void ImpSwitchChannels::Clear() {
  for (auto& item : items_) {
    // Detach before the move: the item outlives its channel in retired_, and callers may still
    // hold a pointer to it.
    item->Detach();
    retired_.push_back(std::move(item));
  }
  items_.clear();
  // The map's pointers would otherwise lead name lookups to the detached items.
  by_name_.clear();
}

LibSwitchChannel* ImpSwitchChannels::get_Item(const std::string& key) {
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, ZELK_OPERATION, {log.FormatStringArg("channelName", key)});
  std::int32_t status = Prepare();
  ImpSwitchChannel* item = nullptr;
  if (status == 0) {
    // The map is keyed by the graph's own names, so the caller's spelling is normalized before the
    // search.
    const auto found = by_name_.find(state_->NormalizeChannelName(key));
    if (found == by_name_.end())
      status = kErrUnknownName;
    else
      item = found->second;
  }
  (void)session_->GetErrorManager().Check(status);  // throws a failure: the null item goes nowhere
  return item;
}

// Serves both get_Item by index and get_Name, which differ in the error for a bad index. The
// operation is passed in so that the trace line carries the caller's and not this helper's.
ImpSwitchChannel* ImpSwitchChannels::AtIndex(const session::OperationName& operation,
                                             std::int32_t repCapIndex, std::int32_t outOfRange) {
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, operation, {log.FormatIntArg("repCapIndex", repCapIndex)});
  std::int32_t status = Prepare();
  // With 3 items, 1 to 3 are valid and 3 reads items_[2]; 0 and 4 fail. Prepare must have run
  // before this test, or the size would still be 0.
  if (status == 0 && (repCapIndex < 1 || static_cast<std::size_t>(repCapIndex) > items_.size())) {
    status = outOfRange;
  }
  (void)session_->GetErrorManager().Check(status);  // throws a failure
  return status == 0 ? items_[static_cast<std::size_t>(repCapIndex) - 1].get() : nullptr;
}

ImpSwitchChannel* ImpSwitchChannels::get_Item(std::int32_t repCapIndex) {
  return AtIndex(ZELK_OPERATION, repCapIndex, kErrInvalidRepCapRange);
}

std::string ImpSwitchChannels::get_Name(std::int32_t key) {
  std::string name;
  // The item's own getter, with its own trace line after the collection's.
  if (ImpSwitchChannel* item = AtIndex(ZELK_OPERATION, key, kErrUnknownChannelName)) {
    (void)item->get_Name(&name);
  }
  return name;
}

std::int32_t ImpSwitchChannels::get_Count(std::int32_t* val) {
  // Prepare serves as the check here, so asking for the count also builds the items, and the size
  // is read only afterwards.
  return session::Entry(*session_, ZELK_OPERATION)
      .Run(
          {}, [&] { return Prepare(); }, session::Outputs("val", val),
          [&] {
            *val = static_cast<std::int32_t>(items_.size());
            return kSuccess;
          });
}
