#include "libzelk/switch/imp_switch.h"

#include <vector>

#include "libzelk/switch/module_loader.h"
#include "libzelk/utils/kept_status.h"

ImpSwitch::ImpSwitch(LibSession* session)
    : ImpInherent(session),
      state_(GetSession()),
      driver_operation_(std::make_unique<ImpSwitchInherentDriverOperation>(&GetSession(), &state_)),
      identity_(std::make_unique<ImpSwitchInherentCapabilityIdentity>(&GetSession(), &state_)),
      utility_(std::make_unique<ImpSwitchInherentCapabilityUtility>(&GetSession(), &state_)),
      channels_(std::make_unique<ImpSwitchChannels>(GetSession(), state_)),
      instrument_specific_(std::make_unique<ImpSwitchInstrumentSpecific>(GetSession(), state_)),
      path_(std::make_unique<ImpSwitchPath>(GetSession(), state_)),
      scan_(std::make_unique<ImpSwitchScan>(GetSession(), state_)) {
  SetState(&state_);
  Utility = utility_.get();
  DriverOperation = driver_operation_.get();
  Identity = identity_.get();
  Channels = channels_.get();
  Path = path_.get();
  Scan = scan_.get();
  InstrumentSpecific = instrument_specific_.get();
  state_.SetInitialized(false);
}

ImpSwitch::~ImpSwitch() {
  (void)CloseSwitch();  // a destructor has nobody to report to
}

std::int32_t ImpSwitch::InitializeInstrument(bool reset) {
  state_.SetInitialized(true);  // operations that check the state work while loading
  LibSession& session = GetSession();
  ConnectionManager& connections = session.GetConnectionManager();
  const std::vector<std::int32_t> slots = connections.GetSlotIndexesOfType(kSwitchModuleType);
  std::int32_t status = connections.OpenSlots(slots);
  // The last slot first: the identity texts list the later slots first, and the rows and
  // columns end with the first slot's.
  // A module's warning loads the rest and is the result unless a failure follows.
  for (auto slot = slots.rbegin(); status >= 0 && slot != slots.rend(); ++slot) {
    utils::Keep(&status, switching::LoadSwitchModule(session, state_, *slot));
  }
  if (status >= 0 && reset) utils::Keep(&status, utility_->Reset());
  if (status >= 0 && !reset) {
    utils::Keep(&status, state_.ReadBackRelayStates());
    // The modules' trigger routes to the defaults that the scan settings start from.
    const std::int32_t routes = state_.scanSettings.SendDefaultRoutes();
    if (status >= 0 && routes != 0) status = routes;
  }
  if (status < 0) {
    state_.SetInitialized(false);
    return status;
  }
  state_.verifyRelayState = false;
  return status;
}

std::int32_t ImpSwitch::CloseInstrument() { return CloseSwitch(); }

std::int32_t ImpSwitch::CloseSwitch() {
  (void)state_.Close();  // the scan-list clear may fail on a link already gone: nothing to do
  std::int32_t status = kSuccess;
  LibSession& session = GetSession();
  session.GetState().Clear();
  if (session.GetConnectionManager().Disconnect() < 0) status = kErrCloseFailed;
  channels_->Clear();
  instrument_specific_->ClearCollections();
  return status;
}
