// Status codes that loading a module's definition documents can end in.
#pragma once

#include <cstdint>

namespace dcf {

// "Simulation environment variable not found.": simulating without ZELKLibs set.
inline constexpr int32_t kErrSimulationEnvMissing = static_cast<int32_t>(0xFFFF4011);
// "Device configuration file malformed. %s": the insert says what is wrong and where.
inline constexpr int32_t kErrConfigFileMalformed = static_cast<int32_t>(0xFFFF4015);
// "Device configuration file not available.": the document cannot be opened (or its name is
// refused).
inline constexpr int32_t kErrConfigFileNotAvailable = static_cast<int32_t>(0xFFFF4016);

}  // namespace dcf
