// Reads arbitrary repeated-capability selectors, as a get (no ranges) and as a set would.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "driver/ivic/selector.h"

namespace {

// What a successful parse promises: at most the name limit of paths, each once, all with the same
// number of levels, every name of letters, digits, "_" and "!" (the empty selector's one empty
// name aside).
bool Sound(const ivic::RepCapSelector& selector, const std::string& text) {
  const auto& paths = selector.Paths();
  if (paths.size() > ivic::kMaxSelectorNames) return false;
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
  return true;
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
  if (got && !Sound(get, text)) __builtin_trap();
  if (was_set && !Sound(set, text)) __builtin_trap();
  // Without ranges both read the same; a get never accepts what a set refuses.
  if (got && (!was_set || get.Paths() != set.Paths())) __builtin_trap();
  return 0;
}
