// The names of the requests the simulated instrument serves, for its request log: the name of a
// request code's constant (sim/handlers.h and the module headers) without its leading "k", after
// the module kind it belongs to ("ModuleType", "DmmPutFunction", "SystemSetLxiDomain").
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// The request's name; "" for a code the simulator does not serve.
std::string RequestNameOf(std::uint32_t code);

}  // namespace sim
