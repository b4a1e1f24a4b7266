// A repeated-capability selector: the text an IVI-C caller names instances with, parsed into paths
// of names. The parse is pure; only ParseRepCapSelector records a failure on a session.
//
//   RepCapSelector selector("ch1, ch3-ch5");
//   ViStatus status = selector.ParseRepCapSelector(vi, /*allow_ranges=*/true);
//   // 0 and the paths {ch1}, {ch3}, {ch4}, {ch5}
//
// Syntax, from the outside in:
//   - the empty (or NULL) selector is one path of one empty name;
//   - levels are split at ":" (empty pieces dropped) and trimmed of white space; a level written
//     "[...]" holds alternatives of that one level;
//   - elements are split at "," (empty pieces dropped); outside brackets each element after the
//     first ends the current group of levels and starts a new one ("a:b,c:d" is a:b and c:d);
//   - an element is a name (letters, digits, "_", "!") or a range "ch1-ch3" (prefixes of letters,
//     "_", "!", equal ignoring case; numbers increasing), with blanks around it allowed;
//   - a group expands to the cartesian product of its levels, first level slowest; every group
//     must have as many levels as the first path; a path may occur once.
// Failures: 0xBFFA0066 badly-formed (also a range where ranges are refused, and a repeated path),
// 0xBFFA0064 invalid range (also numbers beyond 32 bits and more than kMaxSelectorNames names),
// 0xBFFA0063 inconsistent levels. The first failure ends the parse and leaves no path.
//
// The parse keeps the elements as written and builds no name: a range stands for its names and a
// group for its product until a caller walks the paths, one path at a time. Its work is bounded
// before it is done: by the length of the text, and by kMaxSelectorNames for the names of the
// paths whose repeats it looks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/ivic/ZELKScanner.h"

namespace ivic {

// The most names one selector may hold, counted over its levels (a range counts its names) and
// over its paths (each path counts one name per level).
inline constexpr std::size_t kMaxSelectorNames = 65536;

using SelectorPath = std::vector<std::string>;

// One element of a level as written: a name, or a range standing for its names without them.
struct SelectorItem {
  std::string_view prefix;  // the whole name, or the range's first prefix as written
  std::int64_t first = 0;   // a range's numbers, first to last
  std::int64_t last = 0;
  bool range = false;

  std::size_t Count() const { return range ? static_cast<std::size_t>(last - first + 1) : 1; }
  // Its index-th name (index < Count()): the name, or the prefix followed by the number.
  std::string Name(std::size_t index) const;
};

// One level of a group: its elements in order and the number of names they stand for.
struct SelectorLevel {
  std::vector<SelectorItem> items;
  std::size_t names = 0;
};
using SelectorLevels = std::vector<SelectorLevel>;

// The outcome of a parse: 0, or a selector status with its text.
struct SelectorResult {
  ViStatus status = VI_SUCCESS;
  std::string_view text;
};

class RepCapSelector {
 public:
  // NULL is the empty selector. The parse refers to the text it holds, so it stays in place.
  explicit RepCapSelector(const char* text) : text_(text != nullptr ? text : "") {}
  RepCapSelector(const RepCapSelector&) = delete;
  RepCapSelector& operator=(const RepCapSelector&) = delete;

  // Parses once: a later call returns 0 and changes nothing. A failure is recorded on `vi` with
  // its text; the session library's status is returned when that is not 0, else the failure's.
  [[nodiscard]] ViStatus ParseRepCapSelector(ViSession vi, bool allow_ranges);

  // The same parse without a session.
  [[nodiscard]] SelectorResult Parse(bool allow_ranges);

  bool Parsed() const { return parsed_; }

  // The number of selected paths.
  std::size_t PathCount() const { return path_count_; }

  // Calls visit(path) for every selected path in selector order, one name per level, building one
  // path at a time; a visit that returns false ends the walk.
  void ForEachPath(const std::function<bool(const SelectorPath&)>& visit) const;

  // Calls visit(name, paths) for the first names of the selected paths in selector order, once
  // for each run of `paths` consecutive paths that begin with that name; a visit that returns
  // false ends the walk.
  void ForEachFirstName(const std::function<bool(const std::string&, std::size_t)>& visit) const;

  // The work of the last parse, for tests: one unit for each piece, element and level it read and
  // for each name of a path it checked for repeats.
  std::size_t Work() const { return work_; }

 private:
  std::string text_;
  bool parsed_ = false;
  std::vector<SelectorLevels> groups_;  // the groups that select at least one path, in order
  std::size_t path_count_ = 0;
  std::size_t work_ = 0;
};

// One comma-separated element appended to the last of `levels` (the caller starts new groups).
// `names` counts the names the selector holds so far and grows with those appended.
[[nodiscard]] SelectorResult ParseSelectorElement(std::string_view element, SelectorLevels& levels,
                                                  bool allow_ranges, std::size_t& names);

// The level test of a group against the paths so far (`path_levels` levels each, when there are
// any), then the group appended to `groups` with the count of its paths added to `path_count`. An
// empty level makes the group select nothing; one that would take the paths' names past
// kMaxSelectorNames is refused before anything is appended.
[[nodiscard]] SelectorResult CheckSelectorLevels(std::size_t path_count, std::size_t path_levels,
                                                 const SelectorLevels& levels);
[[nodiscard]] SelectorResult ExpandSelectorLevels(SelectorLevels& levels,
                                                  std::vector<SelectorLevels>& groups,
                                                  std::size_t& path_count);

}  // namespace ivic
