// The chunked read of a reading memory. Each chunk asks the module for at most a chunk's worth of
// readings and lets it wait at most the chunk time; the loop repeats chunks, with the link's
// time-out raised to the chunk time plus 5 s, until the wanted count has arrived or the caller's
// budget is spent. Only chunks that come back without readings spend budget, by their wait.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "libzelk/libdmm/imp_dmm_state.h"
#include "libzelk/net/net.h"
#include "libzelk/session/lib_session.h"

// Requests that go with every chunk of a read of the DMM's memory (DmmFifo): queued right behind
// the chunk's request, and their replies read once the chunk's answer is in. The mainframe serves a
// connection's requests in order, so they are answered after the chunk's readings were taken: a
// scan's caller asks there whether every module that routes the readings still ran then. Every
// request sent is owed its reply whatever becomes of the chunk, so each chunk reads or gives up the
// replies of its own requests, by Collect or Drop: a reply left owed would answer the next chunk's
// question.
class ChunkEscort {
 public:
  virtual ~ChunkEscort() = default;
  // Queues the requests; a failure fails the chunk, which then drops the replies of those sent
  // (its readings are taken).
  [[nodiscard]] virtual std::int32_t Queue() = 0;
  // Reads their replies and sets `*take` to whether the chunk's readings may be taken: when not,
  // the chunk fails with the result and its readings are dropped; else a failure or a warning of
  // the result is the chunk's, which hands its readings to the caller all the same.
  [[nodiscard]] virtual std::int32_t Collect(bool* take) = 0;
  // Reads their replies, or gives them up, without judging them: the chunk failed with a failure
  // of its own (its link, or the queueing), which stays its result. What they would have told is
  // asked again by the next chunk.
  virtual void Drop() = 0;
};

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
// A chunk reply may come more than once (the link or the instrument repeats it), and a copy must
// never hand its readings out a second time. Each chunk goes as a fenced group (net.h): a sync
// request behind it in the same flight, and every chunk reply that comes before the sync's reply
// is a candidate for the chunk's answer. A lone candidate is the answer, whatever it holds: a
// genuine chunk can equal an earlier one byte for byte (a steady input, whole-second stamps), and
// stamps may step back (the clock is set). Among several (copies of earlier chunk replies came
// while the chunk waited, or between its answer and the sync's reply), the last of the best rank
// is the answer:
//   1. one that carries readings equal to no earlier answer;
//   2. one without readings, whatever its status (every empty answer is like every other; a reply
//      that could not be read leaves none);
//   3. one whose readings equal an earlier answer's byte for byte (ChunkAnswers: the last 1024).
// A copy of an earlier chunk reply that comes after the sync's reply is dropped by the transport,
// or is a candidate of the next chunk. When the sync's reply does not come, the last candidate of
// the best rank is the answer once the chunk's and the sync's waits together reach the link
// time-out, counted from the chunk request. A reply of the sync's code that comes before any
// candidate does not end the group: it is a copy, or the sync's reply after a lost answer. If the
// group then runs out of time (one link time-out after the chunk request) with no candidate since,
// the answer was lost, and the read fails with kNetReplyMissing. With candidates since
// (kNetReplyInDoubt), the best is the answer unless it ranks 3, a copy: then the answer was lost
// too. After a group that lost both its replies, a sync request goes ahead of the next chunk,
// alone, and its reply is awaited before the chunk goes (until one link time-out after that
// request, by the clock: without it the read fails and sends no chunk); the chunk then goes fenced,
// with a sync request behind it, and a copy that comes while it waits is one of its candidates.
// Only when the replies of both sync requests are owed (three lost replies) does the chunk go
// alone: its first reply is its answer, waited for until one link time-out after the chunk
// request, by the clock.
//
// What it still cannot tell:
// - a genuine answer with readings equal byte for byte to an earlier answer (rank 3), met in its
//   group by a copy of another earlier answer: a copy of an empty one (rank 2), before or after it,
//   is taken and the answer's readings are lost. The read fails with the timeout code at once,
//   for the empty reply spent the chunk's wait (counting the time it took instead would let the
//   read go on and hand out later readings with success, the loss unreported). Of one with
//   readings (rank 3), the later of the two is taken, so a copy that comes between the answer and
//   the sync's reply hands its readings out twice and loses the answer's, with status 0;
// - a copy of an answer older than the last 1024 answers with readings ranks as a new answer: when
//   it comes between the answer and the sync's reply, it is taken as above;
// - a lost answer met by a copy of an earlier empty reply after its sync reply (kNetReplyInDoubt,
//   the copy ranks 2): the copy is the answer, and the read fails with the timeout code after one
//   link time-out instead of kNetReplyMissing;
// - three lost replies that leave the replies of both sync requests owed (net.h): the next chunk
//   goes alone, its reply is taken for the lost one's, and the read fails with kNetTimeout one link
//   time-out after the chunk request, its chunk lost; one or two reads fail so before the chunks go
//   fenced again. A group that lost both replies and then a refused reply of the sync request
//   awaited alone (a header frame cut short: that read fails at once, sending no chunk) leave the
//   same state. A link that stalls for more than two link time-outs leaves it too, and a copy of an
//   earlier answer that comes while the lone chunk waits is then its answer: that read hands the
//   copy's readings out again, with success, and its own are lost (two faults). A lone chunk's
//   reply refused for its frames is given up for the refusal, and the next chunk has no place: the
//   session gives the connection up at the next read;
// - the double faults of net.h, whose only candidate is a copy.
class DmmFifo : public FifoReader {
 public:
  // The most readings one chunk asks for.
  static constexpr std::int32_t kMaxChunk = 2000;

  // `escort`, when given, goes with every chunk.
  DmmFifo(LibSession* session, std::int32_t chunkTime, std::int32_t timeoutCode, ImpDmmState* state,
          std::vector<double>* readings, std::vector<double>* seconds,
          std::vector<double>* fractions, ChunkEscort* escort = nullptr);

  std::int32_t Fill(std::int32_t count, std::int32_t waitMilliseconds, std::int32_t* got) override;
  std::int32_t GetFifoCount(std::int32_t* count) override;

 private:
  // A candidate for a chunk's answer: the arrays it was read into, its receive's result, how many
  // readings and stamps it holds, and a hash of them.
  struct Candidate {
    int arrays = -1;  // none yet
    std::int32_t result = 0;
    std::int32_t values = 0;
    std::int32_t seconds = 0;
    std::int32_t nanoseconds = 0;
    std::uint64_t hash = 0;
  };

  // 1, 2 or 3, as the list above says.
  int Rank(const Candidate& candidate) const;
  // Appends the answer's readings to the caller's vectors.
  void TakeChunk(const Candidate& answer);

  std::int32_t node_;
  ChunkAnswers* answers_;
  std::vector<double>* readings_;
  std::vector<double>* seconds_;
  std::vector<double>* fractions_;
  ChunkEscort* escort_;
  // The state's two sets (ChunkArrays): a reply is read into the set the best candidate so far
  // does not hold.
  std::array<ChunkArrays, 2>& arrays_;
};
