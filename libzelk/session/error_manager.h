// The error manager of a library session. Every library operation ends by handing its status to
// Check, which queues a new failure for the IVI error query, writes it to the driver log and
// throws an error as ZELKException; with the instrument status query on, a success is followed by
// asking the instrument whether errors are pending.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "libzelk/session/error_text.h"
#include "libzelk/session/zelk_exception.h"

class LibSession;

class ErrorManager {
 public:
  // Errors queued before the overflow record; later ones are logged and thrown, not queued.
  static constexpr std::size_t kQueueLimit = 500;

  // The session supplies the driver log, the connection manager and the settings.
  explicit ErrorManager(LibSession& session);
  ErrorManager(const ErrorManager&) = delete;
  ErrorManager& operator=(const ErrorManager&) = delete;

  // Records a failure with its inserts: it becomes current and is queued (while fewer than
  // kQueueLimit records are). Neither logs nor throws. Returns the code, for Check.
  std::int32_t Report(std::int32_t code, std::string p0 = {}, std::string p1 = {},
                      std::string p2 = {}, std::string p3 = {}, std::string p4 = {});

  // The central result check. A code other than the current one becomes current (without
  // inserts) and, unless 0, is queued; a non-zero code is logged as "Error:  " or "Warning:  "
  // and its message; a negative one is thrown. A 0 with the instrument status query on asks the
  // instrument for pending errors and throws kErrInstrumentError when there are any; a failure of
  // that poll is checked like any other failure, and a warning in its replies is queued and
  // logged. Returns the code otherwise.
  std::int32_t Check(std::int32_t code);

  // Empties the queue and makes 0 and "Success." current.
  void Clear();

  // Where the queue and the current error stand. Rewind takes back what was recorded since, for
  // a failure that its caller expected and handled (an abort of a scan that had already ended):
  // the queue returns to the mark's length and the mark's error becomes current again.
  struct Mark {
    std::size_t queued = 0;
    ZELKException current;
  };
  Mark GetMark() const { return Mark{queue_.size(), current_}; }
  void Rewind(const Mark& mark);
  // Makes an error recorded earlier current again, the queue as it is: an operation that went on
  // past a failed step reports that failure, and its Check does not queue it a second time.
  void Recall(const ZELKException& record) { current_ = record; }
  // Takes back the failure `code` when it is current and queued last: a step's failure that its
  // caller reports in terms of its own, so that the call queues one error.
  void Withdraw(std::int32_t code);
  // Makes `code` current and queued as Check does and writes its line to the driver log, without
  // throwing: for a failure whose Check comes once its log has closed (a failed opening's).
  void Write(std::int32_t code);

  // Takes the oldest queued error; with none queued, asks the session's slots in order for
  // their next pending instrument error. Outputs 0 and "Success." when there is nothing to
  // report. kErrInternalNullPointer for a missing output; a failed ask's status; else the last
  // warning among the replies read, or 0.
  [[nodiscard]] std::int32_t ErrorQuery(std::int32_t* code, std::string* message);

  const ZELKException& Current() const { return current_; }
  const std::deque<ZELKException>& Queue() const { return queue_; }

 private:
  // The first part of Check: Write, then a failure thrown.
  void Note(std::int32_t code);
  void Enqueue(const ZELKException& record);
  void LogCurrent();
  // The slot indexes that the poll and the error query ask: those of the session's library
  // type, or every module slot when the session works with any module.
  std::vector<std::int32_t> InstrumentSlots() const;
  // The sum of the pending-error counts of the slots; the last failure met, else the last
  // warning, else 0.
  [[nodiscard]] std::int32_t PollInstrument(std::int64_t* pending);

  LibSession& session_;
  std::deque<ZELKException> queue_;
  ZELKException current_;
};
