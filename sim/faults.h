// Faults that tests ask the simulated instrument to commit on its replies.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace sim {

enum class FaultKind {
  kDelay,            // answer after `delay`
  kWithhold,         // never answer this request (later requests are answered)
  kWithStatus,       // answer `status` alone, without carrying the request out
  kWarning,          // carry the request out and answer it with its values, its status word
                     // `status` (a warning) where the request succeeded
  kCloseMidFrame,    // send the reply up to the middle of its payload frame, then close
  kWrongMagic,       // reply header frame starts with a byte other than 0xB6
  kWrongTag,         // reply header carries the tag of the next frame count
  kLengthBit15,      // reply header frame's length word has bit 15 set
  kWrongCode,        // reply carries the request's code instead of its complement
  kWrongNode,        // reply frames carry the next node id
  kWrongHeaderNode,  // the reply's header frame carries the next node id, its payload frame its own
  kShortHeader,      // reply header frame holds only tag and flags (4 bytes; `HeaderBytes`: fewer)
  kStrayFrame,       // a frame of 4 bytes (0xDEADBEEF) of the reply's node ahead of the reply,
                     // outside the frames counted for the tags
  kArrayCountTooLarge,  // the reply's first array count is 1000 more than its elements
  kNoPayload,           // the request is carried out, but its reply has no payload frame
  kEmptyPayload,        // the request is carried out, but its reply's payload frame holds no
                        // bytes, not even the status word
  kPayloadWithheld,     // the reply's header frame says a payload frame follows, which never
                        // comes; the frames after it are tagged after the header frame alone
  kDuplicate,           // the reply is sent again right after it (`copies` times), each copy a
                        // frame pair of its own
  kLateCopy,            // the reply, and a copy of it later: `delay` after it (also while a later
                        // request waits), or right after the `after_replies`-th reply after it
  // Faults of the DMM's reading chunk (0x0002003E), committed by its handler:
  kUnequalArrays,    // the nanoseconds array is one entry short
  kSurplusReadings,  // one reading more than asked for (the oldest delivered twice)
  kEmptySuccess,     // success without any reading, whatever is available
  kPartialTimeout,   // half of what was asked for, with the wait's time-out status
  // Its stamp faults, overriding the memory's always rising stamps:
  kStampsStepBack,     // the stamps an hour earlier, as when the clock is set back
  kWholeSecondStamps,  // the stamps in whole seconds (nanoseconds 0)
};

// A fault applied to the next `times` requests that match `code` and `node` (either may be left
// open to match any), after the first `skip` of them, e.g.
//   Fault(FaultKind::kWrongTag).OnCode(0x7FFF0003).OnNode(3).Times(2)
//   Fault(FaultKind::kDelay).WithDelay(std::chrono::milliseconds(300))
//   Fault(FaultKind::kWithStatus).WithStatus(0x8000800B).OnCode(0x7FFF001E).OnNode(3)
//   Fault(FaultKind::kWarning).WithStatus(0x00010005).OnCode(0x7FFF0013).OnNode(3)
//   Fault(FaultKind::kLateCopy).OnCode(0x0002003E).WithDelay(std::chrono::milliseconds(50))
//   Fault(FaultKind::kLateCopy).OnCode(0x0002003E).AfterReplies(1)
struct Fault {
  explicit Fault(FaultKind fault_kind) : kind(fault_kind) {}
  Fault& OnCode(std::uint32_t request_code) { code = request_code; return *this; }
  Fault& OnNode(int node_id) { node = node_id; return *this; }
  Fault& WithStatus(std::int32_t refusal) {
    status = refusal;
    return *this;
  }
  Fault& Times(int count) { times = count; return *this; }
  Fault& WithDelay(std::chrono::milliseconds d) { delay = d; return *this; }
  Fault& Copies(int count) {
    copies = count;
    return *this;
  }
  Fault& Skipping(int count) {
    skip = count;
    return *this;
  }
  Fault& AfterReplies(int count) {
    after_replies = count;
    return *this;
  }
  Fault& HeaderBytes(int count) {
    header_bytes = count;
    return *this;
  }

  FaultKind kind;
  std::optional<std::uint32_t> code;
  std::optional<int> node;
  std::int32_t status = 0;  // for kWithStatus and kWarning
  int times = 1;
  int skip = 0;                        // matching requests let pass before the fault applies
  std::chrono::milliseconds delay{0};  // for kDelay and kLateCopy
  int copies = 1;                      // for kDuplicate
  int after_replies = 0;               // for kLateCopy: 0 to send the copy after `delay`
  int header_bytes = 4;                // for kShortHeader: what is left of the header frame, 0 to 7
};

// Pending faults, oldest first. Not thread-safe: the simulator guards it.
class FaultPlan {
 public:
  void Add(const Fault& fault);
  void Clear() { pending_.clear(); }
  // The first pending fault that matches the request, with one of its uses consumed.
  std::optional<Fault> Take(int node, std::uint32_t code);
  bool empty() const { return pending_.empty(); }

 private:
  std::deque<Fault> pending_;
};

}  // namespace sim
