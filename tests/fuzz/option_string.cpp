// Reads arbitrary resource and option strings: the text up to the first newline is the resource
// string, the rest the option string.
#include "libzelk/session/option_string.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string_view resource = input.substr(0, split);
  const std::string_view options =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  const session::InitOptions parsed = session::ParseOptionString(resource, options);
  // A parse that succeeds must read the same way twice.
  if (session::ParseOptionString(resource, options) != parsed) __builtin_trap();
  return 0;
}
