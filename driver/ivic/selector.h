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
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "driver/ivic/ZELKScanner.h"

namespace ivic {

// The most names one selector may hold, counted over its levels and over its paths.
inline constexpr std::size_t kMaxSelectorNames = 65536;

using SelectorPath = std::vector<std::string>;
using SelectorLevels = std::vector<std::vector<std::string>>;

// The outcome of a parse: 0, or a selector status with its text.
struct SelectorResult {
  ViStatus status = VI_SUCCESS;
  std::string_view text;
};

class RepCapSelector {
 public:
  // NULL is the empty selector.
  explicit RepCapSelector(const char* text) : text_(text != nullptr ? text : "") {}

  // Parses once: a later call returns 0 and changes nothing. A failure is recorded on `vi` with
  // its text; the session library's status is returned when that is not 0, else the failure's.
  [[nodiscard]] ViStatus ParseRepCapSelector(ViSession vi, bool allow_ranges);

  // The same parse without a session.
  [[nodiscard]] SelectorResult Parse(bool allow_ranges);

  bool Parsed() const { return parsed_; }
  // The selected paths in selector order: one name per level each.
  const std::vector<SelectorPath>& Paths() const { return paths_; }

 private:
  std::string text_;
  bool parsed_ = false;
  std::vector<SelectorPath> paths_;
};

// One comma-separated element appended to the last of `levels` (the caller starts new groups).
// `names` counts the names the selector holds so far and grows with those appended.
[[nodiscard]] SelectorResult ParseSelectorElement(std::string_view element, SelectorLevels& levels,
                                                  bool allow_ranges, std::size_t& names);

// The level test of a group against the paths so far, then its product appended to them.
[[nodiscard]] SelectorResult CheckSelectorLevels(const std::vector<SelectorPath>& paths,
                                                 const SelectorLevels& levels);
[[nodiscard]] SelectorResult ExpandSelectorLevels(const SelectorLevels& levels,
                                                  std::vector<SelectorPath>& paths);

}  // namespace ivic
