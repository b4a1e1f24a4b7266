#include "libzelk/libdmm/fifo_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "libzelk/libdmm/dmm_requests.h"
#include "libzelk/net/request.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/kept_status.h"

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
                 std::vector<double>* fractions, ChunkEscort* escort)
    : FifoReader(session, chunkTime, timeoutCode),
      node_(state->dmm_node),
      answers_(&state->chunk_answers),
      readings_(readings),
      seconds_(seconds),
      fractions_(fractions),
      escort_(escort),
      arrays_(state->chunk_arrays) {}

namespace {

// A 64-bit hash of bytes, eight at a time: to tell whether two chunk replies carried the same
// readings and stamps. It need not withstand a crafted collision: an instrument that crafted one
// could as well send wrong readings.
class ContentHash {
 public:
  // The elements an array of a reply holds, and their count.
  template <typename T>
  void Add(const net::Elements<T>& array) {
    Add(array.data, sizeof(T) * static_cast<std::size_t>(array.count));
  }

  // Words go into lanes of their own in turn, which the processor mixes side by side, for a
  // fraction of the time one lane would take over a chunk's 32 kilobytes.
  void Add(const void* data, std::size_t bytes) {
    constexpr int kLanes = 4;
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t lanes[kLanes];
    for (int i = 0; i < kLanes; ++i) lanes[i] = hash_ + static_cast<std::uint64_t>(i);
    for (; bytes >= sizeof lanes; bytes -= sizeof lanes, p += sizeof lanes) {
      for (int i = 0; i < kLanes; ++i) {
        std::uint64_t word;
        std::memcpy(&word, p + 8 * i, 8);
        lanes[i] = Mixed(lanes[i], word);
      }
    }
    hash_ = Mixed(hash_, bytes);
    for (const std::uint64_t lane : lanes) hash_ = Mixed(hash_, lane);
    for (; bytes > 0; --bytes, ++p) hash_ = Mixed(hash_, *p);
  }
  std::uint64_t value() const { return hash_; }

 private:
  static std::uint64_t Mixed(std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    return hash ^ (hash >> 29);
  }
  std::uint64_t hash_ = 0xCBF29CE484222325u;
};

}  // namespace

std::int32_t DmmFifo::Fill(std::int32_t count, std::int32_t waitMilliseconds, std::int32_t* got) {
  *got = 0;
  const std::int32_t asked = count <= kMaxChunk ? count : kMaxChunk;
  if (arrays_[0].values == nullptr) {
    for (ChunkArrays& arrays : arrays_) {
      arrays.values = std::make_unique_for_overwrite<double[]>(ChunkArrays::kMostValues);
      arrays.seconds = std::make_unique_for_overwrite<std::int32_t[]>(ChunkArrays::kMostStamps);
      arrays.nanoseconds = std::make_unique_for_overwrite<std::int32_t[]>(ChunkArrays::kMostStamps);
    }
  }
  double unused = 0;
  net::Elements<double> values;
  net::Elements<std::int32_t> whole_seconds;
  net::Elements<std::int32_t> nanoseconds;
  const auto read_into = [&](int set) {
    values = {arrays_[set].values.get(), ChunkArrays::kMostValues};
    whole_seconds = {arrays_[set].seconds.get(), ChunkArrays::kMostStamps};
    nanoseconds = {arrays_[set].nanoseconds.get(), ChunkArrays::kMostStamps};
  };
  read_into(0);

  // Each reply is judged as it comes, before the next is read: it is read into the arrays the best
  // candidate so far does not hold. A lone reply is never ranked; it pays only its hash.
  Candidate best;
  int into = 0;
  const auto judge = [&](std::int32_t result) {
    ContentHash hash;
    hash.Add(values);
    hash.Add(whole_seconds);
    hash.Add(nanoseconds);
    const Candidate now{.arrays = into,
                        .result = result,
                        .values = values.count,
                        .seconds = whole_seconds.count,
                        .nanoseconds = nanoseconds.count,
                        .hash = hash.value()};
    if (best.arrays < 0 || Rank(now) <= Rank(best)) best = now;
    into = 1 - best.arrays;
    read_into(into);
  };

  const net::Link link{session_->GetConnectionManager().GetClient(0), node_};
  bool fenced = false;
  std::int32_t status =
      net::SendFenced(link, request::kReadChunk, &fenced, asked, waitMilliseconds / 1000.0);
  if (status < 0) return status;
  const std::int32_t escorted = escort_ != nullptr ? escort_->Queue() : kSuccess;
  if (fenced) {
    status = net::ReceiveEach(link, request::kReadChunk, judge, &unused, &values, &whole_seconds,
                              &nanoseconds);
  } else {
    judge(net::Receive(link, request::kReadChunk, &unused, &values, &whole_seconds, &nanoseconds));
  }
  // The escort's replies come behind the chunk's, and are owed whatever became of the chunk. After
  // a link that failed they are dropped unjudged: the link's failure is the chunk's result, and the
  // next chunk asks again (their receives fail at once, their wait having ended with the chunk's,
  // and the transport drops them when they come). Else its verdict may refuse the chunk's readings.
  bool take = true;
  std::int32_t collected = escorted;
  if (escort_ != nullptr) {
    const bool link_failed = net_link_failed(fenced ? status : best.result);
    if (escorted < 0 || link_failed) {
      escort_->Drop();
    } else {
      collected = escort_->Collect(&take);
    }
  }
  if (!take) return collected;
  // The candidates came after a reply of the sync's code that came before any of them, and the
  // sync's reply did not follow: either that reply was the sync's own and the answer was lost (the
  // candidates are copies), or it was a copy and the sync's own reply was lost.
  if (status == kNetReplyInDoubt) status = Rank(best) == 3 ? kNetReplyMissing : kSuccess;
  if (best.arrays < 0 || status == kNetReplyMissing) return status;
  // An answer whose sync reply was refused is taken, and the failure returned.
  if (status >= 0) status = best.result;
  if (status < 0 && best.values == 0) return status;
  // Readings, seconds and nanoseconds pair up by index; an answer whose arrays do not, or that
  // brings more than it was asked for, is not taken at all.
  if (best.values != best.seconds || best.values != best.nanoseconds) {
    return kErrUnexpectedResponse;
  }
  if (asked > 0 && best.values > asked) return kNetArgumentMismatch;
  TakeChunk(best);
  if (best.values > 0) answers_->Add(best.hash);

  const std::span<const double> chunk(arrays_[best.arrays].values.get(),
                                      static_cast<std::size_t>(best.values));
  const bool over_range = std::ranges::any_of(chunk, [](double v) { return std::isnan(v); });
  *got = best.values;
  // A failure of the escort's own requests fails the chunk; its readings are the caller's all the
  // same.
  return utils::KeptStatus(over_range && status >= 0 ? kDmmOverRange : status, collected);
}

int DmmFifo::Rank(const Candidate& candidate) const {
  if (candidate.values == 0) return 2;
  return answers_->Holds(candidate.hash) ? 3 : 1;
}

void DmmFifo::TakeChunk(const Candidate& answer) {
  const ChunkArrays& arrays = arrays_[answer.arrays];
  const auto n = static_cast<std::size_t>(answer.values);
  readings_->insert(readings_->end(), arrays.values.get(), arrays.values.get() + n);
  if (seconds_ != nullptr) {
    seconds_->insert(seconds_->end(), arrays.seconds.get(), arrays.seconds.get() + n);
  }
  if (fractions_ != nullptr) {
    for (std::size_t i = 0; i < n; ++i) fractions_->push_back(arrays.nanoseconds[i] / 1e9);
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
