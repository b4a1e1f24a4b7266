#include "driver/ivic/selector.h"

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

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

// A name as compared for repeats, without building it: the prefix and number of a name of the form
// a range builds (a prefix, then a number of at most 32 bits written without leading zeros), else
// the whole name with number -1. Two names are equal exactly when their keys are.
struct NameKey {
  std::string_view prefix;
  std::int64_t number = -1;
  bool operator==(const NameKey&) const = default;
};

NameKey KeyOfName(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size() && IsPrefixChar(name[i])) ++i;
  const std::string_view digits = name.substr(i);
  if (i == 0 || digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) {
    return {name, -1};
  }
  std::int64_t number = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return {name, -1};
    number = number * 10 + (c - '0');
  }
  if (number >= kTooLarge) return {name, -1};
  return {name.substr(0, i), number};
}

NameKey KeyOfItem(const SelectorItem& item, std::size_t index) {
  if (!item.range) return KeyOfName(item.prefix);
  return {item.prefix, item.first + static_cast<std::int64_t>(index)};
}

std::uint64_t Mix(std::uint64_t x) {  // the finaliser of splitmix64
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

std::uint64_t HashBytes(std::string_view bytes) {  // FNV-1a
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  return hash;
}

// The position of one level's name within a group: its item and the index within that item.
struct Position {
  std::size_t item = 0;
  std::size_t index = 0;
};

// Steps through the paths of one group in selector order, the last level fastest.
class PathWalk {
 public:
  explicit PathWalk(const SelectorLevels& levels) : levels_(levels), at_(levels.size()) {}

  const std::vector<Position>& At() const { return at_; }

  // To the next path; false after the last one.
  bool Next() {
    for (std::size_t l = levels_.size(); l-- > 0;) {
      Position& p = at_[l];
      if (++p.index < levels_[l].items[p.item].Count()) return true;
      p.index = 0;
      if (++p.item < levels_[l].items.size()) return true;
      p.item = 0;
    }
    return false;
  }

 private:
  const SelectorLevels& levels_;
  std::vector<Position> at_;
};

// The positions of a group's path by its index in the group.
std::vector<Position> PositionsOf(const SelectorLevels& levels, std::size_t path) {
  std::vector<Position> at(levels.size());
  for (std::size_t l = levels.size(); l-- > 0;) {
    std::size_t index = path % levels[l].names;
    path /= levels[l].names;
    std::size_t item = 0;
    while (index >= levels[l].items[item].Count()) index -= levels[l].items[item++].Count();
    at[l] = {item, index};
  }
  return at;
}

// True when some path occurs twice. Each path is hashed from the keys of its names; paths with
// equal hashes are compared name by name. `work` grows by one for each name of each path.
bool HasRepeatedPath(const std::vector<SelectorLevels>& groups, std::size_t path_count,
                     std::size_t& work) {
  struct PathRef {
    std::size_t group;
    std::size_t path;
  };
  auto same = [&](const PathRef& a, const PathRef& b) {
    const SelectorLevels& la = groups[a.group];
    const SelectorLevels& lb = groups[b.group];
    const std::vector<Position> pa = PositionsOf(la, a.path);
    const std::vector<Position> pb = PositionsOf(lb, b.path);
    for (std::size_t l = 0; l < la.size(); ++l) {
      if (!(KeyOfItem(la[l].items[pa[l].item], pa[l].index) ==
            KeyOfItem(lb[l].items[pb[l].item], pb[l].index))) {
        return false;
      }
    }
    return true;
  };

  std::unordered_multimap<std::uint64_t, PathRef> seen;
  seen.reserve(path_count);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const SelectorLevels& levels = groups[g];
    // The hash of each item's prefix (of a name: of its key's prefix), found once.
    std::vector<std::vector<std::pair<std::uint64_t, std::int64_t>>> item_keys(levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l) {
      for (const SelectorItem& item : levels[l].items) {
        const NameKey key = KeyOfItem(item, 0);
        item_keys[l].emplace_back(HashBytes(key.prefix), key.number);
      }
    }
    PathWalk walk(levels);
    std::size_t path = 0;
    do {
      std::uint64_t hash = 0;
      for (std::size_t l = 0; l < levels.size(); ++l) {
        const Position& p = walk.At()[l];
        const auto& [prefix_hash, number] = item_keys[l][p.item];
        const auto index = static_cast<std::int64_t>(levels[l].items[p.item].range ? p.index : 0);
        const std::uint64_t name =
            Mix(prefix_hash + Mix(static_cast<std::uint64_t>(number + index)));
        hash += Mix(name ^ (0x9E3779B97F4A7C15u * (l + 1)));
      }
      work += levels.size();
      const PathRef here{g, path};
      auto [from, to] = seen.equal_range(hash);
      for (auto it = from; it != to; ++it) {
        if (same(it->second, here)) return true;
      }
      seen.emplace(hash, here);
      ++path;
    } while (walk.Next());
  }
  return false;
}

}  // namespace

std::string SelectorItem::Name(std::size_t index) const {
  std::string name(prefix);
  if (range) name += std::to_string(first + static_cast<std::int64_t>(index));
  return name;
}

SelectorResult ParseSelectorElement(std::string_view element, SelectorLevels& levels,
                                    bool allow_ranges, std::size_t& names) {
  std::string_view text = Trim(element, IsBlank);
  if (text.empty()) return kBadlyFormed;
  SelectorLevel& level = levels.back();

  bool all_name_chars = true;
  for (char c : text) all_name_chars = all_name_chars && IsNameChar(c);
  if (all_name_chars) {
    if (names + 1 > kMaxSelectorNames) return kInvalidRange;
    level.items.push_back({text, 0, 0, false});
    ++level.names;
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
  const SelectorItem range{first.prefix, first.number, last.number, true};
  if (range.Count() > kMaxSelectorNames - names) return kInvalidRange;
  level.items.push_back(range);
  level.names += range.Count();
  names += range.Count();
  return {};
}

SelectorResult CheckSelectorLevels(std::size_t path_count, std::size_t path_levels,
                                   const SelectorLevels& levels) {
  if (path_count > 0 && levels.size() != path_levels) return kInvalidLevels;
  return {};
}

SelectorResult ExpandSelectorLevels(SelectorLevels& levels, std::vector<SelectorLevels>& groups,
                                    std::size_t& path_count) {
  // The size of the product, counted before anything is kept; an empty level makes it empty.
  std::size_t product = 1;
  for (const SelectorLevel& level : levels) {
    if (level.names == 0) return {};
    if (level.names > kMaxSelectorNames / product) return kInvalidRange;
    product *= level.names;
  }
  // Every path names one name per level.
  if (path_count + product > kMaxSelectorNames / levels.size()) return kInvalidRange;
  groups.push_back(std::move(levels));
  path_count += product;
  return {};
}

SelectorResult RepCapSelector::Parse(bool allow_ranges) {
  if (parsed_) return {};
  std::vector<SelectorLevels> groups;
  std::size_t path_count = 0;
  work_ = 0;
  if (text_.empty()) {
    // One path of one empty name.
    groups.push_back(SelectorLevels{SelectorLevel{{SelectorItem{}}, 1}});
    path_count = 1;
  } else {
    SelectorLevels levels(1);
    std::size_t names = 0;
    auto end_group = [&]() -> SelectorResult {
      const std::size_t path_levels = groups.empty() ? 0 : groups.front().size();
      if (SelectorResult r = CheckSelectorLevels(path_count, path_levels, levels); Failed(r)) {
        return r;
      }
      if (SelectorResult r = ExpandSelectorLevels(levels, groups, path_count); Failed(r)) return r;
      levels.assign(1, {});
      return {};
    };
    bool first_level = true;
    for (std::string_view piece : Split(text_, ':')) {
      ++work_;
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
        ++work_;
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

    // A path may be named once, judged when the whole selector is read.
    if (HasRepeatedPath(groups, path_count, work_)) return kBadlyFormed;
  }
  groups_ = std::move(groups);
  path_count_ = path_count;
  parsed_ = true;
  return {};
}

void RepCapSelector::ForEachPath(const std::function<bool(const SelectorPath&)>& visit) const {
  SelectorPath path;
  for (const SelectorLevels& levels : groups_) {
    PathWalk walk(levels);
    do {
      path.clear();
      for (std::size_t l = 0; l < levels.size(); ++l) {
        const Position& p = walk.At()[l];
        path.push_back(levels[l].items[p.item].Name(p.index));
      }
      if (!visit(path)) return;
    } while (walk.Next());
  }
}

void RepCapSelector::ForEachFirstName(
    const std::function<bool(const std::string&, std::size_t)>& visit) const {
  for (const SelectorLevels& levels : groups_) {
    std::size_t run = 1;
    for (std::size_t l = 1; l < levels.size(); ++l) run *= levels[l].names;
    for (const SelectorItem& item : levels.front().items) {
      for (std::size_t i = 0; i < item.Count(); ++i) {
        if (!visit(item.Name(i), run)) return;
      }
    }
  }
}

ViStatus RepCapSelector::ParseRepCapSelector(ViSession vi, bool allow_ranges) {
  SelectorResult result = Parse(allow_ranges);
  if (!Failed(result)) return VI_SUCCESS;
  const std::string text(result.text);
  ViStatus recorded = IviSession_SetError(vi, result.status, text.c_str());
  return recorded != VI_SUCCESS ? recorded : result.status;
}

}  // namespace ivic
