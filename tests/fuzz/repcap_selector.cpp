// Reads arbitrary repeated-capability selectors, as a get (no ranges) and as a set would.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "driver/ivic/selector.h"

namespace {

// The paths of a parsed selector, or nothing when walking them all would build more than a few
// megabytes of names (a long name over many paths).
std::vector<ivic::SelectorPath> PathsIfSmall(const ivic::RepCapSelector& selector,
                                             const std::string& text) {
  std::vector<ivic::SelectorPath> paths;
  if (selector.PathCount() * (text.size() + 1) > (std::size_t{1} << 22)) return paths;
  selector.ForEachPath([&](const ivic::SelectorPath& path) {
    paths.push_back(path);
    return true;
  });
  return paths;
}

// What a successful parse promises: at most the name limit of names over its paths, each path
// once, all with the same number of levels, every name of letters, digits, "_" and "!" (the empty
// selector's one empty name aside), and the first names in runs as the paths begin.
bool Sound(const ivic::RepCapSelector& selector, const std::string& text,
           const std::vector<ivic::SelectorPath>& paths) {
  if (selector.PathCount() > ivic::kMaxSelectorNames) return false;
  if (paths.empty()) return true;  // too large to walk here
  if (paths.size() != selector.PathCount()) return false;
  if (paths.size() * paths.front().size() > ivic::kMaxSelectorNames) return false;
  std::set<ivic::SelectorPath> seen(paths.begin(), paths.end());
  if (seen.size() != paths.size()) return false;
  for (const ivic::SelectorPath& path : paths) {
    if (path.size() != paths.front().size()) return false;
    for (const std::string& name : path) {
      if (name.empty() && !text.empty()) return false;
      for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '!';
        if (!allowed) return false;
      }
    }
  }
  std::size_t at = 0;
  bool runs = true;
  selector.ForEachFirstName([&](const std::string& name, std::size_t count) {
    for (std::size_t i = 0; i < count && runs; ++i, ++at) {
      runs = at < paths.size() && paths[at].front() == name;
    }
    return runs;
  });
  return runs && at == paths.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A C caller's selector ends at its first NUL.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  ivic::RepCapSelector get(text.c_str());
  ivic::RepCapSelector set(text.c_str());
  const bool got = get.Parse(false).status == VI_SUCCESS;
  const bool was_set = set.Parse(true).status == VI_SUCCESS;
  using Paths = std::vector<ivic::SelectorPath>;
  const Paths got_paths = got ? PathsIfSmall(get, text) : Paths();
  const Paths set_paths = was_set ? PathsIfSmall(set, text) : Paths();
  if (got && !Sound(get, text, got_paths)) __builtin_trap();
  if (was_set && !Sound(set, text, set_paths)) __builtin_trap();
  // Without ranges both read the same; a get never accepts what a set refuses.
  if (got && (!was_set || get.PathCount() != set.PathCount() || got_paths != set_paths)) {
    __builtin_trap();
  }
  return 0;
}
