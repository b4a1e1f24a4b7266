#include "libzelk/system/console.h"

#include <iostream>

namespace lxi {

namespace {
std::ostream* console = nullptr;
}  // namespace

// The pointer is looked up on each call, so SetConsole takes effect at once; the caller keeps
// ownership.
std::ostream& Console() { return console != nullptr ? *console : std::cout; }

void SetConsole(std::ostream* stream) { console = stream; }

}  // namespace lxi
