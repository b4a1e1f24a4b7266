/*
 * Carries out the chassis functions over two routes. The serial number and the event log mode
 * travel over the session's links, while the inventory and the slot states are asked of the
 * connection manager by the mainframe's address. Both the link and the address come from
 * specificMainframeIndex in the shared state. Outputs are written before the final sys_.Check,
 * because that call may throw and nothing after it would run.
 */
#include "libzelk/system/instrument_specific.h"

#include <optional>

#include "libzelk/session/connection_manager.h"
#include "libzelk/session/entry.h"
#include "libzelk/system/lan_discovery.h"
#include "libzelk/system/system_requests.h"

namespace request = lxi::request;

ImpSystemInstrumentSpecific::ImpSystemInstrumentSpecific(LibSession& session, ImpSystemState& state)
    : sys_(session, state) {}

net::Link ImpSystemInstrumentSpecific::MainframeLink() const {
  return {sys_.Session().GetConnectionManager().GetClient(0), sys_.State().specificMainframeIndex};
}

std::string ImpSystemInstrumentSpecific::MainframeAddress() const {
  return sys_.Session()
      .GetConnectionManager()
      .GetSlotRecord(sys_.State().specificMainframeIndex)
      .address;
}

std::int32_t ImpSystemInstrumentSpecific::get_SerialNumber(std::string* val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation);
  lxi::CachedValue<std::string>& cached = sys_.State().serialNumber;
  std::int32_t status = sys_.GetterGuard(kOperation, val, nullptr);
  std::optional<std::string> text;
  if (status == 0) {
    status = sys_.QueryAt(MainframeLink(), request::kSerialNumber, &text);
    if (status >= 0) cached.Confirm();
  }
  // Written on failure too, with the cached text. The reply goes only to the caller and is not
  // stored in the cache here.
  if (val != nullptr) *val = status >= 0 && text ? std::move(*text) : cached.value;
  // Translated only after the output is chosen, so a chassis without a serial number still yields
  // the cached text along with its own error code.
  if (status == kErrResourceEmpty) status = kErrNoSerialNumber;
  return sys_.Check(status);
}

std::int32_t ImpSystemInstrumentSpecific::get_EventLogOverflowMode(std::int32_t* val) {
  return sys_.GetValue(ZELK_OPERATION, request::kEventLogOverflowMode.get,
                       sys_.State().eventLogOverflowMode, val, lxi::Fill::kPreset, nullptr);
}

// Shares its cached value with the getter. The mode is not range-checked here.
std::int32_t ImpSystemInstrumentSpecific::put_EventLogOverflowMode(std::int32_t val) {
  return sys_.PutValue(ZELK_OPERATION, "mode", request::kEventLogOverflowMode,
                       sys_.State().eventLogOverflowMode, val, nullptr);
}

std::int32_t ImpSystemInstrumentSpecific::UnsupportedCommand(const std::string&) {
  return sys_.Check(sys_.Report(kErrMethodNotSupported, ZELK_OPERATION, ""));
}

std::vector<double> ImpSystemInstrumentSpecific::UnsupportedQuery(const std::string&) {
  // Always thrown: there is nothing to return.
  (void)sys_.Check(sys_.Report(kErrMethodNotSupported, ZELK_OPERATION, ""));
  return {};
}

std::int32_t ImpSystemInstrumentSpecific::get_SystemInventory(std::string* val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation);
  std::vector<std::string> inventory;
  std::int32_t status =
      sys_.Session().GetConnectionManager().GetSystemInventory(MainframeAddress(), &inventory);
  if (val == nullptr) return sys_.Check(sys_.Report(kErrNullPointer, kOperation, "val"));
  // Emptied first, so a failed exchange that found no entries leaves "" and not the caller's old
  // text.
  val->clear();
  for (std::size_t i = 0; i < inventory.size(); ++i) {
    // The comma depends on position, not content: entries "A", "" and "B" give "A,,B", so an empty
    // entry keeps its place.
    if (i > 0) *val += ',';
    *val += inventory[i];
  }
  // A failed link reports its own status; a mainframe that answers without a single entry does
  // not support the inventory.
  if (status >= 0 && inventory.empty()) {
    status = sys_.Report(kErrMethodNotSupported, kOperation, "");
  }
  return sys_.Check(status);
}

std::int32_t ImpSystemInstrumentSpecific::GetResourceState(std::vector<std::int32_t>* slots,
                                                           std::vector<bool>* inUse) {
  sys_.Trace(ZELK_OPERATION);
  std::vector<std::int32_t> found;
  std::vector<bool> used;
  const std::int32_t status =
      sys_.Session().GetConnectionManager().GetResourceState(MainframeAddress(), &found, &used);
  // Either output may be null when the caller wants only the other. Both are filled before the
  // status is checked, even when it is a failure.
  if (slots != nullptr) *slots = std::move(found);
  if (inUse != nullptr) *inUse = std::move(used);
  return sys_.Check(status);
}

std::string ImpSystemInstrumentSpecific::DiscoverLxiInstruments(const std::string& acceptedModels,
                                                                std::int32_t timeoutMs) {
  // The lxi:: qualifier selects the free function; without it this method would call itself. The
  // call blocks: 2500 ms becomes waits of 2 s, and the browse may last about 20 s before the
  // services are resolved.
  std::string found = lxi::DiscoverLxiInstruments(acceptedModels, timeoutMs);
  // Discovery never fails; the check still runs the instrument status query when it is on.
  (void)sys_.Check(kSuccess);
  return found;
}
