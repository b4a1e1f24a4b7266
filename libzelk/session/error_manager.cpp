#include "libzelk/session/error_manager.h"

#include "libzelk/net/request.h"
#include "libzelk/session/connection_manager.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/module_requests.h"

ErrorManager::ErrorManager(LibSession& session) : session_(session) { Clear(); }

std::int32_t ErrorManager::Report(std::int32_t code, std::string p0, std::string p1,
                                  std::string p2, std::string p3, std::string p4) {
  ErrorParameters parameters{std::move(p0), std::move(p1), std::move(p2), std::move(p3),
                             std::move(p4)};
  std::string message = FormatErrorMessage(code, parameters);
  current_ = ZELKException(code, std::move(message), std::move(parameters));
  if (queue_.size() < kQueueLimit) queue_.push_back(current_);
  return code;
}

std::int32_t ErrorManager::Check(std::int32_t code) {
  Note(code);
  // Only a success is followed by the poll: a warning may be the library's own, such as readings
  // handed out after their link failed, which the poll's failure on that link must not replace.
  if (code != kSuccess || !session_.GetState().query_instrument_status) return code;
  std::int64_t pending = 0;
  const std::int32_t poll = PollInstrument(&pending);
  // A poll that could not be made is a failure like any other.
  if (poll < 0) Note(poll);
  if (pending > 0) {
    // Not made current nor queued: the error query fetches the instrument's own errors.
    throw ZELKException(kErrInstrumentError, std::string(LookupErrorText(kErrInstrumentError)));
  }
  // A warning in the poll's replies is queued and logged; the code stays the result, since
  // callers take a success of Check for exactly 0.
  if (poll > 0) Note(poll);
  return code;
}

void ErrorManager::Note(std::int32_t code) {
  Write(code);
  if (code < 0) throw current_;
}

void ErrorManager::Write(std::int32_t code) {
  if (code != current_.GetCode()) {
    current_ = ZELKException(code, FormatErrorMessage(code, {}));
    if (code != kSuccess) Enqueue(current_);
  }
  if (code != kSuccess) LogCurrent();
}

void ErrorManager::Clear() {
  queue_.clear();
  current_ = ZELKException(kSuccess, FormatErrorMessage(kSuccess, {}));
}

void ErrorManager::Withdraw(std::int32_t code) {
  if (current_.GetCode() != code || queue_.empty() || queue_.back().GetCode() != code) return;
  queue_.pop_back();
  current_ = ZELKException();
}

void ErrorManager::Rewind(const Mark& mark) {
  while (queue_.size() > mark.queued) queue_.pop_back();
  current_ = mark.current;
}

std::int32_t ErrorManager::ErrorQuery(std::int32_t* code, std::string* message) {
  if (code == nullptr || message == nullptr) return kErrInternalNullPointer;
  *code = kSuccess;
  *message = FormatErrorMessage(kSuccess, {});

  if (!queue_.empty()) {
    *code = queue_.front().GetCode();
    *message = queue_.front().GetMessage();
    queue_.pop_front();
    // An error equal to the last one is queued again when it recurs.
    if (queue_.empty()) Clear();
    return kSuccess;
  }

  NetClient* client = session_.GetConnectionManager().GetClient(0);
  if (client == nullptr) return kSuccess;
  // The first slot with an error pending answers; asking them all in turn means the errors that
  // the status poll counted on any slot are all reachable. A warned reply carries its error too.
  std::int32_t warning = kSuccess;
  for (const std::int32_t slot : InstrumentSlots()) {
    // The reply's first word is reserved: not asked for. A reply that stops before the error
    // fails the query, and the module keeps its error for the next.
    std::int32_t error = 0;
    const std::int32_t rc = net::Ask({client, slot}, utils::request::kNextError,
                                     utils::request::kTakeNextError, nullptr, &error);
    // A slot without an error queue has no error to give.
    if (rc == kNetOperationNotSupported) continue;
    if (rc < 0) return rc;
    utils::Keep(&warning, rc);
    if (error != kSuccess) {
      *code = error;
      *message = LookupErrorText(error);
      return warning;
    }
  }
  return warning;
}

void ErrorManager::Enqueue(const ZELKException& record) {
  if (queue_.size() < kQueueLimit) queue_.push_back(record);
  if (queue_.size() == kQueueLimit) {
    queue_.emplace_back(kErrErrorQueueFull, FormatErrorMessage(kErrErrorQueueFull, {}));
  }
}

void ErrorManager::LogCurrent() {
  DriverLog& log = session_.GetDriverLog();
  if (!log.IsOpen()) return;
  const char* prefix = current_.GetCode() < 0 ? "Error:  " : "Warning:  ";
  // The error itself is reported whether or not its log line could be written.
  (void)log.WriteLine(prefix + current_.GetMessage());
}

std::vector<std::int32_t> ErrorManager::InstrumentSlots() const {
  const ConnectionManager& connections = session_.GetConnectionManager();
  const std::int32_t type = session_.GetState().library_type;
  if (type == kAnyModuleType) return connections.GetModuleSlotIndexes();
  return connections.GetSlotIndexesOfType(type);
}

std::int32_t ErrorManager::PollInstrument(std::int64_t* pending) {
  *pending = 0;
  NetClient* client = session_.GetConnectionManager().GetClient(0);
  if (client == nullptr) return kSuccess;
  const std::vector<std::int32_t> slots = InstrumentSlots();

  // Every request leaves before any reply is read: one exchange for all slots.
  std::int32_t result = kSuccess;
  std::size_t sent = 0;
  for (; sent < slots.size(); ++sent) {
    const std::int32_t rc = net::Send({client, slots[sent]}, utils::request::kErrorCount);
    if (rc < 0) {
      result = rc;
      break;
    }
  }
  for (std::size_t i = 0; i < sent; ++i) {
    std::int32_t count = 0;
    const std::int32_t rc = net::Receive({client, slots[i]}, utils::request::kErrorCount, &count);
    if (rc == kNetOperationNotSupported) continue;  // no error queue, so nothing pending
    if (rc < 0) {
      result = rc;
      // The instrument stopped answering: waiting for each further reply would only add up.
      if (rc == kNetTimeout) break;
      continue;
    }
    utils::Keep(&result, rc);  // a warned count counts, and its warning is kept
    if (count > 0) *pending += count;
  }
  return result;
}
