/*
 * Turns trigger roles, start settings and waits into the values and requests a scan engine takes,
 * and reads back its status. SetTriggerRole works out which lines a role and its partner need,
 * sends them through the caller's RouteSender and caches the value asked for, not the line routed;
 * ExpectedRoute derives that line from the cache again. MakeScanStart takes its input mask from
 * the same cache, so roles must be set before it is called. Warnings do not stop the work; they
 * are kept and returned at the end.
 */
#include "libzelk/utils/scan_control.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "libzelk/status/status.h"

namespace utils {

namespace req = utils::request;

std::int32_t TriggerRoles::Get(std::int32_t role, std::int32_t* value) const {
  if (role < 1 || role > kRoleCount) return kErrInternalNullPointer;
  const std::int32_t cached = (*this)[role];
  if (cached < 0) return kErrInternalNullPointer;
  *value = cached;
  return kSuccess;
}

std::int32_t TriggerRoles::InputMask() const {
  std::int32_t mask = 0;
  for (std::int32_t role : {kInitTrigger, kPrimaryInput, kSecondaryInput}) {
    // Bit numbers are role numbers: InitTrigger and SecondaryInput waiting give 2 + 32 = 34, and
    // all inputs immediate give 0.
    if ((*this)[role] != kRoleImmediate) mask |= 1 << role;
  }
  return mask;
}

bool TriggerRoles::HasSoftwareInput() const {
  return (*this)[kInitTrigger] == kRoleSoftware || (*this)[kPrimaryInput] == kRoleSoftware ||
         (*this)[kSecondaryInput] == kRoleSoftware;
}

std::int32_t TriggerRoles::ExpectedRoute(std::int32_t role) const {
  const std::int32_t value = (*this)[role];
  if (IsInputRole(role) && value == kRoleImmediate && (*this)[role + 1] != kRoleNone) {
    return (*this)[role + 1];
  }
  return value;
}

std::int32_t SetTriggerRole(TriggerRoles& roles, std::int32_t role, std::int32_t value,
                            const RouteSender& send_route) {
  if (role < 1 || role > kRoleCount) return kErrInternalNullPointer;
  if (value != kRoleNone && value != kRoleImmediate) {
    for (std::int32_t other = 1; other <= kRoleCount; ++other) {
      if (other != role && roles[other] == value) return kErrTriggerInUse;
    }
  }
  const std::int32_t partner = PartnerRole(role);
  const std::int32_t partner_value = roles[partner];
  if (partner_value < 0) return kErrInternalNullPointer;

  std::int32_t status = 0;
  if (IsInputRole(role)) {
    // An immediate input follows the line of its own output when that output is wired.
    const bool follows_output = value == kRoleImmediate && partner_value != kRoleNone;
    // With PrimaryOutput at 1003, setting PrimaryInput to 1 routes it to 1003, while the cache
    // below still takes 1.
    status = send_route(role, follows_output ? partner_value : value);
  } else {
    status = send_route(role, value);
    // A warned route is routed all the same: the partner follows it.
    if (status >= 0 && partner_value == kRoleImmediate) {
      // Setting PrimaryOutput to 1004 while PrimaryInput is immediate sends 1004 for both; setting
      // it to 0 sends 1 for the input, which then has no line to follow.
      Keep(&status, send_route(partner, value == kRoleNone ? kRoleImmediate : value));
    }
  }
  if (status < 0) return status;
  roles[role] = value;
  return status;
}

std::int32_t SendResetRoutes(const RouteSender& send_route) {
  std::int32_t status = 0;
  for (std::int32_t role = 1; role <= kRoleCount; ++role) {
    // With every output at 0 no immediate input has a line to follow, so the values can go out as
    // they are.
    Keep(&status, send_route(role, TriggerRoles::kResetValues[role - 1]));
  }
  return status;
}

bool IsValidScanDelay(double delay_ms) {
  return std::isfinite(delay_ms) && delay_ms >= 0.0 && delay_ms <= kMaxScanDelayMs;
}

ScanStart MakeScanStart(bool continuous, std::int32_t repeat, double delay_ms,
                        const TriggerRoles& roles, std::int32_t start_mask) {
  ScanStart start;
  start.repeat = StartRepeat(continuous, repeat);
  if (IsValidScanDelay(delay_ms)) {
    const double seconds = std::trunc(delay_ms / 1000.0);
    start.seconds = static_cast<std::int32_t>(seconds);
    // 1500.25 ms becomes 1 s and 500250000 ns. The clamp catches rounding: the division can round
    // up to the next whole second and leave a small negative rest.
    start.nanoseconds = static_cast<std::int32_t>(
        std::clamp(std::trunc((delay_ms - seconds * 1000.0) * 1000000.0), 0.0, 999999999.0));
  }
  start.mask = start_mask & roles.InputMask();
  return start;
}

std::int32_t WaitUntilIdle(NetClient* client, std::span<const std::int32_t> nodes,
                           std::int32_t* remaining_ms, std::int32_t budget_spent) {
  std::int64_t budget =
      *remaining_ms < 0 ? std::numeric_limits<std::int32_t>::max() : *remaining_ms;
  std::int32_t warning = kSuccess;
  for (std::int32_t node : nodes) {
    for (;;) {
      // The nodes share one budget. Once it is 0 the slice is 0 too, so a node not yet asked still
      // gets one request with no waiting time.
      const auto slice = static_cast<std::int32_t>(std::min<std::int64_t>(budget, kMaxWaitSliceMs));
      std::int32_t left_seconds = 0;
      std::int32_t left_nanoseconds = 0;
      const std::int32_t rc = net::Ask({client, node}, req::kWaitScan, slice / 1000,
                                       (slice % 1000) * 1000000, &left_seconds, &left_nanoseconds);
      // What the instrument reports left over can be no more than the slice and no less than 0.
      const std::int64_t left = std::clamp<std::int64_t>(
          std::int64_t{left_seconds} * 1000 + left_nanoseconds / 1000000, 0, slice);
      // A slice of 20000 ms that ends with 3000 ms left over costs 17000 ms of the budget.
      budget = budget - slice + left;
      // A warned reply says the engine is idle all the same: the next node is asked.
      if (rc >= 0) {
        Keep(&warning, rc);
        break;
      }
      if (rc != kInstrumentTimeout) return rc;
      if (budget <= 0) {
        *remaining_ms = 0;
        return budget_spent;
      }
    }
  }
  *remaining_ms = static_cast<std::int32_t>(budget);
  return warning;
}

std::int32_t ReceiveScanStatus(net::Link link, ScanStatus* status) {
  std::uint8_t scanning = 0;
  // The three reserved words that end the reply are not asked for: a reply may stop before them,
  // not before the scan error.
  const std::int32_t rc =
      net::Receive(link, req::kScanStatus, &scanning, &status->state, &status->step,
                   &status->armCount, &status->scanError, nullptr, nullptr, nullptr);
  // Set whatever rc is: the byte starts at 0, so a reply that never filled it reads as not
  // scanning.
  status->scanning = scanning != 0;
  return rc;
}

}  // namespace utils
