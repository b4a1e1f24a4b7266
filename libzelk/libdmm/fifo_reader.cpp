#include "libzelk/libdmm/fifo_reader.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "libzelk/libdmm/dmm_requests.h"
#include "libzelk/net/request.h"
#include "libzelk/status/status.h"

using namespace libdmm;

// ---- The read loop ----

FifoReader::FifoReader(LibSession* session, std::int32_t chunkTime, std::int32_t timeoutCode)
    : session_(session),
      timeout_code_(timeoutCode),
      chunk_time_(chunkTime),
      link_timeout_seconds_(chunkTime / 1000 + 5) {}

std::int32_t FifoReader::Read(std::int32_t count, std::int32_t maxTime) {
  if (count == -1) {
    // An empty memory leaves the read open: it takes whatever comes first.
    std::int32_t in_memory = 0;
    const std::int32_t status = GetFifoCount(&in_memory);
    if (status < 0) return status;
    if (in_memory != 0) count = in_memory;
  }

  ConnectionManager& connections = session_->GetConnectionManager();
  std::int32_t saved_seconds = 0;
  std::int32_t saved_nanoseconds = 0;
  std::int32_t status = connections.GetTimeout(&saved_seconds, &saved_nanoseconds);
  if (status < 0) return status;
  status = connections.SetTimeout(link_timeout_seconds_, link_timeout_nanoseconds_);
  if (status < 0) return status;

  std::int32_t remaining = maxTime;
  do {
    const std::int32_t slice =
        remaining != -1 && remaining <= chunk_time_ ? remaining : chunk_time_;
    const std::int32_t asked = count;
    std::int32_t got = 0;
    status = Fill(count, slice, &got);
    // Readings of a chunk whose wait ran out count as well, so a read never returns more than
    // it asked for.
    if (status >= 0 || status == timeout_code_) count -= got;
    // A chunk that asked for readings and came back without any spent its wait.
    const bool spent = status == timeout_code_ || (status >= 0 && got == 0 && asked != 0);
    if (spent) {
      if (remaining > 0) remaining -= slice;
      status = remaining == -1 || remaining > 0 ? kSuccess : timeout_code_;
    }
  } while ((count > 0 || count == -1) && status >= 0);

  const std::int32_t restored = connections.SetTimeout(saved_seconds, saved_nanoseconds);
  return status >= 0 && restored < 0 ? restored : status;
}

// ---- The DMM's reading memory ----

DmmFifo::DmmFifo(LibSession* session, std::int32_t chunkTime, std::int32_t timeoutCode,
                 ImpDmmState* state, std::vector<double>* readings, std::vector<double>* seconds,
                 std::vector<double>* fractions)
    : FifoReader(session, chunkTime, timeoutCode),
      node_(state->dmm_node),
      readings_(readings),
      seconds_(seconds),
      fractions_(fractions) {}

std::int32_t DmmFifo::Fill(std::int32_t count, std::int32_t waitMilliseconds, std::int32_t* got) {
  *got = 0;
  const std::int32_t asked = count <= kMaxChunk ? count : kMaxChunk;
  // The chunk's arrays are read into buffers kept for the whole read, each as long as the longest
  // array one reply frame can hold: a chunk with more readings than asked for is read whole and
  // refused below, never cut off by the buffer. They are written before they are read, so they
  // are left unset when made.
  if (chunk_values_ == nullptr) {
    chunk_values_ = std::make_unique_for_overwrite<double[]>(kMostValues);
    chunk_seconds_ = std::make_unique_for_overwrite<std::int32_t[]>(kMostStamps);
    chunk_nanoseconds_ = std::make_unique_for_overwrite<std::int32_t[]>(kMostStamps);
  }
  net::Elements<double> values{chunk_values_.get(), kMostValues};
  net::Elements<std::int32_t> whole_seconds{chunk_seconds_.get(), kMostStamps};
  net::Elements<std::int32_t> nanoseconds{chunk_nanoseconds_.get(), kMostStamps};

  const net::Link link{session_->GetConnectionManager().GetClient(0), node_};
  // Only the wire can tell a copy: a chunk reply that comes twice, however late, must not be taken
  // as a later chunk's answer. The chunk goes with a sync request behind it, and the last chunk
  // reply before the sync's reply is the answer: a copy that comes while the chunk waits comes
  // before the answer and is superseded by it (net.h, fenced groups). The buffers hold the answer
  // once the group ends: each reply is read over the one before.
  double unused = 0;
  const std::int32_t status =
      net::AskLast(link, request::kReadChunk, asked, waitMilliseconds / 1000.0, &unused, &values,
                   &whole_seconds, &nanoseconds);
  if (status < 0 && values.count == 0) return status;
  // Readings, seconds and nanoseconds pair up by index; an answer whose arrays do not, or that
  // brings more than it was asked for, is not taken at all. (A reply superseded by a later one is
  // never judged.) An answer whose sync reply was refused is taken, and the failure returned.
  if (values.count != whole_seconds.count || values.count != nanoseconds.count) {
    return kErrUnexpectedResponse;
  }
  if (asked > 0 && values.count > asked) return kNetArgumentMismatch;
  TakeChunk(values.count);

  const std::span<const double> chunk(chunk_values_.get(), static_cast<std::size_t>(values.count));
  const bool over_range = std::ranges::any_of(chunk, [](double v) { return std::isnan(v); });
  *got = values.count;
  return over_range && status >= 0 ? kDmmOverRange : status;
}

void DmmFifo::TakeChunk(std::int32_t count) {
  const auto n = static_cast<std::size_t>(count);
  readings_->insert(readings_->end(), chunk_values_.get(), chunk_values_.get() + n);
  if (seconds_ != nullptr) {
    seconds_->insert(seconds_->end(), chunk_seconds_.get(), chunk_seconds_.get() + n);
  }
  if (fractions_ != nullptr) {
    for (std::size_t i = 0; i < n; ++i) fractions_->push_back(chunk_nanoseconds_[i] / 1e9);
  }
}

std::int32_t DmmFifo::GetFifoCount(std::int32_t* count) {
  if (count == nullptr) {
    ErrorManager& errors = session_->GetErrorManager();
    return errors.Check(errors.Report(kErrNullPointer, "DmmFifo::GetFifoCount", "fifoCount"));
  }
  const net::Link link{session_->GetConnectionManager().GetClient(0), node_};
  return net::Ask(link, request::kFIFOCount, count);
}
