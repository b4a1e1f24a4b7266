// The state that every object of the DMM sub-driver shares: whether the DMM is initialised, the
// node its requests go to, the reset count, the named-configuration ids, the cached range, the
// answers its reading chunks carried and the arrays their replies are read into.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "libzelk/net/net.h"
#include "libzelk/session/state.h"

class LibSession;

// The answers of the reading chunks that carried readings and were taken, as hashes of their
// content: the last kCount of them. A chunk reply equal to one of them, byte for byte, is taken
// for a copy of that answer when it competes with other replies for a chunk (DmmFifo).
class ChunkAnswers {
 public:
  // Copies come within a few chunks of their answer. One that the link holds back past this many
  // later answers with readings is not known as a copy, and ranks as a new answer.
  static constexpr std::size_t kCount = 1024;

  void Add(std::uint64_t hash) {
    hashes_[next_] = hash;
    next_ = (next_ + 1) % kCount;
    if (held_ < kCount) ++held_;
  }
  bool Holds(std::uint64_t hash) const {
    for (std::size_t i = 0; i < held_; ++i) {
      if (hashes_[i] == hash) return true;
    }
    return false;
  }

 private:
  std::array<std::uint64_t, kCount> hashes_{};
  std::size_t next_ = 0;
  std::size_t held_ = 0;
};

// Where the replies of a reading chunk are read (DmmFifo): two sets, each array as long as the
// longest array one reply frame can hold, so a reply with more readings than asked for is read
// whole and refused, never cut off. Made at the first chunk and kept for the session, so that a
// read of a few readings does not allocate and free a frame's worth of memory each time; written
// before they are read, so left unset when made.
struct ChunkArrays {
  static constexpr std::int32_t kMostValues = kNetMaxPayload / sizeof(double);
  static constexpr std::int32_t kMostStamps = kNetMaxPayload / sizeof(std::int32_t);
  std::unique_ptr<double[]> values;
  std::unique_ptr<std::int32_t[]> seconds;
  std::unique_ptr<std::int32_t[]> nanoseconds;
};

class ImpDmmState : public State {
 public:
  // The module type of the DMM.
  static constexpr std::int32_t kLibraryType = 2;

  std::int32_t GetLibraryType() const override { return kLibraryType; }
  // A simulated session without a slot list gets the default slot.
  bool UseDefaultSlot() const override { return true; }

  // Counted up by every successful utility reset; the DMM scan drops its cached settings when
  // the count changes.
  std::int32_t reset_count = 0;
  // The index of the DMM module's slot record in the session's slot table, -1 until the DMM is
  // brought up; every DMM request goes to this node on client 0.
  std::int32_t dmm_node = -1;
  // Named configurations held on the instrument, by name.
  std::map<std::string, std::int32_t> configuration_ids;

  // Rebuilds the configuration ids from the instrument's list; kDmmConfigurationMapInconsistent
  // (the table left empty) when its count is negative or its names and ids do not pair up. A
  // count of 0 is an empty store. Neither traced nor checked.
  [[nodiscard]] std::int32_t RefreshConfigurationIds(LibSession& session);
  // The id of the named configuration (exact match), or kDmmConfigurationMissing with `id` left
  // as it was.
  [[nodiscard]] std::int32_t FindConfigurationId(std::string_view name, std::int32_t* id) const;
  // The cached Range, also the scale of simulated readings.
  double range = 300.0;
  // The answers the DMM's reading chunks carried, for as long as the session.
  ChunkAnswers chunk_answers;
  // The arrays the reading chunks' replies are read into.
  std::array<ChunkArrays, 2> chunk_arrays;
};
