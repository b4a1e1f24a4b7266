#include "libzelk/switch/switch_inherent.h"

#include <optional>
#include <vector>

#include "libzelk/net/net.h"
#include "libzelk/switch/switch_requests.h"
#include "libzelk/switch/switch_state.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/string_utils.h"

namespace req = switching::request;

namespace {

// The link time-out of the session's first connection for one self-test per switch slot.
constexpr std::int32_t kSelfTestSecondsPerSlot = 20;

// Raises the first connection's time-out for the life of the object, and restores it.
class TimeoutScope {
 public:
  TimeoutScope(NetClient* client, std::int32_t seconds) : client_(client) {
    if (client_ == nullptr) return;
    net_get_timeout(client_, &saved_);
    const NetTimeout raised{seconds, 0};
    (void)net_set_timeout(client_, &raised);  // a time-out that cannot be set leaves the old one
  }
  ~TimeoutScope() {
    if (client_ != nullptr) (void)net_set_timeout(client_, &saved_);  // it was valid before
  }
  TimeoutScope(const TimeoutScope&) = delete;
  TimeoutScope& operator=(const TimeoutScope&) = delete;

 private:
  NetClient* client_;
  NetTimeout saved_;
};

}  // namespace

// ---- Utility ----------------------------------------------------------------------------------

ImpSwitchInherentCapabilityUtility::ImpSwitchInherentCapabilityUtility(LibSession* session,
                                                                       ImpSwitchState* state)
    : ImpInherentCapabilityUtility(session, state), switch_state_(state) {}

// The model's reset, then the modules' trigger routes to the defaults the reset scan settings
// hold: the relay write's failure, else the routes' failure, else the last warning.
std::int32_t ImpSwitchInherentCapabilityUtility::Disable() {
  return Run(ZELK_OPERATION, Needs::kInitialized, session::NoOutputs(), [&] {
    const std::int32_t applied = switch_state_->ResetModel();
    if (applied < 0) return applied;
    return utils::KeptStatus(applied, switch_state_->scanSettings.SendDefaultRoutes());
  });
}

// The error queue is emptied before the state check.
std::int32_t ImpSwitchInherentCapabilityUtility::Reset() {
  return Run(ZELK_OPERATION, Needs::kAnyState, session::NoOutputs(),
             [&] { return ResetModules(); });
}

std::int32_t ImpSwitchInherentCapabilityUtility::ResetModules() {
  session_->GetErrorManager().Clear();
  std::int32_t status = state_->CheckInitialized();
  if (status != 0) return status;
  // Every module resets at the same time: all requests go out before any reply is read.
  const std::vector<std::int32_t> slots = switch_state_->SwitchSlots();
  for (const std::int32_t slot : slots) {
    utils::Keep(&status, net::Send(switch_state_->SlotLink(slot), req::kResetModule));
  }
  for (const std::int32_t slot : slots) {
    utils::Keep(&status, net::Receive(switch_state_->SlotLink(slot), req::kResetModule));
  }
  if (status < 0) return status;
  return utils::KeptStatus(status, switch_state_->ResetModel());
}

std::int32_t ImpSwitchInherentCapabilityUtility::ResetWithDefaults() {
  return Run(ZELK_OPERATION, Needs::kInitialized, session::NoOutputs(), [&] {
    // Through the interface, so with its own trace line; a failure throws there.
    const std::int32_t status = Reset();
    if (status >= 0) {
      session_->GetState().ApplyDefaults();
      switch_state_->verifyRelayState = false;
    }
    return status;
  });
}

// The message output is checked too: the test's outcome must have somewhere to go.
std::int32_t ImpSwitchInherentCapabilityUtility::SelfTest(std::int32_t* TestResult,
                                                          std::string* TestMessage) {
  return Run(ZELK_OPERATION, Needs::kAnyState,
             session::Outputs("TestResult", TestResult, "TestMessage", TestMessage),
             [&] { return RunSelfTest(TestResult, TestMessage); });
}

std::int32_t ImpSwitchInherentCapabilityUtility::RunSelfTest(std::int32_t* TestResult,
                                                             std::string* TestMessage) {
  std::string message;
  std::string logLine;
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = switch_state_->CheckScanning(false);
  if (status >= 0) {
    *TestResult = 0;
    const std::vector<std::int32_t> slots = switch_state_->SwitchSlots();
    ConnectionManager& connections = session_->GetConnectionManager();
    const TimeoutScope timeout(connections.GetClient(0),
                               kSelfTestSecondsPerSlot * static_cast<std::int32_t>(slots.size()));
    // Every module tests at the same time: both requests to all slots first.
    for (const std::int32_t slot : slots) {
      const net::Link link = switch_state_->SlotLink(slot);
      std::int32_t rc = net::Send(link, req::kSelfTest);
      const std::int32_t rcLog = net::Send(link, req::kSelfTestLog);
      if (rc == 0) rc = rcLog;
      utils::Keep(&status, rc);
    }
    bool anyFailed = false;
    for (const std::int32_t slot : slots) {
      const net::Link link = switch_state_->SlotLink(slot);
      std::int32_t code = 0;
      std::optional<std::string> text;
      std::optional<std::string> log;
      std::int32_t rc = net::Receive(link, req::kSelfTest, &code, &text);
      const std::int32_t rcLog = net::Receive(link, req::kSelfTestLog, &log);
      if (rc >= 0) utils::Keep(&rc, rcLog);
      utils::Keep(&status, rc);
      const std::string number = utils::intToString(connections.GetSlotRecord(slot).slot_number);
      // A warned reply's outcome counts like any other's.
      if (rc >= 0 && code != 0) {
        // A code without a message still fails the slot.
        if (!anyFailed) *TestResult = code;
        if (anyFailed) message += ", ";
        anyFailed = true;
        message += "Slot " + number + ": " +
                   text.value_or(kSelfTestFailedWithoutMessage + utils::intToString(code));
      }
      logLine += "Slot " + number + ": " + log.value_or("Passed");
    }
    if (!anyFailed) message = "Self Test Passed";
  }
  // A closed self-test log writes nothing, and is no failure of the test.
  (void)session_->GetSelfTestLog().WriteLine(logLine);
  *TestMessage = message;
  return status;
}

// ---- Identity ---------------------------------------------------------------------------------

ImpSwitchInherentCapabilityIdentity::ImpSwitchInherentCapabilityIdentity(LibSession* session,
                                                                         ImpSwitchState* state)
    : ImpInherentCapabilityIdentity(session, state), switch_state_(state) {}

std::string ImpSwitchInherentCapabilityIdentity::DescriptionValue() {
  return "Software driver for WYQ Switching instruments";
}
std::string ImpSwitchInherentCapabilityIdentity::GroupCapabilitiesValue() {
  return "IviSwtchBase,IviSwtchScanner,IviSwtchSoftwareTrigger";
}
std::string ImpSwitchInherentCapabilityIdentity::IdentifierValue() { return "ZELKSwitch"; }
std::string ImpSwitchInherentCapabilityIdentity::InstrumentManufacturerValue() {
  return switch_state_->GetManufacturers();
}
std::string ImpSwitchInherentCapabilityIdentity::InstrumentModelValue(std::int32_t* status) {
  *status = kSuccess;
  return switch_state_->GetModels();
}
std::int32_t ImpSwitchInherentCapabilityIdentity::SpecificationMajorVersionValue() { return 3; }
std::int32_t ImpSwitchInherentCapabilityIdentity::SpecificationMinorVersionValue() { return 0; }
std::string ImpSwitchInherentCapabilityIdentity::SupportedInstrumentModelsValue() {
  return "KQ9386,kq5417-7713,kq5417-7714,kq5417-8152,kq5417-8152s,kq5417-8176,kq5417-8190,"
         "kq5417-8258,kq5417-8611,kq5417-8632,kq5417-8674,kq5417-8679,kq5417-8681,kq5417-9027,"
         "kq5417-9028,kq5417-9352,kq5417-9373,kq5417-9039,kq5417-7759a,kq5417-9357";
}

// ---- Driver operation -------------------------------------------------------------------------

ImpSwitchInherentDriverOperation::ImpSwitchInherentDriverOperation(LibSession* session,
                                                                   ImpSwitchState* state)
    : ImpInherentCapabilityDriverOperation(session, state), switch_state_(state) {}

std::int32_t ImpSwitchInherentDriverOperation::put_Simulate(bool val) {
  return Put(ZELK_OPERATION, Needs::kInitialized, val, [&] {
    std::int32_t status = switch_state_->CheckScanning(false);
    if (status >= 0) utils::Keep(&status, session_->SetSimulate(val));
    // The instrument takes over what the model built meanwhile: relays, then the hard ports.
    if (status >= 0) utils::Keep(&status, switch_state_->ApplyRelayImages());
    if (status >= 0) utils::Keep(&status, switching::RewriteHardPorts(switch_state_->parallelIOs));
    return status;
  });
}
