// What the scan engines of the switch modules and of the DMM share: the six trigger roles with the
// rule that programs them, the payload of the start request, the rows of the engine's requests
// (utils/module_requests.h) and the wait for the end of a scan.
//
// A scan engine steps through its uploaded list paced by its inputs and signals on its outputs.
// Three inputs and three outputs, each paired with the other, are the trigger roles:
//
//   role  name               kind    partner   value after a reset
//   1     InitTrigger        input   2         1 (immediate)
//   2     CompleteTrigger    output  1         0 (none)
//   3     PrimaryInput       input   4         1
//   4     PrimaryOutput      output  3         0
//   5     SecondaryInput     input   6         1
//   6     SecondaryOutput    output  5         0
//
// A role's value names what it is wired to and passes to the instrument unchanged: 0 no output,
// 1 immediate (an input that does not wait), 3 the software trigger, 1000 + n backplane trigger
// line n. 0 and 1 may be held by several roles at once; any other value by one role only.
//
// The owner of the roles (the switch scan settings, the DMM scan) says where a route goes by the
// sender it passes to SetTriggerRole: every switch slot, or the DMM's node.
//
//   utils::TriggerRoles roles;                        // 1, 0, 1, 0, 1, 0
//   status = utils::SetTriggerRole(roles, utils::kPrimaryOutput, 1003, send_route);
//   const utils::ScanStart start = utils::MakeScanStart(continuous, repeat, delay_ms, roles, 34);
//   status = utils::WaitUntilIdle(client, dmm_nodes, &remaining_ms, kDmmMaxTimeExceeded);
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "libzelk/net/request.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/module_requests.h"

namespace utils {

// The trigger roles, numbered as the instrument numbers them.
enum TriggerRole : std::int32_t {
  kInitTrigger = 1,
  kCompleteTrigger = 2,
  kPrimaryInput = 3,
  kPrimaryOutput = 4,
  kSecondaryInput = 5,
  kSecondaryOutput = 6,
};
inline constexpr std::int32_t kRoleCount = 6;

// Role values the driver gives a meaning.
inline constexpr std::int32_t kRoleNone = 0;
inline constexpr std::int32_t kRoleImmediate = 1;
inline constexpr std::int32_t kRoleSoftware = 3;
// Backplane trigger line n is the value kRoleBackplaneLine + n.
inline constexpr std::int32_t kRoleBackplaneLine = 1000;

constexpr bool IsInputRole(std::int32_t role) { return role == 1 || role == 3 || role == 5; }
// The other role of the pair: an input's output, an output's input.
constexpr std::int32_t PartnerRole(std::int32_t role) {
  return IsInputRole(role) ? role + 1 : role - 1;
}

// The cached values of the six roles.
struct TriggerRoles {
  static constexpr std::array<std::int32_t, kRoleCount> kResetValues{1, 0, 1, 0, 1, 0};

  std::array<std::int32_t, kRoleCount> values = kResetValues;

  // The cached value of a role; kErrInternalNullPointer for a role outside 1 to 6 or a negative
  // cached value (*value is then left alone).
  [[nodiscard]] std::int32_t Get(std::int32_t role, std::int32_t* value) const;
  // The cached value of a role 1 to 6 (no check).
  std::int32_t& operator[](std::int32_t role) { return values[static_cast<std::size_t>(role - 1)]; }
  std::int32_t operator[](std::int32_t role) const {
    return values[static_cast<std::size_t>(role - 1)];
  }

  // The inputs that wait for a trigger, as the start request's mask: bit 1 (2) when InitTrigger
  // is not immediate, bit 3 (8) for PrimaryInput, bit 5 (32) for SecondaryInput.
  std::int32_t InputMask() const;
  // Whether an input role waits for the software trigger.
  bool HasSoftwareInput() const;
  // The value the instrument must report for `role` when the cache holds these values: an
  // immediate input whose partner output is wired reads as that output's value (the rule of
  // SetTriggerRole below); any other role reads as its cached value.
  std::int32_t ExpectedRoute(std::int32_t role) const;
};

// Sends one trigger route (role, value, flag 0) to wherever the owner's engines are and reads the
// replies; 0 or the failure.
using RouteSender = std::function<std::int32_t(std::int32_t role, std::int32_t value)>;

// Programs `role` with `value` and caches it:
//  1. a value other than 0 and 1 that another role holds: kErrTriggerInUse, nothing sent;
//  2. an input whose partner output is wired (not 0) and that becomes immediate (1) is routed to
//     the output's value, so it follows its own output; any other input gets its value;
//  3. an output gets its value; when its partner input is immediate, the input is routed to the
//     output's value too (to 1 when the output becomes 0), so both ends stay paired;
//  4. a role outside 1 to 6, or a negative value of the partner, is kErrInternalNullPointer.
// A failed route leaves the cache as it was and is returned. A warned route counts as routed: the
// partner's route follows, the value is cached and the warning returned (KeptStatus).
[[nodiscard]] std::int32_t SetTriggerRole(TriggerRoles& roles, std::int32_t role,
                                          std::int32_t value, const RouteSender& send_route);

// Sends the reset values of the six roles, in role order, to bring an instrument whose routes are
// unknown in line with a cache at its reset values. What the routes gave, kept (KeptStatus): the
// last failure, else the last warning.
[[nodiscard]] std::int32_t SendResetRoutes(const RouteSender& send_route);

// The payload of the start request (utils::request::kStartScan).
struct ScanStart {
  std::int32_t repeat = 0;       // -1 endless
  std::int32_t seconds = 0;      // the step delay, whole seconds
  std::int32_t nanoseconds = 0;  // and the rest in nanoseconds
  std::int32_t mask = 0;         // the inputs that wait, limited by the caller's start mask
};

// Largest step delay in milliseconds that the start request can carry.
inline constexpr double kMaxScanDelayMs = 2147483647.0 * 1000.0;
// Whether a step delay in milliseconds is one the start can carry: a finite value from 0 up to
// kMaxScanDelayMs.
bool IsValidScanDelay(double delay_ms);

// The repeat count a start sends: -1 (endless) when continuous, else `repeat` (repeat + 1 passes).
constexpr std::int32_t StartRepeat(bool continuous, std::int32_t repeat) {
  return continuous ? -1 : repeat;
}

// The repeat by StartRepeat; the delay split into whole seconds and the rest in nanoseconds, both
// truncated; the roles' input mask ANDed with `start_mask`. The delay must be valid
// (IsValidScanDelay); an invalid one travels as 0.
ScanStart MakeScanStart(bool continuous, std::int32_t repeat, double delay_ms,
                        const TriggerRoles& roles, std::int32_t start_mask);

// The longest slice of one wait request, in milliseconds.
inline constexpr std::int32_t kMaxWaitSliceMs = 20000;

// Waits until the engine of every node in `nodes` (in order) has ended its scan, within a budget
// of *remaining_ms milliseconds (a negative budget: 2147483647). Each node is asked with wait
// requests of at most 20000 ms; the budget shrinks by each slice less the time the instrument
// reports left over (clamped to the slice). A slice that runs out (instrument status 0x80008004)
// is asked again on the same node while budget lasts; when it is spent, *remaining_ms becomes 0
// and the result is `budget_spent`. Any other failure is returned at once with *remaining_ms
// unchanged. A reply with a warning says its engine is idle, and the next node is asked. When all
// are idle, *remaining_ms takes the budget left and the result is 0, or the last warning.
[[nodiscard]] std::int32_t WaitUntilIdle(NetClient* client, std::span<const std::int32_t> nodes,
                                         std::int32_t* remaining_ms, std::int32_t budget_spent);

// One request without reply values to every node in order, also after a failed send, then one
// reply from every node in the same order. A failed send or receive, a wrong field count or a
// non-zero status becomes the result, later ones replacing earlier ones as KeptStatus says: a
// warning never replaces a failure, nor does a connection lost after the reply that gave it up.
template <typename... A>
[[nodiscard]] std::int32_t Broadcast(NetClient* client, std::span<const std::int32_t> nodes,
                                     const net::Request<net::In<A...>, net::Out<>>& request,
                                     net::Parameter<A>... arguments) {
  std::int32_t status = 0;
  for (std::int32_t node : nodes) {
    Keep(&status, net::Send({client, node}, request, arguments...));
  }
  for (std::int32_t node : nodes) Keep(&status, net::Receive({client, node}, request));
  return status;
}

// The scan status of one engine as the status request reports it. Every field stays 0 unless
// the reply carries it.
struct ScanStatus {
  bool scanning = false;
  std::int32_t state = 0;  // 1 to 5
  std::int32_t step = 0;
  std::int32_t armCount = 0;
  std::int32_t scanError = 0;
};

// Reads the reply to a status request from `link`: the transport failure, kNetArgumentMismatch,
// kErrUnexpectedResponse for a reply that stops before the scan error (never read as "no error"),
// or the reply's status word.
[[nodiscard]] std::int32_t ReceiveScanStatus(net::Link link, ScanStatus* status);

}  // namespace utils
