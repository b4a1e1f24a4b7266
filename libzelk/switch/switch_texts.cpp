// The switch state's text forms: channel names with the default module prefix, channel lists,
// path strings, relay lists and scan lists. None of the parsers talks to the instrument or changes
// the route table; each stops at its first error, keeping what it appended before.
#include <algorithm>
#include <cstdlib>

#include "libzelk/session/lib_session.h"
#include "libzelk/switch/switch_state.h"
#include "libzelk/status/status.h"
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

enum class ScanState { kStart, kJoined, kWait, kPath, kBreak };

bool IsScanSeparator(char c) {
  return c == '-' || c == '>' || c == '~' || c == '`' || c == '&' || c == ';' || c == '/';
}

}  // namespace

std::int32_t ImpSwitchState::ParseScanList(std::string_view text,
                                           std::vector<ScanListEntry>& outEntries) {
  outEntries.reserve(outEntries.size() + 1 +
                     static_cast<std::size_t>(std::count_if(
                         text.begin(), text.end(), [](char c) { return c == ';' || c == '/'; })));
  ScanState state = ScanState::kStart;
  std::size_t tokenStart = 0;
  // A step ends: ";" and the end of the text with (semicolon, slash) = (true, false), "/" with
  // (false, true); "&" joins the next item to the same entry.
  auto endStep = [&](char separator) {
    if (separator == '&') {
      state = ScanState::kJoined;
      return;
    }
    outEntries.back().semicolon = separator != '/';
    outEntries.back().slash = separator == '/';
    state = ScanState::kStart;
  };
  for (std::size_t i = 0;; ++i) {
    const bool atEnd = i >= text.size();
    const char c = atEnd ? '\0' : text[i];
    if (!atEnd && !IsScanSeparator(c)) continue;
    const std::string_view token = text.substr(tokenStart, i - tokenStart);
    const bool blank = Trim(token).empty();
    if (c == '-' || c == '>') {
      if (c == '>' || i + 1 >= text.size() || text[i + 1] != '>' || blank) {
        return kErrScanListSyntax;
      }
      path::Channel* channel = FindChannel(token);
      if (channel == nullptr) return kErrUnknownChannelName;
      switch (state) {
        case ScanState::kPath:
          if (channel->IsEndpointAllowed()) return kErrNotConfigurationChannel;
          outEntries.back().paths.back().push_back(channel);
          break;
        case ScanState::kBreak: {
          auto& pair = outEntries.back().breakPairs.back();
          if (pair.first != nullptr) return kErrScanListSyntax;
          pair.first = channel;
          break;
        }
        case ScanState::kStart:
        case ScanState::kWait:
          outEntries.emplace_back();
          [[fallthrough]];
        case ScanState::kJoined:
          outEntries.back().paths.push_back({channel});
          state = ScanState::kPath;
          break;
      }
      ++i;  // "->" is one separator
    } else if (c == '~' || c == '`') {
      if (state == ScanState::kPath || state == ScanState::kBreak || !blank) {
        return kErrScanListSyntax;
      }
      if (state != ScanState::kJoined) outEntries.emplace_back();
      ScanListEntry& entry = outEntries.back();
      entry.breakPairs.emplace_back(nullptr, nullptr);
      (c == '`' ? entry.backquoteBreaks : entry.tildeBreaks) = true;
      state = ScanState::kBreak;
    } else if (state == ScanState::kPath) {
      path::Channel* channel = FindChannel(token);
      if (channel == nullptr) return kErrUnknownChannelName;
      outEntries.back().paths.back().push_back(channel);
      endStep(c);
    } else if (state == ScanState::kBreak) {
      ScanListEntry& entry = outEntries.back();
      if (entry.breakPairs.back().first == nullptr) {
        if (Trim(token) != "ALL") return kErrScanListSyntax;
        entry.breakPairs.pop_back();
        entry.disconnectAll = true;
      } else {
        path::Channel* channel = FindChannel(token);
        if (channel == nullptr) return kErrUnknownChannelName;
        entry.breakPairs.back().second = channel;
      }
      endStep(c);
    } else {
      if (!blank) return kErrScanListSyntax;
      if (state == ScanState::kJoined) {
        endStep(c);
      } else if (c == ';' || c == '/') {
        // A separator with no step before it waits a step; repeats of it wait longer.
        const bool semicolon = c == ';';
        if (state != ScanState::kWait || outEntries.back().semicolon != semicolon ||
            outEntries.back().slash != !semicolon) {
          outEntries.emplace_back();
        }
        ScanListEntry& entry = outEntries.back();
        ++entry.waitCount;
        entry.semicolon = semicolon;
        entry.slash = !semicolon;
        state = ScanState::kWait;
      }
    }
    if (atEnd) return kSuccess;
    tokenStart = i + 1;
  }
}
