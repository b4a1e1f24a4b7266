// Definition files of the simulated switch modules, built into the simulator from sim/dcf/.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace sim {

struct BuiltinFile {
  std::string_view name;  // e.g. "kq5417-7713.dcf" or a library such as "kq-common.dcf"
  std::span<const std::uint8_t> content;
};

// Every built-in file, in name order.
std::span<const BuiltinFile> BuiltinDefinitionFiles();

}  // namespace sim
