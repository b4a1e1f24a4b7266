/*
 * Runs path operations for a switch session: channel texts go through the state's checks and
 * channel lookup to the route table. An operation that changes routes lets the route table edit
 * the commanded relay images and then applies them to the hardware, in that order and only while
 * no step has failed. One status runs through these steps and ends in the session's error manager.
 * The settling calls bypass the route table and send to the switch slots first, reading the
 * replies afterwards.
 */
#include "libzelk/switch/switch_path.h"

#include <vector>

#include "libzelk/path/route_status.h"
#include "libzelk/session/entry.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/switch_requests.h"
#include "libzelk/switch/switch_state.h"
#include "libzelk/utils/kept_status.h"

namespace req = switching::request;

namespace {

// The two channels of a pair operation, or the status naming the unknown one.
struct ChannelPair {
  path::Channel* first = nullptr;
  path::Channel* second = nullptr;
  std::int32_t status = kSuccess;
};

// Looks up both texts before judging either, so when neither is known the status names channel
// one. On a failure a pointer may be null; callers must test the status before they use the pair.
ChannelPair FindPair(const ImpSwitchState& state, const std::string& text1,
                     const std::string& text2) {
  ChannelPair pair{state.FindChannel(text1), state.FindChannel(text2)};
  if (pair.first == nullptr)
    pair.status = kErrUnknownChannelOne;
  else if (pair.second == nullptr)
    pair.status = kErrUnknownChannelTwo;
  return pair;
}

}  // namespace

void ImpSwitchPath::Trace(const session::OperationName& operation, const std::string& channel1Text,
                          const std::string& channel2Text) {
  DriverLog& log = session_->GetDriverLog();
  TraceCall(log, operation,
            {log.FormatStringArg("channel1Text", channel1Text),
             log.FormatStringArg("channel2Text", channel2Text)});
}

// Stops at the first nonzero status, so an earlier failure keeps the later checks from running.
// Callers that change routes go on at 0 and above, because a positive result is only a warning.
std::int32_t ImpSwitchPath::CheckPath() {
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = state_->CheckRelayMode(false);
  if (status == 0) status = state_->CheckScanning(false);
  return status;
}

std::int32_t ImpSwitchPath::CanConnect(const std::string& channel1Text,
                                       const std::string& channel2Text) {
  Trace(ZELK_OPERATION, channel1Text, channel2Text);
  const std::int32_t checked = CheckPath();
  if (checked < 0) return session_->GetErrorManager().Check(checked);
  // A warning of the scanning query is reported; the answer is still the capability.
  if (checked > 0) (void)session_->GetErrorManager().Check(checked);
  path::Channel* first = state_->FindChannel(channel1Text);
  // An unknown channel is an answer of this query, not an error: the code is returned directly and
  // does not pass through the error manager as it does in Connect.
  if (first == nullptr) return path::kPathChannelOneUnknown;
  path::Channel* second = state_->FindChannel(channel2Text);
  if (second == nullptr) return path::kPathChannelTwoUnknown;
  return state_->routeTable.CanConnect(first, second);
}

std::int32_t ImpSwitchPath::Connect(const std::string& channel1Text,
                                    const std::string& channel2Text) {
  Trace(ZELK_OPERATION, channel1Text, channel2Text);
  std::int32_t status = CheckPath();
  if (status >= 0) {
    const ChannelPair pair = FindPair(*state_, channel1Text, channel2Text);
    utils::Keep(&status, pair.status);
    // Keeps the null pointers FindPair can return away from the route table; the test after it
    // applies no images when the route table refuses the connection.
    if (status >= 0) {
      utils::Keep(&status, state_->routeTable.Connect(pair.first, pair.second,
                                                      state_->moduleStore.CommandedImages()));
    }
    if (status >= 0) utils::Keep(&status, state_->ApplyRelayImages());
  }
  return session_->GetErrorManager().Check(status);
}

std::int32_t ImpSwitchPath::Disconnect(const std::string& channel1Text,
                                       const std::string& channel2Text) {
  Trace(ZELK_OPERATION, channel1Text, channel2Text);
  std::int32_t status = CheckPath();
  if (status >= 0) {
    const ChannelPair pair = FindPair(*state_, channel1Text, channel2Text);
    utils::Keep(&status, pair.status);
    if (status >= 0) {
      utils::Keep(&status, state_->routeTable.Disconnect(pair.first, pair.second,
                                                         state_->moduleStore.CommandedImages()));
    }
    if (status >= 0) utils::Keep(&status, state_->ApplyRelayImages());
  }
  return session_->GetErrorManager().Check(status);
}

std::int32_t ImpSwitchPath::DisconnectAll() {
  TraceCall(session_->GetDriverLog(), ZELK_OPERATION);
  std::int32_t status = CheckPath();
  if (status >= 0) {
    utils::Keep(&status, state_->routeTable.DisconnectAll(state_->moduleStore.CommandedImages()));
  }
  if (status >= 0) utils::Keep(&status, state_->ApplyRelayImages());
  return session_->GetErrorManager().Check(status);
}

std::int32_t ImpSwitchPath::SetPath(const std::string& pathString) {
  DriverLog& log = session_->GetDriverLog();
  TraceCall(log, ZELK_OPERATION, {log.FormatStringArg("pathString", pathString)});
  std::int32_t status = CheckPath();
  std::vector<path::Channel*> channels;
  if (status >= 0) utils::Keep(&status, state_->ParsePathString(pathString, channels));
  if (status >= 0) {
    utils::Keep(&status,
                state_->routeTable.SetPath(channels, state_->moduleStore.CommandedImages()));
  }
  if (status >= 0) utils::Keep(&status, state_->ApplyRelayImages());
  return session_->GetErrorManager().Check(status);
}

std::string ImpSwitchPath::GetPath(const std::string& channel1Text,
                                   const std::string& channel2Text) {
  Trace(ZELK_OPERATION, channel1Text, channel2Text);
  std::int32_t status = CheckPath();
  std::vector<path::Channel*> route;  // far end first
  if (status >= 0) {
    const ChannelPair pair = FindPair(*state_, channel1Text, channel2Text);
    utils::Keep(&status, pair.status);
    if (status >= 0)
      utils::Keep(&status, state_->routeTable.GetPath(pair.first, pair.second, route));
  }
  // Throws a failure, which is the result; a warning is reported and the path returned.
  if (status != 0) (void)session_->GetErrorManager().Check(status);
  if (status < 0) return {};
  std::string text;
  // Walks the route backwards, because it starts at the far end: {c, b, a} gives "a->b" at i = 2
  // and "b->c" at i = 1, joined as "a->b,b->c". The comparison comes before the decrement, so a
  // route of zero or one channel ends the loop at once and gives an empty text.
  for (std::size_t i = route.size(); i-- > 1;) {
    if (!text.empty()) text += ",";
    text += route[i]->GetName() + "->" + route[i - 1]->GetName();
  }
  return text;
}

std::int32_t ImpSwitchPath::WaitForDebounce(std::int32_t maxTimeMilliSeconds) {
  DriverLog& log = session_->GetDriverLog();
  TraceCall(log, ZELK_OPERATION, {log.FormatIntArg("maxTimeMilliSeconds", maxTimeMilliSeconds)});
  // Relay mode is not checked here, so CheckPath would be too strict for this call.
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = state_->CheckScanning(false);
  // Values from 0 to kMaxSettleWait pass unchanged; others, such as -1 or 25000, become 20000, so
  // a negative time asks for the longest wait.
  if (maxTimeMilliSeconds < 0 || maxTimeMilliSeconds > req::kMaxSettleWait) {
    maxTimeMilliSeconds = req::kMaxSettleWait;
  }
  const std::vector<std::int32_t> slots = state_->SwitchSlots();
  std::size_t asked = 0;
  // The requests go out before any reply is read, so the modules' waits overlap instead of adding
  // up. The index advances even when a send fails, so that slot is read from below as well.
  while (status >= 0 && asked < slots.size()) {
    utils::Keep(&status, net::Send(state_->SlotLink(slots[asked++]), req::kWaitForSettled,
                                   maxTimeMilliSeconds));
  }
  for (std::size_t i = 0; i < asked; ++i) {
    std::int32_t settled = 1;  // a reply without the flag counts as settled
    const std::int32_t rc =
        net::Receive(state_->SlotLink(slots[i]), req::kWaitForSettled, &settled);
    // A warned reply's flag counts: relays not settled fail the wait.
    utils::Keep(&status, rc < 0 ? rc : (settled == 0 ? kErrMaxTimeExceeded : rc));
  }
  return session_->GetErrorManager().Check(status);
}

std::int32_t ImpSwitchPath::get_IsDebounced(bool* val) {
  TraceCall(session_->GetDriverLog(), ZELK_OPERATION);
  if (val == nullptr) {
    return session_->GetErrorManager().Check(
        session_->GetErrorManager().Report(kErrNullPointer, ZELK_OPERATION, "val"));
  }
  std::int32_t status = state_->CheckInitialized();
  const std::vector<std::int32_t> slots = state_->SwitchSlots();
  std::size_t asked = 0;
  while (status == 0 && asked < slots.size()) {
    status = net::Send(state_->SlotLink(slots[asked++]), req::kRelaysSettled);
  }
  // The answer is the AND over the replies: flags 1, 0, 1 give false. It stays true when no slot
  // was asked, and a failed reply leaves it unchanged, so the returned status must be looked at
  // too.
  bool debounced = true;
  for (std::size_t i = 0; i < asked; ++i) {
    std::int32_t settled = 1;
    const std::int32_t rc = net::Receive(state_->SlotLink(slots[i]), req::kRelaysSettled, &settled);
    if (rc >= 0) debounced = debounced && settled != 0;  // a warned reply's flag counts
    if (status >= 0) utils::Keep(&status, rc);           // the first failure stays
  }
  *val = debounced;
  return session_->GetErrorManager().Check(status);
}
