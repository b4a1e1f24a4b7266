// The forms in which definition documents write their values.
//
// Numbers are read here rather than through the XML parser's scanf-based queries: those depend on
// the process locale (a host program running under a locale with a decimal comma would misread
// every real) and leave overflow undefined. The accepted texts are the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dcf {

// Hexadecimal: leading white space, an optional sign, an optional "0x"/"0X", hexadecimal digits;
// reading stops at the first other character. The value must lie in the signed 32-bit range, so
// "7FFFFFFF" and "-80000000" read while "80000000" and "FFFFFFFF" do not. No digit, or a value
// out of range, gives nullopt.
std::optional<int32_t> ParseHex(std::string_view text);

// Decimal: leading white space, an optional sign, decimal digits; reading stops at the first other
// character, so "0x10" reads 0 and "12ab" reads 12. No digit gives nullopt. The value is not
// narrowed: callers decide what range they accept.
std::optional<int64_t> ParseDecimalWide(std::string_view text);

// ParseDecimalWide narrowed to 32 bits; a value outside that range gives nullopt.
std::optional<int32_t> ParseDecimal(std::string_view text);

// A real in the usual decimal notation ("1.5", "-2e3", ".5"), after leading white space; reading
// stops at the first other character. None gives nullopt.
std::optional<double> ParseReal(std::string_view text);

// The first run of characters that are not white space; empty when there is none.
std::string FirstWord(std::string_view text);

// true-flag: true only for exactly "true"; false-flag: false only for exactly "false". An absent
// value (null) gives the default of the flag.
bool TrueFlag(const char* value);
bool FalseFlag(const char* value);

}  // namespace dcf
