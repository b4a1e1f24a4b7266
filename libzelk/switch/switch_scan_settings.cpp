#include "libzelk/switch/switch_scan_settings.h"

#include <array>
#include <vector>

#include "libzelk/net/net_protocol.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/switch_requests.h"
#include "libzelk/switch/switch_state.h"
#include "libzelk/utils/kept_status.h"

namespace req = switching::request;

void SwitchScanSettings::Reset() { *this = SwitchScanSettings(*session_); }

std::vector<std::int32_t> SwitchScanSettings::SwitchSlots() const {
  return session_->GetConnectionManager().GetSlotIndexesOfType(kSwitchModuleType);
}

NetClient* SwitchScanSettings::Client() const {
  return session_->GetConnectionManager().GetClient(0);
}

std::int32_t SwitchScanSettings::SetList(ImpSwitchState& state, std::string_view text) {
  list.clear();
  entries.clear();
  const std::int32_t status = state.ParseScanList(text, entries);
  if (status < 0) {
    entries.clear();
    return status;
  }
  if (entries.empty()) return kErrNoScanList;
  list.assign(text);
  return status;
}

std::int32_t SwitchScanSettings::IsScanning(bool* scanning) {
  *scanning = false;
  if (!mayBeScanning_) return 0;
  const std::vector<std::int32_t> slots = SwitchSlots();
  NetClient* client = Client();
  std::int32_t status = 0;
  std::size_t asked = 0;
  while (asked < slots.size()) {
    const std::int32_t rc = net::Send({client, slots[asked++]}, req::kIsScanning);
    if (rc != 0) {
      status = rc;
      break;
    }
  }
  bool clean = status == 0;
  for (std::size_t i = 0; i < asked; ++i) {
    std::uint8_t flag = 0;
    const std::int32_t rc = net::Receive({client, slots[i]}, req::kIsScanning, &flag);
    if (rc == static_cast<std::int32_t>(net_protocol::kNotSupported))
      continue;  // no scan engine: idle
    // The first failure stays; a warning is kept unless one comes, and its flag counts.
    if (status >= 0) utils::Keep(&status, rc);
    if (rc < 0) {
      clean = false;
      continue;
    }
    *scanning = *scanning || flag != 0;
  }
  // Only an answer from every slot that none scans lets later checks skip the question.
  mayBeScanning_ = *scanning || !clean;
  return status;
}

std::int32_t SwitchScanSettings::ClearScan() {
  return utils::Broadcast(Client(), SwitchSlots(), req::kClearScan);
}

std::int32_t SwitchScanSettings::AbortScan() {
  const std::int32_t status = utils::Broadcast(Client(), SwitchSlots(), req::kAbortScan);
  // The lists go too; whether that worked does not change what the abort reports: the abort's
  // answers tell whether the engines stopped, and every start clears the lists again before it
  // sends its own (a failed clear ends that start), so a list left behind never runs.
  (void)ClearScan();
  return status;
}

std::int32_t SwitchScanSettings::SendSoftwareTrigger() {
  if (!roles.HasSoftwareInput()) return kErrNotSoftwareTrigger;
  return utils::Broadcast(Client(), SwitchSlots(), req::kSoftwareTrigger);
}

std::int32_t SwitchScanSettings::SendRoute(std::int32_t role, std::int32_t value) {
  return utils::Broadcast(Client(), SwitchSlots(), req::kSetTriggerRoute, role, value,
                          utils::request::kRouteFlag);
}

std::int32_t SwitchScanSettings::SendDefaultRoutes() {
  return utils::SendResetRoutes(
      [this](std::int32_t role, std::int32_t value) { return SendRoute(role, value); });
}

std::int32_t SwitchScanSettings::SetRole(std::int32_t role, std::int32_t value) {
  return utils::SetTriggerRole(roles, role, value,
                               [this](std::int32_t r, std::int32_t v) { return SendRoute(r, v); });
}

std::int32_t SwitchScanSettings::CheckTriggerConsistency() {
  const std::vector<std::int32_t> slots = SwitchSlots();
  const bool no_output = roles[utils::kPrimaryInput] == utils::kRoleImmediate &&
                         roles[utils::kPrimaryOutput] == utils::kRoleNone &&
                         roles[utils::kSecondaryInput] == utils::kRoleImmediate &&
                         roles[utils::kSecondaryOutput] == utils::kRoleNone;
  if (slots.size() >= 2 && no_output) return kErrOutputTriggerNeeded;

  NetClient* client = Client();
  std::int32_t status = 0;
  for (std::int32_t slot : slots) {
    for (std::int32_t role = 1; role <= utils::kRoleCount; ++role) {
      utils::Keep(&status, net::Send({client, slot}, req::kGetTriggerRoute, role));
    }
  }
  for (std::int32_t slot : slots) {
    bool same = true;
    for (std::int32_t role = 1; role <= utils::kRoleCount; ++role) {
      // A reply without values (a simulated session's) reads as the cache expects.
      std::int32_t value = roles.ExpectedRoute(role);
      std::uint8_t flag = utils::request::kRouteFlag;
      const std::int32_t rc = net::Receive({client, slot}, req::kGetTriggerRoute, &value, &flag);
      utils::Keep(&status, rc);
      same = same && value == roles.ExpectedRoute(role) && flag == utils::request::kRouteFlag;
    }
    // A difference fails the check, also where a reply warned.
    if (status >= 0 && !same) status = kErrSlotsInconsistent;
  }
  return status;
}

std::int32_t SwitchScanSettings::StartScan(std::int32_t startMask) {
  const std::int32_t checked = CheckTriggerConsistency();
  if (checked < 0) return checked;
  const utils::ScanStart start = utils::MakeScanStart(Continuous, Repeat, Delay, roles, startMask);
  mayBeScanning_ = true;
  // A slot that did not start fails the start, whichever slot it is; a warning of the check is
  // kept unless the start gives one of its own or fails.
  return utils::KeptStatus(checked,
                           utils::Broadcast(Client(), SwitchSlots(), req::kStartScan, start.repeat,
                                            start.seconds, start.nanoseconds, start.mask));
}
