/*
 * Turns the parsed scan list into per-slot scan buffers by replaying it: connects and breaks go
 * through the session's real route table, while relay words change only in working copies of the
 * commanded images. An entry first alters routes and images, then WriteStep moves the changed
 * words into the buffers, which send chunks as they go. The made pairs record what the replay
 * connected, so that breaks can find it and ReleaseMade can undo it. The outstanding count ties
 * chunks sent to replies still to be read.
 */
#include "libzelk/switch/switch_scan_compiler.h"

#include <algorithm>
#include <span>

#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/switch_state.h"
#include "libzelk/utils/kept_status.h"

namespace switching {

namespace {

// The unsigned cast makes the shift fill with zeros: 0xBAAD0001 gives 0xBAAD, while a signed shift
// of that negative value would give 0xFFFFBAAD and not match.
bool IsTransportFailure(std::int32_t status) {
  return (static_cast<std::uint32_t>(status) >> 16) == 0xBAADu;
}

}  // namespace

ScanCompilation::ScanCompilation(ImpSwitchState& state, bool clearConnections)
    : state_(state),
      entries_(state.scanSettings.entries),
      mode_(state.scanSettings.Mode),
      clearConnections_(clearConnections),
      client_(state.Session().GetConnectionManager().GetClient(0)),
      connected_ahead_(entries_.size(), false) {
  // Working images: assigned onto empty masks, so every word counts as changed and the first
  // step carries each slot's whole image.
  const path::RelayImages& commanded = state.moduleStore.CommandedImages();
  working_.resize(commanded.size());
  for (std::size_t i = 0; i < commanded.size(); ++i) working_[i].Assign(commanded[i]);

  const std::vector<std::int32_t> slots = state.SwitchSlots();
  // Buffers are indexed by slot: slots 2 and 5 give six buffers, of which only those two are bound
  // and the others are skipped later. Without slots, -1 + 1 leaves no buffers.
  std::int32_t highest = -1;
  for (std::int32_t slot : slots) highest = std::max(highest, slot);
  buffers_ = std::vector<utils::scanBuffer>(static_cast<std::size_t>(highest + 1));
  for (std::int32_t slot : slots) buffers_[static_cast<std::size_t>(slot)].Bind(client_, slot);
}

std::int32_t ScanCompilation::Compile() {
  // A chunk reply's warning lets the compilation go on and is kept unless a failure comes.
  std::int32_t status = 0;
  for (std::size_t l = 0; l < entries_.size() && status >= 0; ++l) {
    utils::Keep(&status, CompileEntry(l));
    status = CollectReplies(status);
  }
  if (status >= 0) {
    for (utils::scanBuffer& buffer : buffers_) {
      if (buffer.Client() == nullptr) continue;
      const std::int32_t rc = buffer.Flush();
      outstanding_ += buffer.TakeChunksSent();
      if (rc < 0) {
        status = rc;
        break;
      }
    }
  }
  // Every chunk sent gets its reply read, so that none is left for a later request; after a
  // transport failure the link is gone and nothing more is read.
  if (outstanding_ > 0 && (status >= 0 || !IsTransportFailure(status))) {
    const std::int32_t rc = utils::ReadScanListReplies(client_, outstanding_);
    if (status >= 0) utils::Keep(&status, rc);
  }
  outstanding_ = 0;
  return status;
}

std::int32_t ScanCompilation::CollectReplies(std::int32_t status) {
  const auto n = static_cast<std::int32_t>(buffers_.size());
  // With four slot indexes the limit is 8 - 2 = 6: at 7 outstanding chunks, 3 replies are read and
  // 4 stay open.
  if (outstanding_ <= 2 * n - n / 2) return status;
  const std::int32_t rc = utils::ReadScanListReplies(client_, outstanding_ - n);
  outstanding_ = n;
  return status < 0 ? status : utils::KeptStatus(status, rc);  // the first failure stays
}

std::int32_t ScanCompilation::CompileEntry(std::size_t l) {
  const ScanListEntry& e = entries_[l];
  const bool last = l + 1 == entries_.size();
  const bool hasPaths = !e.paths.empty();
  // In mode 300 a last entry with paths is followed by the step that opens them, so the last-step
  // flag moves to that step.
  const bool a = last && !(mode_ == 300 && hasPaths);
  const bool b = e.slash || (e.semicolon && !clearConnections_);
  const bool c = e.semicolon;
  const bool d = e.slash;

  std::int32_t status = 0;
  if (MergeWithNext(l, &status)) return status;

  status = DisconnectMadePairs(e.breakPairs);
  if (status == 0 && e.disconnectAll) status = DisconnectAllMade(false);
  if (status == 0) {
    // A merge has already closed these paths. Connecting them again would find the pairs in the
    // made list, where kErrPathExists counts as a failure.
    if (connected_ahead_[l]) {
      connected_ahead_[l] = false;
    } else {
      status = ConnectScanPaths(e.paths);
    }
  }
  if (status != 0) return status;

  if (mode_ == 301 && l > 0 && !entries_[l - 1].paths.empty()) {
    const auto& previous = entries_[l - 1].paths;
    // An entry that connects gets an extra step with old and new paths closed together, and the
    // old ones open in its own step. A wait entry writes no relay words, so there the old paths
    // must open before the extra step, or the change would stay unsent during the wait.
    const bool wait = e.waitCount >= 0;
    if (wait) status = DisconnectMadePaths(previous);
    if (status == 0) status = WriteStep(working_, -1, false, false, false, false);
    if (status == 0 && !wait) status = DisconnectMadePaths(previous);
    if (status != 0) return status;
  }

  status = WriteStep(working_, e.waitCount, a, b, c, d);
  if (status != 0) return status;

  if (mode_ == 300 && hasPaths) {
    status = DisconnectMadePaths(e.paths);
    if (status == 0) status = WriteStep(working_, -1, last, false, false, false);
  }
  return status;
}

bool ScanCompilation::MergeWithNext(std::size_t l, std::int32_t* status) {
  const ScanListEntry& e = entries_[l];
  if (mode_ != 302 || !e.backquoteBreaks || e.tildeBreaks || !e.paths.empty() ||
      e.breakPairs.empty()) {
    return false;
  }
  // Wait entries in between are passed over: they write no relay words, so the early connects stay
  // pending in the working images until the connecting entry's own step.
  std::size_t next = l + 1;
  while (next < entries_.size() && entries_[next].waitCount >= 0) ++next;
  if (next >= entries_.size()) return false;
  const ScanListEntry& n = entries_[next];
  if (n.paths.empty() || !n.breakPairs.empty() || n.disconnectAll) return false;

  path::RelayImages before = working_;
  *status = DisconnectMadePairs(e.breakPairs);
  if (*status == 0 && e.disconnectAll) *status = DisconnectAllMade(false);
  if (*status != 0) return true;
  // Words touched only by the break reach their final value in the merged step, so just the words
  // the connect changes are left for the next entry's step.
  for (BitMask& image : working_) image.MarkUnchanged();
  *status = ConnectScanPaths(n.paths);
  if (*status != 0) return true;
  connected_ahead_[next] = true;

  // Every bit not active on both sides goes to its rest level: a bit that rests at 1 (its
  // polarity bit set) is before OR after, any other before AND after.
  for (std::size_t slot = 0; slot < before.size(); ++slot) {
    const BitMask& after = working_[slot];
    const BitMask& polarity = state_.moduleStore.PolarityMask(static_cast<std::int32_t>(slot));
    for (std::int32_t w = 0; w < before[slot].WordCount(); ++w) {
      const std::uint32_t was = before[slot].GetWord(w);
      const std::uint32_t now = after.GetWord(w);
      // For was 0110, now 0101 and polarity 0010, the AND gives 0100 and the polarity part 0010,
      // together 0110: bit 2 is active on both sides and stays, bit 0 waits at 0, bit 1 at its
      // rest level 1.
      before[slot].SetWord(w, (now & was) | (polarity.GetWord(w) & (now | was)));
    }
  }
  *status = WriteStep(before, e.waitCount, false, e.slash || (e.semicolon && !clearConnections_),
                      e.semicolon, e.slash);
  return true;
}

std::int32_t ScanCompilation::WriteStep(path::RelayImages& images, std::int32_t waitCount, bool a,
                                        bool b, bool c, bool d) {
  const std::vector<BitMask>& latchResets = state_.moduleStore.LatchResetMasks();
  for (std::size_t slot = 0; slot < buffers_.size(); ++slot) {
    utils::scanBuffer& buffer = buffers_[slot];
    BitMask* image = slot < images.size() ? &images[slot] : nullptr;
    if (buffer.Client() == nullptr) {
      // A slot index without a switch module takes no words.
      if (image != nullptr) image->MarkUnchanged();
      continue;
    }
    std::int32_t rc = 0;
    if (waitCount < 0 && image != nullptr && image->ChangedWordCount() > 0) {
      const std::int32_t first = image->FirstChangedWord();
      const std::int32_t count = image->ChangedWordCount();
      if (first < 0 || first + count > image->WordCount()) return kErrScanListInternal;
      rc = buffer.AddRelayWords(first, count, image->GetWords().data() + first, a, b, c, d);
      // Marking comes before AndNot, so that words in which reset bits are cleared count as
      // changed again and go out with a later relay step.
      image->MarkUnchanged();
      // The latching relays' reset bits are released in the next step.
      if (slot < latchResets.size()) image->AndNot(latchResets[slot]);
    } else {
      rc = buffer.AddUnchangedSteps(waitCount < 0 ? 0 : waitCount, a, b, c, d);
    }
    outstanding_ += buffer.TakeChunksSent();
    if (rc != 0) return rc;
  }
  return kSuccess;
}

// ---- Route helpers, on the working images ----

std::vector<ScanCompilation::Made>::iterator ScanCompilation::FindMade(path::Channel* first,
                                                                       path::Channel* last) {
  return std::find_if(made_.begin(), made_.end(), [&](const Made& m) {
    return (m.first == first && m.last == last) || (m.first == last && m.last == first);
  });
}

std::int32_t ScanCompilation::ConnectScanPaths(
    const std::vector<std::vector<path::Channel*>>& paths) {
  path::RouteTable& routes = state_.routeTable;
  for (const std::vector<path::Channel*>& channels : paths) {
    if (channels.size() < 2) return kErrScanListInternal;
    path::Channel* first = channels.front();
    path::Channel* last = channels.back();
    // Two channels leave the route to the route table; three or more spell it out. Either way only
    // the two ends are recorded, and breaks go by those.
    const std::int32_t rc =
        channels.size() == 2 ? routes.Connect(first, last, working_)
                             : routes.SetPath(std::span<path::Channel* const>(channels), working_);
    const bool known = FindMade(first, last) != made_.end();
    if (rc == kErrPathExists && !known) {
      // Connected before the scan: accepted once, and left in place if the compilation fails.
      made_.push_back({first, last, true});
      continue;
    }
    // Also catches kErrPathExists for a pair already in the made list, so closing the same pair
    // twice without a break fails the compilation.
    if (rc != 0) return rc;
    made_.push_back({first, last, false});
  }
  return kSuccess;
}

std::int32_t ScanCompilation::DisconnectMadePair(path::Channel* first, path::Channel* last) {
  const auto it = FindMade(first, last);
  if (it == made_.end()) return kErrNoExplicitPath;
  const std::int32_t rc = state_.routeTable.Disconnect(first, last, working_);
  if (rc != 0) return rc;
  // Erased only after the route table let go, so a pair that failed to disconnect stays listed for
  // ReleaseMade.
  made_.erase(it);
  return kSuccess;
}

std::int32_t ScanCompilation::DisconnectMadePairs(
    const std::vector<std::pair<path::Channel*, path::Channel*>>& pairs) {
  for (const auto& [first, last] : pairs) {
    if (const std::int32_t rc = DisconnectMadePair(first, last); rc != 0) return rc;
  }
  return kSuccess;
}

std::int32_t ScanCompilation::DisconnectMadePaths(
    const std::vector<std::vector<path::Channel*>>& paths) {
  for (const std::vector<path::Channel*>& channels : paths) {
    if (channels.size() < 2) return kErrScanListInternal;
    if (const std::int32_t rc = DisconnectMadePair(channels.front(), channels.back()); rc != 0) {
      return rc;
    }
  }
  return kSuccess;
}

std::int32_t ScanCompilation::DisconnectAllMade(bool onlyOwn) {
  std::int32_t status = 0;
  std::vector<Made> kept;
  for (const Made& m : made_) {
    // A break-all inside the list passes false and so also opens accepted paths from before the
    // scan; ReleaseMade passes true and keeps them.
    if (onlyOwn && m.before) {
      kept.push_back(m);
      continue;
    }
    if (const std::int32_t rc = state_.routeTable.Disconnect(m.first, m.last, working_); rc != 0) {
      status = rc;
    }
  }
  made_ = std::move(kept);
  return status;
}

std::int32_t ScanCompilation::ReleaseMade() { return DisconnectAllMade(true); }

}  // namespace switching
