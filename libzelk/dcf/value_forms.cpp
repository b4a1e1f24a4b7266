#include "libzelk/dcf/value_forms.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace dcf {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view SkipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  return text.substr(i);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes an optional sign off the front; returns true for a minus sign.
bool TakeSign(std::string_view& text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    bool negative = text[0] == '-';
    text.remove_prefix(1);
    return negative;
  }
  return false;
}

// Accumulates digits of the given base; the magnitude saturates just past the 32-bit range, which
// is all that the callers need to tell in range from out of range.
std::optional<uint64_t> Magnitude(std::string_view digits, int base) {
  constexpr uint64_t kCap = uint64_t{1} << 40;
  uint64_t value = 0;
  size_t count = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0 || d >= base) break;
    value = value * base + d;
    if (value > kCap) value = kCap;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int32_t> ParseHex(std::string_view text) {
  text = SkipSpace(text);
  bool negative = TakeSign(text);
  // "0x" is skipped only when a hexadecimal digit follows; otherwise its "0" is the number.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
      HexDigit(text[2]) >= 0) {
    text.remove_prefix(2);
  }
  std::optional<uint64_t> magnitude = Magnitude(text, 16);
  if (!magnitude) return std::nullopt;
  int64_t value = negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

std::optional<int64_t> ParseDecimalWide(std::string_view text) {
  text = SkipSpace(text);
  bool negative = TakeSign(text);
  std::optional<uint64_t> magnitude = Magnitude(text, 10);
  if (!magnitude) return std::nullopt;
  return negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
}

std::optional<int32_t> ParseDecimal(std::string_view text) {
  std::optional<int64_t> value = ParseDecimalWide(text);
  if (!value || *value < std::numeric_limits<int32_t>::min() ||
      *value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*value);
}

std::optional<double> ParseReal(std::string_view text) {
  text = SkipSpace(text);
  // from_chars takes a minus sign but not a plus sign.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
  }
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

std::string FirstWord(std::string_view text) {
  text = SkipSpace(text);
  size_t length = 0;
  while (length < text.size() && !IsSpace(text[length])) ++length;
  return std::string(text.substr(0, length));
}

bool TrueFlag(const char* value) { return value != nullptr && std::strcmp(value, "true") == 0; }

bool FalseFlag(const char* value) { return value == nullptr || std::strcmp(value, "false") != 0; }

}  // namespace dcf
