#include "libzelk/scanner/scanner_switch.h"

#include <utility>

#include "libzelk/scanner/scanner_state.h"
#include "libzelk/session/entry.h"
#include "libzelk/status/status.h"

namespace {

// The switch sub-driver's channel of that name. Its lookup raises an unknown name (and its own
// state check); a null item that came back all the same is raised here as unknown.
LibSwitchChannel& SwitchChannel(LibSession* session, ImpScannerState* state,
                                const std::string& name) {
  LibSwitchChannel* channel = state->GetSwitchChannels().get_Item(name);
  if (channel == nullptr) (void)session->GetErrorManager().Check(kErrUnknownName);  // throws
  return *channel;
}

}  // namespace

// ---- Where the calls go ----

LibSwitchInstrumentSpecific& ImpScannerSwitch::Target() const {
  return state_->GetSwitchInstrumentSpecific();
}
LibSwitchChannel& ImpScannerSwitchChannel::Target() const {
  return SwitchChannel(session_, state_, name_);
}
LibSwitchChannelCharacteristics& ImpScannerSwitchChannelCharacteristics::Target() const {
  LibSwitchChannel& channel = SwitchChannel(session_, state_, name_);
  if (channel.Characteristics == nullptr) {
    (void)session_->GetErrorManager().Check(kErrUnknownName);  // throws
  }
  return *channel.Characteristics;
}

// ---- Construction ----

ImpScannerSwitchChannel::ImpScannerSwitchChannel(std::string name, LibSession* session,
                                                 ImpScannerState* state)
    : Facade(session, state),
      name_(std::move(name)),
      characteristics_(
          std::make_unique<ImpScannerSwitchChannelCharacteristics>(name_, session, state)) {
  Characteristics = characteristics_.get();
}
ImpScannerSwitchChannel::~ImpScannerSwitchChannel() = default;

ImpScannerSwitchChannelCharacteristics::ImpScannerSwitchChannelCharacteristics(
    std::string name, LibSession* session, ImpScannerState* state)
    : Facade(session, state), name_(std::move(name)) {}

// ---- The channel collection ----

void ImpScannerSwitchChannels::Fill() {
  if (!state_->IsSwitchInUse()) return;
  ImpSwitchChannels& switch_channels = state_->GetSwitchChannels();
  std::int32_t count = 0;
  (void)switch_channels.get_Count(&count);  // a failure is thrown
  // With one slot only, its channels are also known without the slot prefix.
  const bool short_names = session_->GetState().single_slot > 0;
  std::map<std::string, std::unique_ptr<ImpScannerSwitchChannel>> filled;
  for (std::int32_t index = 1; index <= count; ++index) {
    const std::string name = switch_channels.get_Name(index);
    filled[name] = std::make_unique<ImpScannerSwitchChannel>(name, session_, state_);
    const std::size_t bang = name.find('!');
    if (short_names && bang != std::string::npos) {
      filled[name.substr(bang + 1)] =
          std::make_unique<ImpScannerSwitchChannel>(name, session_, state_);
    }
  }
  // Only a complete walk is kept: a failure part-way leaves the registry empty for the next call.
  channels_ = std::move(filled);
}

LibScannerSwitchChannel* ImpScannerSwitchChannels::get_Item(const std::string& key) {
  if (channels_.empty()) Fill();
  const auto found = channels_.find(key);
  if (found == channels_.end()) {
    (void)session_->GetErrorManager().Check(kErrUnknownName);  // throws
    return nullptr;
  }
  return found->second.get();
}

std::int32_t ImpScannerSwitchChannels::get_Name(std::int32_t index, std::string* val) {
  ErrorManager& errors = session_->GetErrorManager();
  if (val == nullptr) {
    return errors.Check(errors.Report(kErrNullPointer, ZELK_OPERATION, "val"));
  }
  *val = state_->GetSwitchChannels().get_Name(index);
  return kSuccess;
}

std::int32_t ImpScannerSwitchChannels::get_Count(std::int32_t* val) {
  // An initialised scanner without switch modules in use has no channel: nothing is refused.
  if (state_->CheckInitialized() == kSuccess && !state_->IsSwitchInUse()) {
    ErrorManager& errors = session_->GetErrorManager();
    if (val == nullptr) {
      return errors.Check(errors.Report(kErrNullPointer, ZELK_OPERATION, "val"));
    }
    *val = 0;
    return errors.Check(kSuccess);
  }
  return state_->GetSwitchChannels().get_Count(val);
}
