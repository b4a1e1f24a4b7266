// What loading libzelkscanner.so does of its own: it enters the driver's classes in the
// process's class registry, so clients create the driver without any registration.
#include "driver/com/server.h"

namespace {

__attribute__((constructor)) void OnLoad() { com::EnterServerClasses(); }

}  // namespace
