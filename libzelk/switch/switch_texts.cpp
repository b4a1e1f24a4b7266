// The switch state's text forms: channel names with the default module prefix, channel lists,
// path strings, relay lists and scan lists. None of the parsers talks to the instrument or changes
// the route table; each stops at its first error, keeping what it appended before.
#include <algorithm>
#include <cstdlib>

#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/scan_list_tokenizer.h"
#include "libzelk/switch/switch_state.h"
#include "libzelk/utils/string_utils.h"

using namespace switching;

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view Trim(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(kWhiteSpace);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kWhiteSpace) - begin + 1);
}

// Calls `piece` for each text between commas; a comma at the very end ends the list. Stops at the
// first failure.
template <typename Piece>
std::int32_t ForEachPiece(std::string_view text, Piece piece) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (const std::int32_t rc = piece(text.substr(start, comma - start)); rc != 0) return rc;
    start = comma + 1;
  }
  return kSuccess;
}

}  // namespace

std::string ImpSwitchState::DefaultModulePrefix() const {
  const std::vector<std::int32_t> slots = SwitchSlots();
  if (slots.size() != 1) return {};
  return utils::slotPrefix(session_->GetConnectionManager().GetSlotRecord(slots[0]).slot_number);
}

std::string ImpSwitchState::NormalizeChannelName(std::string_view text) const {
  const std::string_view name = Trim(text);
  if (name.empty()) return {};
  if (name.find('!') != std::string_view::npos) return std::string(name);
  return DefaultModulePrefix() + std::string(name);
}

path::Channel* ImpSwitchState::FindChannel(std::string_view text) const {
  return routeTable.FindChannel(NormalizeChannelName(text));
}

std::int32_t ImpSwitchState::ParseChannelList(std::string_view text,
                                              std::vector<path::Channel*>& outChannels) {
  return ForEachPiece(text, [&](std::string_view piece) {
    path::Channel* channel = FindChannel(piece);
    if (channel == nullptr) return kErrUnknownChannelName;
    outChannels.push_back(channel);
    return kSuccess;
  });
}

std::int32_t ImpSwitchState::ParsePathString(std::string_view text,
                                             std::vector<path::Channel*>& outChannels) {
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t found = text.find_first_of("->,", p);
    if (found == std::string_view::npos || found + 1 == text.size()) return kErrLegWithoutSecond;
    if (text[found] != '-' || text[found + 1] != '>') return kErrInvalidPathString;
    if (found == p) return kErrLegWithoutFirst;
    path::Channel* first = FindChannel(text.substr(p, found - p));
    if (first == nullptr) return kErrUnknownChannelName;
    if (outChannels.empty()) {
      outChannels.push_back(first);
    } else {
      if (outChannels.back() != first) return kErrLegNotContinuous;
      if (first->IsEndpointAllowed()) return kErrNotConfigurationChannel;
    }
    const std::size_t start = found + 2;
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view second_text = text.substr(start, comma - start);
    if (second_text.empty()) return kErrLegWithoutSecond;
    path::Channel* second = FindChannel(second_text);
    if (second == nullptr) return kErrUnknownChannelName;
    if (second == outChannels.back()) return kErrLegSameChannels;
    if (std::find(outChannels.begin(), outChannels.end(), second) != outChannels.end()) {
      return kErrDuplicateChannel;
    }
    outChannels.push_back(second);
    p = comma + 1;
  }
  return kSuccess;
}

std::int32_t ImpSwitchState::ParseRelayList(std::string_view text,
                                            std::vector<RelayListEntry>& outEntries,
                                            std::map<std::int32_t, std::int32_t>& lowestBits,
                                            std::map<std::int32_t, std::int32_t>& highestBits) {
  const std::vector<std::int32_t> switchSlots = SwitchSlots();
  const std::int32_t defaultSlot = switchSlots.size() == 1 ? switchSlots[0] : -1;
  return ForEachPiece(text, [&](std::string_view piece) {
    std::int32_t slot = defaultSlot;
    const std::size_t bang = piece.find('!');
    if (bang != std::string_view::npos && bang > 0) {
      // The slot number: leading white space, then decimal digits up to the "!" and nothing
      // else, so that a prefix that is not a number names no slot.
      const std::string_view number = piece.substr(0, bang);
      const std::size_t digits = number.find_first_not_of(kWhiteSpace);
      const std::string_view rest = digits == std::string_view::npos ? "" : number.substr(digits);
      const bool numeric = !rest.empty() && rest.size() <= 9 &&
                           rest.find_first_not_of("0123456789") == std::string_view::npos;
      slot =
          numeric
              ? session_->GetConnectionManager().FindSlotIndex(std::atoi(std::string(rest).c_str()))
              : -1;
      piece = piece.substr(bang + 1);
    }
    const std::string_view trimmed =
        piece.substr(std::min(piece.size(), piece.find_first_not_of(kWhiteSpace)));
    const std::string_view name = trimmed.substr(0, trimmed.find_first_of(kWhiteSpace));
    std::int32_t drive = -1;
    std::int32_t complement = -1;
    if (!name.empty()) {
      drive = moduleStore.FindDriveBit(slot, name);
      complement = moduleStore.FindComplementBit(slot, name);
    }
    if (slot < 0 || drive < 0) return kErrUnknownRelay;
    outEntries.push_back({slot, drive, complement});
    const std::int32_t low = complement >= 0 ? std::min(drive, complement) : drive;
    const std::int32_t high = std::max(drive, complement);
    const auto lowest = lowestBits.find(slot);
    lowestBits[slot] = lowest == lowestBits.end() ? low : std::min(lowest->second, low);
    const auto highest = highestBits.find(slot);
    highestBits[slot] = highest == highestBits.end() ? high : std::max(highest->second, high);
    return kSuccess;
  });
}

// ---- Scan lists ---------------------------------------------------------------------------------

namespace {

// What the next token continues: nothing (kStart), an entry that "&" joined the next item to
// (kJoined), a wait (kWait), a path (kPath) or a break pair (kBreak).
enum class ScanState { kStart, kJoined, kWait, kPath, kBreak };

// Builds the entries of a scan list from its tokens, one step function per state. A step returns
// its first error; the entries appended before it stay.
class ScanListParser {
 public:
  ScanListParser(const ImpSwitchState& state, std::vector<ScanListEntry>& entries)
      : switch_(state), entries_(entries) {}

  [[nodiscard]] std::int32_t Take(const ScanToken& token) {
    switch (state_) {
      case ScanState::kStart:
      case ScanState::kWait:
        return BetweenEntries(token);
      case ScanState::kJoined:
        return Joined(token);
      case ScanState::kPath:
        return InPath(token);
      case ScanState::kBreak:
        return InBreak(token);
    }
    return kErrScanListSyntax;
  }

 private:
  static bool IsArrow(const ScanToken& token) { return token.separator == '-'; }
  static bool IsBreak(const ScanToken& token) {
    return token.separator == '~' || token.separator == '`';
  }
  static bool IsBlank(const ScanToken& token) { return Trim(token.text).empty(); }

  // kStart and kWait: "->" and a break begin an entry; a ";" or "/" with no step before it waits
  // a step, and repeats of it wait longer.
  std::int32_t BetweenEntries(const ScanToken& token) {
    if (IsArrow(token)) return BeginPath(token, true);
    if (IsBreak(token)) return BeginBreak(token, true);
    if (!IsBlank(token)) return kErrScanListSyntax;
    if (token.separator == ';' || token.separator == '/') Wait(token.separator == ';');
    return kSuccess;
  }

  // kJoined: "->" and a break add to the entry; a blank ends it.
  std::int32_t Joined(const ScanToken& token) {
    if (IsArrow(token)) return BeginPath(token, false);
    if (IsBreak(token)) return BeginBreak(token, false);
    if (!IsBlank(token)) return kErrScanListSyntax;
    EndStep(token.separator);
    return kSuccess;
  }

  // kPath: "->" goes on through a configuration channel; any other separator but a break ends the
  // path with its last channel.
  std::int32_t InPath(const ScanToken& token) {
    if (IsBreak(token)) return kErrScanListSyntax;
    path::Channel* channel = nullptr;
    if (IsArrow(token)) {
      if (const std::int32_t rc = ArrowChannel(token, &channel); rc != kSuccess) return rc;
      if (channel->IsEndpointAllowed()) return kErrNotConfigurationChannel;
      entries_.back().paths.back().push_back(channel);
      return kSuccess;
    }
    channel = switch_.FindChannel(token.text);
    if (channel == nullptr) return kErrUnknownChannelName;
    entries_.back().paths.back().push_back(channel);
    EndStep(token.separator);
    return kSuccess;
  }

  // kBreak: "A->B" names the pair; "ALL" alone disconnects everything.
  std::int32_t InBreak(const ScanToken& token) {
    if (IsBreak(token)) return kErrScanListSyntax;
    ScanListEntry& entry = entries_.back();
    auto& pair = entry.breakPairs.back();
    path::Channel* channel = nullptr;
    if (IsArrow(token)) {
      if (const std::int32_t rc = ArrowChannel(token, &channel); rc != kSuccess) return rc;
      if (pair.first != nullptr) return kErrScanListSyntax;
      pair.first = channel;
      return kSuccess;
    }
    if (pair.first == nullptr) {
      if (Trim(token.text) != "ALL") return kErrScanListSyntax;
      entry.breakPairs.pop_back();
      entry.disconnectAll = true;
    } else {
      channel = switch_.FindChannel(token.text);
      if (channel == nullptr) return kErrUnknownChannelName;
      pair.second = channel;
    }
    EndStep(token.separator);
    return kSuccess;
  }

  // The channel before "->": a blank one is a syntax error.
  std::int32_t ArrowChannel(const ScanToken& token, path::Channel** channel) const {
    if (IsBlank(token)) return kErrScanListSyntax;
    *channel = switch_.FindChannel(token.text);
    return *channel == nullptr ? kErrUnknownChannelName : kSuccess;
  }

  // A path from the channel before "->", in a new entry or the joined one.
  std::int32_t BeginPath(const ScanToken& token, bool newEntry) {
    path::Channel* channel = nullptr;
    if (const std::int32_t rc = ArrowChannel(token, &channel); rc != kSuccess) return rc;
    if (newEntry) entries_.emplace_back();
    entries_.back().paths.push_back({channel});
    state_ = ScanState::kPath;
    return kSuccess;
  }

  // A break pair ("~" or "`" with nothing before it), in a new entry or the joined one.
  std::int32_t BeginBreak(const ScanToken& token, bool newEntry) {
    if (!IsBlank(token)) return kErrScanListSyntax;
    if (newEntry) entries_.emplace_back();
    ScanListEntry& entry = entries_.back();
    entry.breakPairs.emplace_back(nullptr, nullptr);
    (token.separator == '`' ? entry.backquoteBreaks : entry.tildeBreaks) = true;
    state_ = ScanState::kBreak;
    return kSuccess;
  }

  // A step ends: ";" and the end of the text with (semicolon, slash) = (true, false), "/" with
  // (false, true); "&" joins the next item to the same entry.
  void EndStep(char separator) {
    if (separator == '&') {
      state_ = ScanState::kJoined;
      return;
    }
    entries_.back().semicolon = separator != '/';
    entries_.back().slash = separator == '/';
    state_ = ScanState::kStart;
  }

  // One more step of waiting: a new wait entry unless the last one waits with the same separator.
  void Wait(bool semicolon) {
    if (state_ != ScanState::kWait || entries_.back().semicolon != semicolon ||
        entries_.back().slash != !semicolon) {
      entries_.emplace_back();
    }
    ScanListEntry& entry = entries_.back();
    ++entry.waitCount;
    entry.semicolon = semicolon;
    entry.slash = !semicolon;
    state_ = ScanState::kWait;
  }

  const ImpSwitchState& switch_;
  std::vector<ScanListEntry>& entries_;
  ScanState state_ = ScanState::kStart;
};

}  // namespace

std::int32_t ImpSwitchState::ParseScanList(std::string_view text,
                                           std::vector<ScanListEntry>& outEntries) {
  outEntries.reserve(outEntries.size() + 1 +
                     static_cast<std::size_t>(std::count_if(
                         text.begin(), text.end(), [](char c) { return c == ';' || c == '/'; })));
  ScanListTokenizer tokens(text);
  ScanListParser parser(*this, outEntries);
  for (;;) {
    ScanToken token;
    if (const std::int32_t rc = tokens.Next(&token); rc != kSuccess) return rc;
    if (const std::int32_t rc = parser.Take(token); rc != kSuccess) return rc;
    if (token.separator == '\0') return kSuccess;
  }
}
