// The IVI inherent life cycle that every library top object offers: initialise with a resource
// string, an ID-query flag, a reset flag and an option string; ask whether it is initialised;
// close. Callers in other sub-drivers depend on the order of the operations.
#pragma once

#include <cstdint>
#include <string_view>

class LibInherent {
 public:
  virtual ~LibInherent() = default;

  [[nodiscard]] virtual std::int32_t Close() = 0;
  [[nodiscard]] virtual std::int32_t Initialize(std::string_view resourceName, bool idQuery,
                                                bool reset) = 0;
  [[nodiscard]] virtual std::int32_t Initialize(std::string_view resourceName, bool idQuery,
                                                bool reset, std::string_view optionString) = 0;
  [[nodiscard]] virtual std::int32_t get_Initialized(bool* val) = 0;
};
