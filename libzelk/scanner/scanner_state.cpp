#include "libzelk/scanner/scanner_state.h"

#include <array>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "libzelk/scanner/scan_routing.h"
#include "libzelk/scanner/scan_signals.h"
#include "libzelk/session/slot_number.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/status/status.h"
#include "libzelk/system/routing.h"
#include "libzelk/utils/kept_status.h"

namespace {

using scanner::RoleReader;
using scanner::ScanRole;

// The switch as the scan handlers see it.
class SwitchTarget final : public scanner::SwitchScanTarget {
 public:
  explicit SwitchTarget(ImpScannerState& state) : state_(state) {}

  bool HasChannel(const std::string& name) override { return Find(name) != nullptr; }

  bool FindCurrentOnly(const std::string& name, bool* current_only) override {
    ImpSwitchChannel* channel = Find(name);
    if (channel == nullptr) return false;
    ErrorManager& errors = state_.GetSession().GetErrorManager();
    const ErrorManager::Mark mark = errors.GetMark();
    try {
      if (channel->get_IsCurrentOnly(current_only) >= 0) return true;
    } catch (const ZELKException&) {
    }
    errors.Rewind(mark);  // a "no", as for a name that no channel has
    return false;
  }

  std::vector<std::pair<std::string, std::string>> CurrentOnlyWires() override {
    std::vector<std::pair<std::string, std::string>> wires;
    if (state_.GetSwitch().Channels == nullptr) return wires;
    ImpSwitchChannels& channels = state_.GetSwitchChannels();
    std::int32_t count = 0;
    try {
      if (channels.get_Count(&count) < 0) return wires;
    } catch (const ZELKException&) {
      return wires;
    }
    for (std::int32_t index = 1; index <= count; ++index) {
      try {
        ImpSwitchChannel* channel = channels.get_Item(index);
        bool current_only = false;
        if (channel == nullptr || channel->get_IsCurrentOnly(&current_only) < 0 || !current_only) {
          continue;
        }
        std::string name;
        if (channel->get_Name(&name) < 0) continue;
        std::vector<std::string> names;
        state_.GetSwitchInstrumentSpecific().GetSubchannels(name, &names);
        if (names.size() == 2) wires.emplace_back(names[0], names[1]);
      } catch (const ZELKException&) {
        // This channel is skipped; the others still get their short.
      }
    }
    return wires;
  }

  std::int32_t PutList(const std::string& text) override {
    return state_.GetSwitchScan().put_List(text);
  }

 private:
  // The channel of that name, or null when the lookup fails or raises. The lookup's failure is
  // that answer, no failure of the caller's: what it recorded is taken back, so that the error
  // the caller fails with ("Unknown channel name.") is the only one queued.
  ImpSwitchChannel* Find(const std::string& name) {
    if (state_.GetSwitch().Channels == nullptr) return nullptr;
    ErrorManager& errors = state_.GetSession().GetErrorManager();
    const ErrorManager::Mark mark = errors.GetMark();
    try {
      return static_cast<ImpSwitchChannel*>(state_.GetSwitchChannels().get_Item(name));
    } catch (const ZELKException&) {
      errors.Rewind(mark);
      return nullptr;
    }
  }

  ImpScannerState& state_;
};

// The DMM as the scan handlers see it.
class DmmTarget final : public scanner::DmmScanTarget {
 public:
  explicit DmmTarget(ImpScannerState& state) : state_(state) {}

  bool InUse() override { return state_.IsDmmInUse(); }

  std::int32_t ConfigurationExists(const std::string& name, bool* exists) override {
    try {
      *exists = state_.GetDmmConfiguration().Exists(name);
      return kSuccess;
    } catch (const ZELKException& e) {
      return e.GetCode();
    }
  }

  std::int32_t RouteOf(const std::string& configuration, bool read_again,
                       std::string* route) override {
    return state_.GetDmmRouteName(configuration, read_again, route);
  }

  std::int32_t ReadConfigurationIds() override {
    return state_.GetDmmScan().ReadConfigurationIds();
  }

  std::int32_t PutList(const std::string& text) override {
    return state_.GetDmmScan().PutListByIdsRead(text);
  }

  bool ListIdsCurrent() override { return state_.GetDmmScan().ListIdsCurrent(); }

 private:
  ImpScannerState& state_;
};

// Whether a sub-driver is up, asked through its Initialized property.
template <typename SubDriver>
bool Initialized(SubDriver& sub_driver) {
  bool initialized = false;
  return sub_driver.Initialized.Get(&initialized) >= 0 && initialized;
}

// The role reader of one scan.
template <typename Scan>
RoleReader ReaderOf(Scan& scan) {
  return
      [&scan](ScanRole role, std::int32_t* value) { return scanner::ReadRole(scan, role, value); };
}

}  // namespace

ImpScannerState::ImpScannerState(LibSession* session) : session_(session) {
  try {
    switch_ = std::make_unique<ImpSwitch>(session);
    switchScan_ = static_cast<ImpSwitchScan*>(switch_->Scan);
    dmm_ = std::make_unique<ImpDmm>(session);
    system_ = std::make_unique<ImpSystem>(session);
    switch_target_ = std::make_unique<SwitchTarget>(*this);
    dmm_target_ = std::make_unique<DmmTarget>(*this);
  } catch (...) {
    system_.reset();
    dmm_.reset();
    switch_.reset();
    throw ZELKException(kErrOutOfMemory, FormatErrorMessage(kErrOutOfMemory, {}));
  }
}

ImpScannerState::~ImpScannerState() {
  switch_.reset();
  dmm_.reset();
  system_.reset();
}

std::int32_t ImpScannerState::QueryScanning(bool* scanning) {
  // A module that answers "scanning" settles it, whatever another failed to answer; a failed query
  // is not an answer, so "not scanning" needs one from every module asked.
  // A switch slot's "scanning" (which the switch query gives also when another slot's query
  // failed), else the DMM's answer.
  // A switch warning is an answer (its flags are read) and is returned, since the switch query
  // hands nothing over; the DMM's query hands its own warning over.
  bool answer = false;
  std::int32_t status = kSuccess;
  if (IsSwitchInUse()) status = switchScan_->get_IsScanning(&answer);  // returned, never raised
  if (!answer && IsDmmInUse()) (void)GetDmmScan().get_IsScanning(&answer);  // a failure is raised
  if (!answer && status < 0) return status;
  *scanning = answer;
  return status > 0 ? status : kSuccess;
}

std::int32_t ImpScannerState::CheckNotScanning() {
  bool scanning = false;
  const std::int32_t status = QueryScanning(&scanning);
  if (status < 0) return status;
  return scanning ? kErrScanInProgress : status;
}

std::int32_t ImpScannerState::CheckReady() {
  const std::int32_t status = CheckInitialized();
  if (status < 0) return session_->GetErrorManager().Check(status);
  return CheckNotScanning();
}

std::int32_t ImpScannerState::InitializeSubDrivers(bool reset) {
  // A sub-driver's warning is kept while the later ones come up.
  std::int32_t status = kSuccess;
  if (HoldsModules(kSwitchModuleType)) {
    utils::Keep(&status, switch_->InitializeInstrument(false));
    if (status < 0) return status;
    switch_->GetState().SetInitialized(true);
  }
  if (HoldsModules(kDmmModuleType)) {
    utils::Keep(&status, dmm_->InitializeInstrument(false));
    if (status < 0) return status;
    dmm_->GetState().SetInitialized(true);
  }
  if (HoldsModules(kSystemModuleType)) {
    utils::Keep(&status, system_->InitializeOnSharedSession(false));
    if (status < 0) return status;
    system_->GetState()->SetInitialized(true);
  }
  if (reset) utils::Keep(&status, Reset());
  return status;
}

std::int32_t ImpScannerState::CloseSubDrivers() {
  const bool close_switch = HoldsModules(kSwitchModuleType);
  const bool close_dmm = HoldsModules(kDmmModuleType);
  std::int32_t status = kSuccess;
  // The DMM's scan stops before the switch modules': in lock step it would go on alone and fill
  // its memory with steps that nobody routes, for the next session to read. Its own close clears
  // its list again only on a session the switch close has not disconnected.
  const bool dmm_up = dmm_->GetState().CheckInitialized() == kSuccess;
  if (close_switch && close_dmm && dmm_up) (void)GetDmmScan().ClearScan();
  if (close_switch) status = switch_->CloseInstrument();
  if (close_dmm && status >= 0) status = dmm_->CloseInstrument();
  switch_->GetState().SetInitialized(false);
  dmm_->GetState().SetInitialized(false);
  system_->GetState()->SetInitialized(false);
  return status;
}

std::int32_t ImpScannerState::Reset() {
  ++reset_count_;
  // The setters and resets raise their failures; what they return on success does not matter.
  if (IsSwitchInUse()) {
    (void)switch_->Utility->Reset();
    (void)scanner::WriteResetRouting(*switchScan_);
  }
  if (IsDmmInUse()) {
    // The abort only stops a scan the DMM may be running before its reset, which stops it too, so
    // no failure of the abort fails the reset. An idle scan refuses the abort ("not scanning"); a
    // lost answer or another refusal leaves the DMM to the reset, which then succeeds or fails on
    // its own; a link that is gone or no longer answers fails that reset with its own code. The
    // reset empties the error queue before it asks the DMM, so the abort leaves nothing there.
    try {
      (void)GetDmmScan().Abort();
    } catch (const ZELKException&) {
    }
    (void)dmm_->Utility->Reset();
    (void)scanner::WriteResetRouting(GetDmmScan());
    (void)GetDmmMeasurement().put_Input(scanner::kLineBase);
  }
  if (IsSystemInUse()) (void)system_->Utility()->Reset();
  return kSuccess;
}

std::int32_t ImpScannerState::GetSignalLine(std::int32_t kind, std::string* line) {
  const scanner::ScanSignal* signal = scanner::FindScanSignal(kind);
  *line = signal != nullptr ? std::string(signal->line) : std::string();
  return session_->GetErrorManager().Check(signal != nullptr ? kSuccess : kErrUnknownError);
}

std::int32_t ImpScannerState::GetSignalTriggerId(std::int32_t kind, std::int32_t* id) {
  const scanner::ScanSignal* signal = scanner::FindScanSignal(kind);
  *id = signal != nullptr ? signal->trigger_id : 0;
  return session_->GetErrorManager().Check(signal != nullptr ? kSuccess : kErrUnknownError);
}

std::int32_t ImpScannerState::GetScanSignal(std::int32_t kind, std::int32_t* value) {
  if (scanner::FindScanSignal(kind) == nullptr) {
    *value = 0;
    return kErrUnknownError;
  }
  std::vector<RoleReader> scans;
  if (IsSwitchInUse()) scans.push_back(ReaderOf(*switchScan_));
  if (IsDmmInUse()) scans.push_back(ReaderOf(GetDmmScan()));
  return session_->GetErrorManager().Check(scanner::CommonScanSignal(kind, scans, value));
}

std::int32_t ImpScannerState::GetLineInvertedSources(std::string_view line, std::string* inverted) {
  const std::int32_t status =
      scanner::LineInvertedSources(*system_->Routing()->routeDestinations, line, inverted);
  return session_->GetErrorManager().Check(status);
}

std::int32_t ImpScannerState::GetEventLine(std::string_view event, bool* in_use) {
  return session_->GetErrorManager().Check(
      scanner::EventLineInUse(*system_->Events(), event, in_use));
}

std::int32_t ImpScannerState::GetDmmRouteName(const std::string& configuration, bool read_again,
                                              std::string* route) {
  ImpDmmConfiguration& configurations = GetDmmConfiguration();
  return scanner::DmmRouteName(
      [&](const std::string& name) {
        if (read_again) configurations.ReadDescription(name);
        return configurations.GetFunction(name);
      },
      [&](const std::string& name) { return configurations.GetTransducerType(name); },
      configuration, route);
}

void ImpScannerState::BuildModuleKinds() {
  const ConnectionManager& connections = session_->GetConnectionManager();
  const std::vector<std::int32_t> modules = connections.GetModuleSlotIndexes();
  const std::vector<SlotRecord>& records = connections.GetSlotRecords();
  module_kinds_.clear();
  module_indexes_.clear();
  if (modules.empty()) return;
  const SlotRecord& first = records[static_cast<std::size_t>(modules[0])];
  const std::int32_t resource_index = session::ResourceIndexOfSlot(first.slot_number);

  // The kind of each of the session's modules on that mainframe, by its slot there.
  std::map<std::int32_t, std::int32_t> kinds;
  for (const std::int32_t index : modules) {
    const SlotRecord& module = records[static_cast<std::size_t>(index)];
    if (module.address == first.address &&
        session::ResourceIndexOfSlot(module.slot_number) == resource_index) {
      const std::int32_t slot = session::SlotInMainframe(module.slot_number);
      kinds.emplace(slot, module.module_type);
      module_indexes_.emplace(slot, index);
    }
  }
  for (const auto& [slot, kind] : kinds) module_kinds_.push_back({slot, kind});
}

std::int32_t ImpScannerState::GetModuleSlotIndex(std::int32_t slot) const {
  const auto found = module_indexes_.find(slot);
  return found != module_indexes_.end() ? found->second : -1;
}

bool ImpScannerState::IsSwitchInUse() { return Initialized(*switch_); }
bool ImpScannerState::IsDmmInUse() { return Initialized(*dmm_); }
bool ImpScannerState::IsSystemInUse() { return Initialized(*system_); }

bool ImpScannerState::HoldsModules(std::int32_t module_type) const {
  return !session_->GetConnectionManager().GetSlotIndexesOfType(module_type).empty();
}

ImpSwitchChannels& ImpScannerState::GetSwitchChannels() const {
  return *static_cast<ImpSwitchChannels*>(switch_->Channels);
}

ImpSwitchInstrumentSpecific& ImpScannerState::GetSwitchInstrumentSpecific() const {
  return *static_cast<ImpSwitchInstrumentSpecific*>(switch_->InstrumentSpecific);
}

ImpDmmMeasurement& ImpScannerState::GetDmmMeasurement() const { return *dmm_->Measurement; }

ImpDmmConfiguration& ImpScannerState::GetDmmConfiguration() const { return *dmm_->Configuration; }
