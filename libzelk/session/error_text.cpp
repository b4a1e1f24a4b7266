/*
 * Builds a status code's message by filling its template with the inserts; a code outside the
 * driver table is filled twice, its finished text becoming an insert of the wrapper.
 */
#include "libzelk/session/error_text.h"

#include <cinttypes>
#include <cstdio>

#include "libzelk/status/status.h"

std::string HexCode(std::int32_t code) {
  char text[16];
  // The unsigned cast keeps the bit pattern: -1 gives "0xffffffff", ten characters that fit the
  // buffer.
  std::snprintf(text, sizeof text, "0x%" PRIx32, static_cast<std::uint32_t>(code));
  return text;
}

std::string FillTemplate(std::string_view text, const ErrorParameters& parameters) {
  std::size_t length = text.size();
  for (const std::string& parameter : parameters) length += parameter.size();
  std::string result;
  result.reserve(length);

  std::size_t next = 0;
  std::size_t pos = 0;
  while (next < parameters.size()) {
    const std::size_t mark = text.find("%s", pos);
    if (mark == std::string_view::npos) break;
    result.append(text, pos, mark - pos);
    result += parameters[next++];
    pos = mark + 2;
  }
  // With "%s" last, pos equals the template's size and nothing is appended.
  result.append(text, pos);
  return result;
}

std::string FormatErrorMessage(std::int32_t code, const ErrorParameters& parameters) {
  if (IsDriverErrorCode(code)) return FillTemplate(LookupDriverErrorText(code), parameters);
  return FillTemplate(LookupDriverErrorText(kDriverErrorCodeWrapper),
                      {HexCode(code), FillTemplate(LookupErrorText(code), parameters)});
}
