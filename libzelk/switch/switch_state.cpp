/*
 * Keeps a commanded bit image per switch slot and brings the hardware into line with it. An apply
 * writes the changed words, optionally reads them back and compares, and then settles: words that
 * arrived lose their change marks, and the others stay marked so that the next apply sends them
 * again. The passes share the images' change marks and a `failed` vector, so their order matters:
 * the marks must last until the settle step. Relay reads go to the hardware, or to the image while
 * simulating. Closing and resetting put the latch, scan settings, routes and images back together.
 */
#include "libzelk/switch/switch_state.h"

#include <algorithm>

#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/switch_requests.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/string_utils.h"

namespace req = switching::request;

namespace {

// Whether the image has words to send.
bool HasChanges(const BitMask& image) {
  // Both tests must hold before the first index may serve as an offset into the word array, as the
  // write pass does.
  return image.ChangedWordCount() > 0 && image.FirstChangedWord() >= 0;
}

}  // namespace

// The session is kept by address, here and in the scan settings, so it must outlive this object.
ImpSwitchState::ImpSwitchState(LibSession& session)
    : attenuators(session), parallelIOs(session), scanSettings(session), session_(&session) {}

// The list is built anew on each call. The apply passes index `failed` by position in this list,
// not by slot index, so the set of switch slots must stay the same during an apply.
std::vector<std::int32_t> ImpSwitchState::SwitchSlots() const {
  return session_->GetConnectionManager().GetSlotIndexesOfType(kSwitchModuleType);
}

// Links to different slots share client 0 and differ in the slot index alone.
net::Link ImpSwitchState::SlotLink(std::int32_t slotIndex) const {
  return {session_->GetConnectionManager().GetClient(0), slotIndex};
}

std::int32_t ImpSwitchState::CheckScanning(bool requireScanning) {
  bool scanning = false;
  const std::int32_t status = scanSettings.IsScanning(&scanning);
  // A failure goes out before the flag is looked at, since `scanning` may still hold its starting
  // value, which would pass for an idle instrument.
  if (status < 0) return status;
  if (requireScanning && !scanning) return kErrNotScanning;
  if (!requireScanning && scanning) return kErrScanning;
  return status;  // 0, or the warning of a reply that answered
}

std::int32_t ImpSwitchState::CheckRelayMode(bool individualMode) const {
  return session_->GetState().individual_relay_mode == individualMode ? kSuccess
                                                                      : kErrWrongRelayMode;
}

// ---- Apply and verify -------------------------------------------------------------------------

std::int32_t ImpSwitchState::ApplyRelayImages() {
  // A latched fault refuses the apply before anything is sent; the images keep their changes.
  if (faultLatch == 1) return kErrRelayVerify;
  const std::vector<std::int32_t> slots = SwitchSlots();
  std::vector<bool> failed(slots.size(), false);
  std::int32_t status = WriteChangedWords(failed);
  if (status >= 0 && verifyRelayState) {
    utils::Keep(&status, VerifyChangedWords(failed));
    // Every reply is read by now: the error line is driven once, after the latch is set.
    if (status == kErrRelayVerify) {
      if (HasErrorLine()) {
        faultLatch = 1;
        (void)DriveErrorLine(errorSetValue);  // the fault is what the caller must hear of
      }
    } else if (status >= 0 && faultLatch != 2 && HasErrorLine()) {
      // State 2 keeps later clean applies from driving the line again. A verify that merely warned
      // counts as clean here.
      faultLatch = 2;
      utils::Keep(&status, DriveErrorLine(errorClearValue));
    }
  }
  // Without hardware nothing is settled: the images keep their change marks and their latch-reset
  // bits.
  if (session_->GetConnectionManager().IsSimulating()) return status;
  // This runs after a failure too, so that slots whose words did arrive are not sent them again.
  return Settle(failed, status);
}

// Sends to all slots first and reads the replies afterwards, so the modules can work at the same
// time. A send that fails ends the sending, but the replies to the earlier sends are still
// collected. No change mark is cleared here, which lets the verify pass find the same words.
std::int32_t ImpSwitchState::WriteChangedWords(std::vector<bool>& failed) {
  const std::vector<std::int32_t> slots = SwitchSlots();
  std::int32_t status = 0;
  std::size_t sent = 0;
  for (; sent < slots.size(); ++sent) {
    const BitMask& image = moduleStore.CommandedImage(slots[sent]);
    if (!HasChanges(image)) continue;
    const std::int32_t first = image.FirstChangedWord();
    // The words go out as one run: with a first changed word of 2 and a count of 3, words 2, 3 and
    // 4 are sent.
    const net::Words words{image.GetWords().data() + first, image.ChangedWordCount()};
    const std::int32_t rc =
        net::Send(SlotLink(slots[sent]), req::kWriteRelayWords, req::kAllRelays, first, words);
    if (rc != 0) {
      status = rc;
      break;
    }
  }
  // A slot not reached, the one whose send failed included, keeps its words for the next apply.
  for (std::size_t i = sent; i < slots.size(); ++i) {
    failed[i] = HasChanges(moduleStore.CommandedImage(slots[i]));
  }
  for (std::size_t i = 0; i < sent; ++i) {
    if (!HasChanges(moduleStore.CommandedImage(slots[i]))) continue;
    const std::int32_t rc = net::Receive(SlotLink(slots[i]), req::kWriteRelayWords);
    if (rc < 0) failed[i] = true;  // a warned write arrived
    utils::Keep(&status, rc);
  }
  return status;
}

std::int32_t ImpSwitchState::VerifyChangedWords(std::vector<bool>& failed) {
  const std::vector<std::int32_t> slots = SwitchSlots();
  std::int32_t status = 0;
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const BitMask& image = moduleStore.CommandedImage(slots[i]);
    if (!HasChanges(image)) continue;
    // Read-back words are requested just for slots that have at least one relay able to report its
    // state.
    const bool readBack = moduleStore.ReadBackAvailableMask(slots[i]).CountSetBits() > 0;
    asked.push_back(i);
    const std::int32_t rc = net::Send(SlotLink(slots[i]), req::kReadRelayWords, req::kAllRelays,
                                      image.FirstChangedWord(), image.ChangedWordCount(),
                                      readBack ? req::kWithReadBack : req::kDrivenOnly);
    if (rc != 0) {
      status = rc;
      break;
    }
  }
  const bool sendFailed = status != 0;
  if (sendFailed) {
    // Slots left unasked are not known to be right: their words go again with the next apply.
    for (std::size_t i = asked.empty() ? 0 : asked.back() + 1; i < slots.size(); ++i) {
      failed[i] = HasChanges(moduleStore.CommandedImage(slots[i]));
    }
  }
  bool faulty = false;
  for (std::size_t i : asked) {
    const std::int32_t slot = slots[i];
    req::Words driven;
    req::Words readBack;
    const std::int32_t rc = net::Receive(SlotLink(slot), req::kReadRelayWords, &driven, &readBack);
    // Once a fault is found its code stays the result; a later receive failure must not replace
    // it, because the caller sets the latch on exactly that code.
    if (!faulty) utils::Keep(&status, rc);
    // After a broken send pass no reply is compared, so the slots asked are marked as well and
    // their words go again.
    if (rc < 0 || sendFailed) {
      failed[i] = true;
      continue;
    }
    // A warned reply's words are compared like any other's.
    if (faulty || status < 0) continue;
    const BitMask& image = moduleStore.CommandedImage(slot);
    const BitMask& available = moduleStore.ReadBackAvailableMask(slot);
    const BitMask& inverted = moduleStore.ReadBackInvertedMask(slot);
    const std::int32_t first = image.FirstChangedWord();
    for (std::int32_t w = first;
         w < image.WordCount() && static_cast<std::size_t>(w - first) < driven.size(); ++w) {
      const std::size_t at = static_cast<std::size_t>(w - first);
      const std::uint32_t commanded = image.GetWord(w);
      const std::uint32_t got = driven[at];
      const std::uint32_t sensed = at < readBack.size() ? readBack[at] : 0;
      const std::uint32_t checked = got & available.GetWord(w);
      // The driven word must equal the commanded one, and each driven-on relay with read-back must
      // also sense as on after inversion. With got 0b0110, available 0b0100 and inverted 0b0100, a
      // sensed 0 gives 0b0100 and passes; a sensed 0b0100 gives 0 and is a fault.
      if (got != commanded || checked != (checked & (inverted.GetWord(w) ^ sensed))) {
        faulty = true;
        failed[i] = true;
        status = kErrRelayVerify;
        break;
      }
    }
  }
  return status;
}

// Needs a valid errorParallelIO, which the callers check through HasErrorLine.
std::int32_t ImpSwitchState::DriveErrorLine(std::int32_t value) {
  Parallelio& port = parallelIOs[errorParallelIO];
  if (!port.IsSoft()) {
    // The data goes first and the output enable second, so the line already holds the new value
    // when it starts to drive.
    std::int32_t status = port.WriteDataMasked(value, errorMask);
    if (status >= 0) utils::Keep(&status, port.WriteOutputEnableMaskMasked(~0, errorMask));
    return status;
  }
  // A soft line's bits live in the commanded image and go out by a write pass of their own: no
  // verify, no latch refusal, so the line shows the fault although the latch holds.
  port.WriteImageBits(static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(errorMask));
  std::vector<bool> failed(SwitchSlots().size(), false);
  return WriteChangedWords(failed);
}

std::int32_t ImpSwitchState::Settle(const std::vector<bool>& failed, std::int32_t status) {
  const std::vector<std::int32_t> slots = SwitchSlots();
  std::vector<std::size_t> waiting;
  bool sending = true;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    BitMask& image = moduleStore.CommandedImage(slots[i]);
    const BitMask& latchReset = moduleStore.LatchResetMask(slots[i]);
    if (failed[i]) {
      // The words may not have arrived: they go again, pulse bits included, with the next apply.
      continue;
    }
    // The marks are cleared before the reset bits, so that clearing those bits counts as a new
    // change. With image 0b0101 and reset mask 0b0100 the image becomes 0b0001 and is marked, and
    // the next apply ends the pulse. In the other order the hardware would keep the reset bit
    // driven.
    image.MarkUnchanged();
    image.AndNot(latchReset);
    // Changes left at this point come from the cleared reset bits, so just the slots that were
    // pulsed are asked to wait. After a failed send the loop goes on without sending, since the
    // remaining images still need their marks updated.
    if (verifyRelayState || !HasChanges(image) || !sending) continue;
    const std::int32_t rc =
        net::Send(SlotLink(slots[i]), req::kWaitForSettled, req::kMaxSettleWait);
    if (rc != 0) {
      status = rc;
      sending = false;
      continue;
    }
    waiting.push_back(i);
  }
  for (std::size_t i : waiting) {
    std::int32_t settled = 1;
    const std::int32_t rc = net::Receive(SlotLink(slots[i]), req::kWaitForSettled, &settled);
    // A warned reply's flag counts: relays not settled fail the apply.
    utils::Keep(&status, rc < 0 ? rc : (settled == 0 ? kErrMaxTimeExceeded : rc));
  }
  return status;
}

// ---- Reading the relays ------------------------------------------------------------------------

std::int32_t ImpSwitchState::ReadBackRelayStates() {
  std::int32_t status = 0;
  for (std::int32_t slot : SwitchSlots()) {
    const std::int32_t count = moduleStore.ResetImage(slot).WordCount();
    // The driven words alone are asked for and used: the read-back words may be missing.
    req::Words driven;
    const std::int32_t rc = net::Ask(SlotLink(slot), req::kReadRelayWords, req::kAllRelays, 0,
                                     count, req::kDrivenOnly, &driven, nullptr);
    utils::Keep(&status, rc);
    // A slot that could not be read keeps its old image and its pending changes.
    if (rc < 0) continue;
    BitMask& image = moduleStore.CommandedImage(slot);
    image.SetWords(driven);
    // These words came from the hardware, so the next apply need not send them back.
    image.MarkUnchanged();
  }
  return status;
}

std::int32_t ImpSwitchState::ReadRelayBits(std::int32_t slotIndex,
                                           const std::vector<std::int32_t>& bitOffsets,
                                           std::uint32_t* outBits) {
  *outBits = 0;
  // The result has 32 bits; offsets past the first 32 are ignored.
  const std::size_t n = std::min<std::size_t>(bitOffsets.size(), 32);
  const BitMask& image = moduleStore.CommandedImage(slotIndex);
  if (session_->GetConnectionManager().IsSimulating()) {
    for (std::size_t i = 0; i < n; ++i) {
      if (image.TestBit(bitOffsets[i])) *outBits |= 1u << i;
    }
    return kSuccess;
  }
  // One request covers the span from the lowest to the highest offset, so that a single reply
  // serves all the bits.
  std::int32_t lowest = -1;
  std::int32_t highest = -1;
  for (std::size_t i = 0; i < n; ++i) {
    if (bitOffsets[i] < 0) continue;
    if (lowest < 0 || bitOffsets[i] < lowest) lowest = bitOffsets[i];
    highest = std::max(highest, bitOffsets[i]);
  }
  if (lowest < 0) return kSuccess;  // nothing to read
  RelayWords words;
  const std::int32_t rc = ReadRelayWords(slotIndex, lowest, highest, &words);
  if (rc < 0) return rc;
  const std::int32_t first = words.first;
  const std::vector<std::uint32_t>& driven = words.driven;
  const std::vector<std::uint32_t>& readBack = words.readBack;
  const BitMask& available = moduleStore.ReadBackAvailableMask(slotIndex);
  const BitMask& inverted = moduleStore.ReadBackInvertedMask(slotIndex);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t h = bitOffsets[i];
    if (h < 0) continue;
    // The reply starts at word `first`, not at word 0. For offsets 40 and 70, `first` is 1; offset
    // 70 is then at p = 70 / 32 - 1 = 1, bit 70 % 32 = 6.
    const std::size_t p = static_cast<std::size_t>(h / 32 - first);
    const std::uint32_t bit = 1u << (h % 32);
    bool on = false;
    if (available.TestBit(h)) {
      // The sensed bit is flipped for an inverted relay: sensed 1 with inversion means off. A
      // read-back word missing from the reply leaves the relay off, without falling back to the
      // driven word.
      if (p < readBack.size()) on = ((readBack[p] & bit) != 0) != inverted.TestBit(h);
    } else if (p < driven.size()) {
      on = (driven[p] & bit) != 0;
    }
    if (on) *outBits |= 1u << i;
  }
  return rc;  // 0, or the warning of the reply whose words these are
}

std::int32_t ImpSwitchState::ReadRelayWords(std::int32_t slotIndex, std::int32_t lowestBit,
                                            std::int32_t highestBit, RelayWords* out) {
  out->first = lowestBit / 32;
  // Both end words are included: bits 40 to 70 give first word 1 and count 2 - 1 + 1 = 2.
  const std::int32_t count = highestBit / 32 - out->first + 1;
  const bool readBack = moduleStore.ReadBackAvailableMask(slotIndex).CountSetBits() > 0;
  return net::Ask(SlotLink(slotIndex), req::kReadRelayWords, req::kAllRelays, out->first, count,
                  readBack ? req::kWithReadBack : req::kDrivenOnly, &out->driven, &out->readBack);
}

// ---- Identity texts and lifecycle --------------------------------------------------------------

namespace {

// Items are labelled with the slot number, which the callers look up from the slot index. Texts
// "A" for slot 3 and "B" for slot 5 give "(3) A, (5) B".
void AppendItem(std::string& list, std::int32_t slotNumber, std::string_view text) {
  if (!list.empty()) list += ", ";
  list += "(" + utils::intToString(slotNumber) + ") ";
  list += text;
}

}  // namespace

void ImpSwitchState::AppendManufacturer(std::int32_t slotIndex, std::string_view text) {
  AppendItem(manufacturers_, session_->GetConnectionManager().GetSlotRecord(slotIndex).slot_number,
             text);
}

void ImpSwitchState::AppendModel(std::int32_t slotIndex, std::string_view text) {
  AppendItem(models_, session_->GetConnectionManager().GetSlotRecord(slotIndex).slot_number, text);
}

std::int32_t ImpSwitchState::Close() {
  attenuators.Clear();
  parallelIOs.Clear();
  scanSettings.Reset();
  routeTable.Clear();
  moduleStore.ClearImages();
  channelDefinitions.clear();
  verifyRelayState = false;
  faultLatch = 0;
  // The index must go with the parallel I/Os cleared above; -1 turns the error line off, so its
  // leftover values and mask are not used.
  errorParallelIO = -1;
  manufacturers_.clear();
  models_.clear();
  // The request comes last, so the model is already forgotten even if it fails.
  return scanSettings.ClearScan();
}

std::int32_t ImpSwitchState::ResetModel() {
  // The latch must be released before the apply below, which would otherwise be refused. Starting
  // from 0 rather than 2 also lets the next clean verified apply drive the error line to its clear
  // value.
  faultLatch = 0;
  scanSettings.Reset();
  routeTable.Reset();
  moduleStore.ResetCommandedImages();
  // The model is reset whatever the hardware made of it; the caller hears how the write went.
  return ApplyRelayImages();
}
