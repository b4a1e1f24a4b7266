#include "libzelk/libdmm/imp_dmm_scan.h"

#include <optional>
#include <string>
#include <vector>

#include "libzelk/libdmm/imp_dmm_state.h"
#include "libzelk/session/entry.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/module_requests.h"
#include "libzelk/utils/scan_buffer.h"

using namespace libdmm;
namespace engine = utils::request;

namespace {

// The list keyword of a plain measurement step, exactly so.
constexpr std::string_view kMeasure = "MEAS";

}  // namespace

ImpDmmScan::ImpDmmScan(LibSession* session, ImpDmmState* state)
    : link_(session, state, session::ClassName<ImpDmmScan>()) {}

void ImpDmmScan::ResetSettings() {
  list_.clear();
  list_ids_.clear();
  repeat_ = 0;
  continuous_ = false;
  delay_ = 0.0;
  may_be_scanning_ = true;
  roles_ = utils::TriggerRoles{};
}

void ImpDmmScan::CheckResetCount() {
  const std::int32_t count = link_.State().reset_count;
  if (count == seen_reset_count_) return;
  seen_reset_count_ = count;
  ResetSettings();
}

// ---- Settings ----

// The reset count is looked at after the checks, so a reset shows before the value is copied.
template <typename T>
std::int32_t ImpDmmScan::GetSetting(const session::OperationName& operation, T* val,
                                    const T& cached) {
  session::Entry(link_.Session(), operation).Trace();
  std::int32_t status = link_.CheckState();
  if (status >= 0 && val == nullptr) status = kErrNullPointer;
  if (status >= 0) {
    CheckResetCount();
    *val = cached;
  }
  return link_.Finish(status);
}

// The reset count is looked at first, so a reset before the put cannot take the value back later.
template <typename T>
std::int32_t ImpDmmScan::PutSetting(const session::OperationName& operation, T val, T& cached) {
  session::Entry(link_.Session(), operation).Trace({TraceValue(link_.Log(), val)});
  const std::int32_t status = link_.CheckState();
  if (status >= 0) {
    CheckResetCount();
    cached = val;
  }
  return link_.Finish(status);
}

std::int32_t ImpDmmScan::get_Repeat(std::int32_t* val) {
  return GetSetting(ZELK_OPERATION, val, repeat_);
}
std::int32_t ImpDmmScan::put_Repeat(std::int32_t val) {
  return PutSetting(ZELK_OPERATION, val, repeat_);
}
std::int32_t ImpDmmScan::get_Continuous(bool* val) {
  return GetSetting(ZELK_OPERATION, val, continuous_);
}
std::int32_t ImpDmmScan::put_Continuous(bool val) {
  return PutSetting(ZELK_OPERATION, val, continuous_);
}
std::int32_t ImpDmmScan::get_Delay(double* val) { return GetSetting(ZELK_OPERATION, val, delay_); }
std::int32_t ImpDmmScan::put_Delay(double val) { return PutSetting(ZELK_OPERATION, val, delay_); }
std::int32_t ImpDmmScan::get_List(std::string* val) {
  return GetSetting(ZELK_OPERATION, val, list_);
}

// ---- Trigger roles ----

std::int32_t ImpDmmScan::GetRole(const session::OperationName& operation, std::int32_t role,
                                 std::int32_t* val) {
  session::Entry(link_.Session(), operation).Trace();
  std::int32_t status = link_.CheckState();
  if (status >= 0 && val == nullptr) status = kErrNullPointer;
  if (status >= 0) {
    CheckResetCount();
    status = roles_.Get(role, val);
  }
  return link_.Finish(status);
}

std::int32_t ImpDmmScan::PutRole(const session::OperationName& operation, std::int32_t role,
                                 std::int32_t val) {
  session::Entry(link_.Session(), operation).Trace({TraceValue(link_.Log(), val)});
  std::int32_t status = link_.CheckState();
  if (status >= 0) {
    CheckResetCount();
    const net::Link node = link_.Node();
    status = utils::SetTriggerRole(roles_, role, val, [node](std::int32_t r, std::int32_t v) {
      return net::Ask(node, engine::kSetTriggerRoute, r, v, engine::kRouteFlag);
    });
  }
  return link_.Finish(status);
}

// ---- The list ----

std::int32_t ImpDmmScan::put_List(const std::string& list) {
  return PutList(list, /*read_ids=*/true);
}

std::int32_t ImpDmmScan::PutListByIdsRead(const std::string& list) {
  return PutList(list, /*read_ids=*/false);
}

std::int32_t ImpDmmScan::PutList(const std::string& list, bool read_ids) {
  link_.Trace("put_List", {link_.Log().FormatStringArg("list", list)});
  std::int32_t status = link_.CheckState();
  if (status >= 0) {
    CheckResetCount();
    status = Upload(list, read_ids);
    list_ = status >= 0 ? list : std::string();
    if (status < 0) list_ids_.clear();
  }
  return link_.Finish(status);
}

std::int32_t ImpDmmScan::Upload(const std::string& list, bool read_ids) {
  ImpDmmState& state = link_.State();
  const net::Link node = link_.Node();
  list_ids_.clear();
  std::int32_t status = read_ids ? state.RefreshConfigurationIds(link_.Session()) : kSuccess;
  if (status >= 0) utils::Keep(&status, net::Ask(node, engine::kClearScan));
  if (status < 0) {
    // The module's list is no longer the one cached; leave it empty, as get_List will say.
    (void)ClearScan();  // what the clear says changes nothing here
    return status;
  }

  utils::scanBuffer buffer;
  buffer.Bind(node.client, node.node);
  std::int32_t unread = 0;  // chunks whose replies have not been read
  for (std::size_t start = 0; start < list.size();) {
    // The separator after the token decides the step's flags: ";" ends the step, "/" keeps the
    // next token in it, and the list's last step carries A.
    const std::size_t next = list.find_first_of(";/", start);
    const bool last = next == std::string::npos;
    const bool a = last || next + 1 == list.size();
    const bool b = !last && list[next] == '/';
    const bool c = last || list[next] == ';';
    const bool d = b;
    const std::string_view token =
        std::string_view(list).substr(start, last ? std::string_view::npos : next - start);

    std::int32_t rc = kSuccess;
    if (token.empty()) {
      rc = buffer.AddUnchangedSteps(0, a, b, c, d);
    } else if (token == kMeasure) {
      rc = buffer.AddHeaderOnlyEntry(0, 1, a, b, c, d);
    } else {
      std::int32_t id = 0;
      rc = state.FindConfigurationId(token, &id);
      if (rc >= 0) {
        list_ids_[std::string(token)] = id;
        const auto word = static_cast<std::uint32_t>(id);
        rc = buffer.AddRelayWords(0, 1, &word, a, b, c, d);
      }
    }
    // At most one chunk stays unanswered after each token.
    unread += buffer.TakeChunksSent();
    if (unread > 1) {
      const std::int32_t replies = utils::ReadScanListReplies(node.client, unread - 1);
      unread = 1;
      if (rc >= 0 && replies != 0) rc = replies;
    }
    utils::Keep(&status, rc);
    if (rc < 0) break;
    if (last) break;
    start = next + 1;
  }

  if (status >= 0) {
    const std::int32_t flushed = buffer.Flush();
    unread += buffer.TakeChunksSent();
    const std::int32_t replies = utils::ReadScanListReplies(node.client, unread);
    unread = 0;
    utils::Keep(&status, flushed != 0 ? flushed : replies);
  }
  if (status < 0) {
    // A list cut short is not left half on the module: its outstanding replies are read, so that
    // they answer no later request, and the module's list is cleared.
    if (unread > 0) (void)utils::ReadScanListReplies(node.client, unread);  // the failure stands
    (void)ClearScan();                                                      // the failure stands
  }
  return status;
}

std::int32_t ImpDmmScan::ReadConfigurationIds() {
  const std::int32_t status = link_.State().RefreshConfigurationIds(link_.Session());
  if (status > 0) (void)link_.Finish(status);  // queued; the ids are read
  return status;
}

bool ImpDmmScan::ListIdsCurrent() {
  CheckResetCount();
  // No ids: a list that loads no configuration, or none on the module (a reset emptied it).
  bool current = !list_.empty();
  const ImpDmmState& state = link_.State();
  for (const auto& [name, id] : list_ids_) {
    std::int32_t now = 0;
    if (state.FindConfigurationId(name, &now) < 0 || now != id) current = false;
  }
  return current;
}

// ---- Running the scan ----

std::int32_t ImpDmmScan::Single(std::string_view operation,
                                const net::Request<net::In<>, net::Out<>>& request) {
  link_.Trace(operation);
  std::int32_t status = link_.CheckState();
  if (status >= 0) status = net::Ask(link_.Node(), request);
  return link_.Finish(status);
}

std::int32_t ImpDmmScan::Abort() { return Single("Abort", engine::kAbortScan); }

std::int32_t ImpDmmScan::SendSoftwareTrigger() {
  return Single("SendSoftwareTrigger", engine::kSoftwareTrigger);
}

std::int32_t ImpDmmScan::InitiateScan(std::int32_t startMask) {
  CheckResetCount();
  std::int32_t status = link_.CheckState();
  if (status >= 0) {
    const utils::ScanStart start =
        utils::MakeScanStart(continuous_, repeat_, delay_, roles_, startMask);
    may_be_scanning_ = true;
    status = net::Ask(link_.Node(), engine::kStartScan, start.repeat, start.seconds,
                      start.nanoseconds, start.mask);
  }
  return link_.Finish(status);
}

std::int32_t ImpDmmScan::get_IsScanning(bool* val) {
  link_.Trace("get_IsScanning");
  std::int32_t status = link_.CheckState();
  if (val == nullptr) return link_.Finish(status >= 0 ? kErrNullPointer : status);

  bool scanning = false;
  if (status >= 0 && may_be_scanning_) {
    std::uint8_t flag = 0;
    status = net::Ask(link_.Node(), engine::kIsScanning, &flag);
    // Only an answer tells whether the scan may run; a failed query keeps what was known.
    if (status >= 0) {
      scanning = flag != 0;
      may_be_scanning_ = scanning;
    }
  }
  *val = status >= 0 && scanning;
  return link_.Finish(status);
}

std::int32_t ImpDmmScan::GetScanStatus(bool* scanning, std::int32_t* scanState,
                                       std::int32_t* currentStep, std::int32_t* armCount) {
  std::int32_t status = link_.CheckState();
  if (status >= 0) status = net::Send(link_.Node(), engine::kScanStatus);
  if (status >= 0) {
    utils::ScanStatus reply;
    status = utils::ReceiveScanStatus(link_.Node(), &reply);
    if (status >= 0) {
      if (scanning != nullptr) *scanning = reply.scanning;
      if (scanState != nullptr) *scanState = reply.state;
      if (currentStep != nullptr) *currentStep = reply.step;
      if (armCount != nullptr) *armCount = reply.armCount;
      // The reply's warning stays unless the scan's error is a failure.
      utils::Keep(&status, reply.scanError);
    }
  }
  return link_.Finish(status);
}

std::int32_t ImpDmmScan::CheckScanErrors() {
  std::int32_t status = link_.CheckState();
  if (status >= 0) {
    const std::int32_t sent = net::Send(link_.Node(), engine::kScanStatus);
    utils::ScanStatus reply;
    const std::int32_t received = utils::ReceiveScanStatus(link_.Node(), &reply);
    status = utils::KeptStatus(sent, received);
    if (status >= 0 && reply.scanError < 0) status = reply.scanError;
  }
  return link_.Finish(status);
}

std::int32_t ImpDmmScan::WaitUntilIdle(std::int32_t* remaining) {
  if (remaining == nullptr) return kErrInternalNullPointer;
  ConnectionManager& connections = link_.Session().GetConnectionManager();
  const std::vector<std::int32_t> dmms =
      connections.GetSlotIndexesOfType(ImpDmmState::kLibraryType);
  return utils::WaitUntilIdle(connections.GetClient(0), dmms, remaining, kDmmMaxTimeExceeded);
}

std::int32_t ImpDmmScan::ClearScan() { return net::Ask(link_.Node(), engine::kClearScan); }
