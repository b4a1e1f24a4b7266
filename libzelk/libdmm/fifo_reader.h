// The chunked read of a reading memory. Each chunk asks the module for at most a chunk's worth of
// readings and lets it wait at most the chunk time; the loop repeats chunks, with the link's
// time-out raised to the chunk time plus 5 s, until the wanted count has arrived or the caller's
// budget is spent. Only chunks that come back without readings spend budget, by their wait.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "libzelk/libdmm/imp_dmm_state.h"
#include "libzelk/net/net.h"
#include "libzelk/session/lib_session.h"

class FifoReader {
 public:
  FifoReader(LibSession* session, std::int32_t chunkTime, std::int32_t timeoutCode);
  virtual ~FifoReader() = default;

  // Reads `count` readings (-1: whatever the memory holds, sized by the memory's count when it
  // is not empty) within `maxTime` milliseconds (-1: without end). The last chunk's status; the
  // time-out code when the budget is spent first. The link time-out is restored also on failure.
  std::int32_t Read(std::int32_t count, std::int32_t maxTime);

  // One chunk: asks for `count` readings (at most a chunk's worth; -1 as it is), lets the module
  // wait `waitMilliseconds`, appends what arrives and says how many in `got`.
  virtual std::int32_t Fill(std::int32_t count, std::int32_t waitMilliseconds,
                            std::int32_t* got) = 0;
  // The number of readings in the memory.
  virtual std::int32_t GetFifoCount(std::int32_t* count) = 0;

 protected:
  LibSession* session_;
  std::int32_t timeout_code_;
  std::int32_t chunk_time_;
  std::int32_t link_timeout_seconds_;
  std::int32_t link_timeout_nanoseconds_ = 0;
};

// The DMM's reading memory, for one read into the caller's vectors: every chunk's readings are
// appended to `readings`, and their stamps (whole seconds and the fraction) to `seconds` and
// `fractions` when those are given. Vectors the caller keeps from one read to the next are filled
// in the memory they already hold.
//
// A chunk's content never decides that it is a copy: a genuine chunk can equal the one before byte
// for byte (a steady input, whole-second stamps), and stamps may step back (the clock is set).
// Each chunk goes as a fenced group (net::AskLast): a sync request behind it in the same flight,
// and the last chunk reply before the sync's reply is the chunk's answer. A copy of an earlier
// chunk reply that comes while the chunk waits is superseded by the answer; one that comes after
// the group is dropped, or superseded in the next chunk's group. What it still cannot tell:
// - a copy of an earlier chunk reply that comes between the answer and the sync's reply is taken
//   as the answer: its readings come out twice and the answer's are lost, with success (the
//   window is the gap between two replies the instrument writes one after the other);
// - an answer lost while a copy came is a double fault: the copy is taken.
// A chunk whose answer was lost (the sync's reply came first) fails the read with
// kNetReplyMissing. When the sync's reply does not come, the last chunk reply is the answer once
// the chunk's and the sync's waits together reach the link time-out, counted from the chunk
// request. Without a sync request free the chunk goes alone and its first reply is its answer.
class DmmFifo : public FifoReader {
 public:
  // The most readings one chunk asks for.
  static constexpr std::int32_t kMaxChunk = 2000;

  DmmFifo(LibSession* session, std::int32_t chunkTime, std::int32_t timeoutCode, ImpDmmState* state,
          std::vector<double>* readings, std::vector<double>* seconds,
          std::vector<double>* fractions);

  std::int32_t Fill(std::int32_t count, std::int32_t waitMilliseconds, std::int32_t* got) override;
  std::int32_t GetFifoCount(std::int32_t* count) override;

 private:
  // Appends the `count` readings read into the buffers below to the caller's vectors.
  void TakeChunk(std::int32_t count);

  std::int32_t node_;
  std::vector<double>* readings_;
  std::vector<double>* seconds_;
  std::vector<double>* fractions_;
  // Where each chunk's arrays are read, kept from one chunk to the next: each as long as the
  // longest array one reply frame can hold, made at the first chunk.
  static constexpr std::int32_t kMostValues = kNetMaxPayload / sizeof(double);
  static constexpr std::int32_t kMostStamps = kNetMaxPayload / sizeof(std::int32_t);
  std::unique_ptr<double[]> chunk_values_;
  std::unique_ptr<std::int32_t[]> chunk_seconds_;
  std::unique_ptr<std::int32_t[]> chunk_nanoseconds_;
};
