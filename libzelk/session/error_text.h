// The formatted message of a status code with its inserts (the templates come from the status
// table, libzelk/status).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "libzelk/status/status.h"

// The inserts of a message template, parameters 0 to 4: the first "%s" takes parameter 0, the
// second parameter 1, and so on. Parameters beyond a template's placeholders are ignored.
using ErrorParameters = std::array<std::string, 5>;

// A status code as messages write it: "0x" and its 32-bit pattern in lower-case hexadecimal
// without leading zeros.
std::string HexCode(std::int32_t code);

// The message of a code with its inserts. A driver-table code gives its filled template; any
// other code is wrapped as "Driver error code 0x<hex> : <filled template>".
std::string FormatErrorMessage(std::int32_t code, const ErrorParameters& parameters);

// Replaces each "%s" of the template by the next parameter, verbatim: inserts are never
// interpreted, so an insert holding "%s" or "%d" stays as it is. Placeholders beyond the fifth
// are left as they stand.
std::string FillTemplate(std::string_view text, const ErrorParameters& parameters);
