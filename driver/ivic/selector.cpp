#include "driver/ivic/selector.h"

#include <cstdint>
#include <limits>
#include <unordered_set>

#include "platform/ivi/session.h"

namespace ivic {
namespace {

constexpr SelectorResult kBadlyFormed{ZELKSCANNER_ERROR_BADLY_FORMED_SELECTOR,
                                      "The repeated capability selector is badly-formed."};
constexpr SelectorResult kInvalidRange{ZELKSCANNER_ERROR_INVALID_RANGE_IN_SELECTOR,
                                       "Invalid range specified in repeated capability selector."};
constexpr SelectorResult kInvalidLevels{
    ZELKSCANNER_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR,
    "Invalid or inconsistent number of levels specified in repeated capability selector."};

bool Failed(const SelectorResult& result) { return result.status != VI_SUCCESS; }

// Character classes of the plain ASCII letters, whatever the locale says.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsWhite(char c) { return IsBlank(c) || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsPrefixChar(char c) { return IsLetter(c) || c == '_' || c == '!'; }
bool IsNameChar(char c) { return IsPrefixChar(c) || IsDigit(c); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view text, bool (*is_space)(char)) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The pieces of `text` between `separator`s, empty ones dropped.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// One side of a range: a prefix and a decimal number. `text` is left after the number.
struct RangeEnd {
  std::string_view prefix;
  std::int64_t number = 0;
};

// Reads prefix and digits; false when either is missing. A number beyond 32 bits reads as
// kTooLarge, so the caller refuses it as a range rather than as a malformed element.
constexpr std::int64_t kTooLarge = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;

bool ReadRangeEnd(std::string_view& text, RangeEnd& end) {
  std::size_t i = 0;
  while (i < text.size() && IsPrefixChar(text[i])) ++i;
  std::size_t digits = i;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  if (i == 0 || digits == i) return false;
  end.prefix = text.substr(0, i);
  end.number = 0;
  for (char c : text.substr(i, digits - i)) {
    end.number = end.number * 10 + (c - '0');
    if (end.number >= kTooLarge) end.number = kTooLarge;  // stays put: no overflow however long
  }
  text.remove_prefix(digits);
  return true;
}

bool SamePrefix(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

SelectorResult ParseSelectorElement(std::string_view element, SelectorLevels& levels,
                                    bool allow_ranges, std::size_t& names) {
  std::string_view text = Trim(element, IsBlank);
  if (text.empty()) return kBadlyFormed;
  std::vector<std::string>& level = levels.back();

  bool all_name_chars = true;
  for (char c : text) all_name_chars = all_name_chars && IsNameChar(c);
  if (all_name_chars) {
    if (names + 1 > kMaxSelectorNames) return kInvalidRange;
    level.emplace_back(text);
    ++names;
    return {};
  }

  RangeEnd first;
  RangeEnd last;
  std::string_view rest = text;
  if (!ReadRangeEnd(rest, first)) return kBadlyFormed;
  rest = Trim(rest, IsBlank);
  if (rest.empty() || rest.front() != '-') return kBadlyFormed;
  rest = Trim(rest.substr(1), IsBlank);
  if (!ReadRangeEnd(rest, last) || !rest.empty()) return kBadlyFormed;
  if (!allow_ranges) return kBadlyFormed;
  if (!SamePrefix(first.prefix, last.prefix) || last.number < first.number) return kInvalidRange;
  if (first.number >= kTooLarge || last.number >= kTooLarge) return kInvalidRange;
  // Counted before a single name is built.
  const auto count = static_cast<std::size_t>(last.number - first.number + 1);
  if (count > kMaxSelectorNames - names) return kInvalidRange;
  for (std::int64_t n = first.number; n <= last.number; ++n) {
    level.push_back(std::string(first.prefix) + std::to_string(n));
  }
  names += count;
  return {};
}

SelectorResult CheckSelectorLevels(const std::vector<SelectorPath>& paths,
                                   const SelectorLevels& levels) {
  if (!paths.empty() && levels.size() != paths.front().size()) return kInvalidLevels;
  return {};
}

SelectorResult ExpandSelectorLevels(const SelectorLevels& levels,
                                    std::vector<SelectorPath>& paths) {
  // The size of the product, counted before anything is built; an empty level makes it empty.
  std::size_t product = 1;
  for (const auto& level : levels) {
    if (level.empty()) return {};
    if (level.size() > kMaxSelectorNames / product) return kInvalidRange;
    product *= level.size();
  }
  if (product > kMaxSelectorNames - paths.size()) return kInvalidRange;

  // Every combination, the last level varying fastest.
  std::vector<std::size_t> index(levels.size(), 0);
  for (std::size_t made = 0; made < product; ++made) {
    SelectorPath path;
    path.reserve(levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l) path.push_back(levels[l][index[l]]);
    paths.push_back(std::move(path));
    for (std::size_t l = levels.size(); l-- > 0;) {
      if (++index[l] < levels[l].size()) break;
      index[l] = 0;
    }
  }
  return {};
}

SelectorResult RepCapSelector::Parse(bool allow_ranges) {
  if (parsed_) return {};
  std::vector<SelectorPath> paths;
  if (text_.empty()) {
    paths.push_back(SelectorPath{std::string()});
  } else {
    SelectorLevels levels(1);
    std::size_t names = 0;
    auto end_group = [&]() -> SelectorResult {
      if (SelectorResult r = CheckSelectorLevels(paths, levels); Failed(r)) return r;
      if (SelectorResult r = ExpandSelectorLevels(levels, paths); Failed(r)) return r;
      levels.assign(1, {});
      return {};
    };
    bool first_level = true;
    for (std::string_view piece : Split(text_, ':')) {
      std::string_view level = Trim(piece, IsWhite);
      const bool bracketed = !level.empty() && level.front() == '[';
      if (bracketed) {
        if (level.size() < 2 || level.back() != ']') return kBadlyFormed;
        level = level.substr(1, level.size() - 2);
      }
      if (!first_level) levels.emplace_back();
      first_level = false;
      bool first_element = true;
      for (std::string_view element : Split(level, ',')) {
        // Outside brackets every element after the first starts a new group.
        if (!bracketed && !first_element) {
          if (SelectorResult r = end_group(); Failed(r)) return r;
        }
        first_element = false;
        if (SelectorResult r = ParseSelectorElement(element, levels, allow_ranges, names);
            Failed(r)) {
          return r;
        }
      }
    }
    if (SelectorResult r = end_group(); Failed(r)) return r;

    // A path may be named once; names never hold ":", so joined texts compare as paths do.
    std::unordered_set<std::string> seen;
    for (const SelectorPath& path : paths) {
      std::string key;
      for (const std::string& name : path) key.append(name).push_back(':');
      if (!seen.insert(std::move(key)).second) return kBadlyFormed;
    }
  }
  paths_ = std::move(paths);
  parsed_ = true;
  return {};
}

ViStatus RepCapSelector::ParseRepCapSelector(ViSession vi, bool allow_ranges) {
  SelectorResult result = Parse(allow_ranges);
  if (!Failed(result)) return VI_SUCCESS;
  const std::string text(result.text);
  ViStatus recorded = IviSession_SetError(vi, result.status, text.c_str());
  return recorded != VI_SUCCESS ? recorded : result.status;
}

}  // namespace ivic
