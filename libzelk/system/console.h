// Where the system sub-driver writes the few lines it prints for a person at the console (a
// reset being prepared, the text of a warning an alarm's configuration met): the process's
// standard output, unless a test has put a stream of its own in its place.
#pragma once

#include <ostream>

namespace lxi {

std::ostream& Console();
// Null restores the standard output.
void SetConsole(std::ostream* stream);

}  // namespace lxi
