// The scan part of the switch state: the settings of the hardware switch scan, the scan list, the
// six trigger roles and the knowledge of whether a scan may be running, with the requests that go
// to the scan engine of every switch slot. The scan engines of the switch modules run their lists
// on their own; until a query finds them all idle, every not-scanning check asks them.
//
// Every operation here returns a status and neither traces nor throws; ImpSwitchScan (the library
// entry points) hands it to the error manager.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/switch/scan_list_entry.h"
#include "libzelk/utils/scan_control.h"

class LibSession;
class ImpSwitchState;

class SwitchScanSettings {
 public:
  explicit SwitchScanSettings(LibSession& session) : session_(&session) {}

  // Every setting back to its value after construction; the next query asks the instrument. The
  // roles return to 1, 0, 1, 0, 1, 0 in the cache only: SendDefaultRoutes brings the modules in
  // line where they may differ.
  void Reset();

  // ---- The list ----

  // Parses the text with the state's scan-list parser. On a parser failure the text and entries
  // are emptied and the failure returned; a text without an entry is kErrNoScanList (text empty).
  [[nodiscard]] std::int32_t SetList(ImpSwitchState& state, std::string_view text);

  // ---- Requests to every switch slot ----

  // Whether a switch slot's scan engine runs. Asks every switch slot unless an earlier query
  // found them all idle since the last start or reset. A slot that does not know the request
  // (0xBAADF00D) counts as idle. Returns the first failure, else the last warning: a reply that
  // warns is an answer, and its flag counts.
  [[nodiscard]] std::int32_t IsScanning(bool* scanning);
  // Clears the scan list of every switch slot; the last failure.
  [[nodiscard]] std::int32_t ClearScan();
  // Stops every switch slot's scan, then clears the lists (that result is not used).
  [[nodiscard]] std::int32_t AbortScan();
  // The software trigger to every switch slot; kErrNotSoftwareTrigger, nothing sent, when no
  // input role holds 3.
  [[nodiscard]] std::int32_t SendSoftwareTrigger();
  // One trigger route (role, value, flag 0) to every switch slot; the last failure.
  [[nodiscard]] std::int32_t SendRoute(std::int32_t role, std::int32_t value);
  // The six routes of the reset values to every switch slot, so that the modules agree with a
  // cache at its reset values (after a model reset that left the modules' own routes alone). The
  // last failure, else the last warning (utils::SendResetRoutes).
  [[nodiscard]] std::int32_t SendDefaultRoutes();

  // ---- Trigger roles ----

  // Programs a role on every switch slot and caches it (utils::SetTriggerRole).
  [[nodiscard]] std::int32_t SetRole(std::int32_t role, std::int32_t value);
  [[nodiscard]] std::int32_t GetRole(std::int32_t role, std::int32_t* value) const {
    return roles.Get(role, value);
  }

  // ---- The start ----

  // Refuses several switch slots with every input immediate and no output (kErrOutputTriggerNeeded,
  // nothing sent); then reads the six routes of every switch slot and compares them with the
  // cache (kErrSlotsInconsistent on a difference, also when a reply warned; a failed read is
  // returned, the last one as utils::KeptStatus keeps it; else the last warning).
  [[nodiscard]] std::int32_t CheckTriggerConsistency();
  // The consistency check, then the start request to every switch slot, also after a failed
  // send, and one reply from each; the last failure of any slot (send, receive, field count or
  // status) is the result, else the last warning of the check or the start. A check that only
  // warned lets the start go. A failed start can leave the other slots started; the scanning
  // checks then ask them.
  [[nodiscard]] std::int32_t StartScan(std::int32_t startMask);

  bool MayBeScanning() const { return mayBeScanning_; }

  std::int32_t Mode = 302;
  bool Continuous = false;
  std::int32_t Repeat = 0;
  double Delay = 0.0;  // milliseconds
  std::string list;
  std::vector<ScanListEntry> entries;
  std::int32_t NumberOfRows = 0;
  std::int32_t NumberOfColumns = 0;
  utils::TriggerRoles roles;

 private:
  std::vector<std::int32_t> SwitchSlots() const;
  NetClient* Client() const;

  LibSession* session_;
  bool mayBeScanning_ = true;
};
