/*
 * Breaks a driver's option string into name=value pairs, finds the DriverSetup part and reads
 * numbers out of setting texts. The three exported functions work only on their arguments and
 * share no state, so they can be called in any order.
 */
#include "driver/framework/option_string.h"

#include <limits>

#include "driver/framework/driver.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool IsSeparator(char c) { return c == ',' || c == '='; }

}  // namespace

HRESULT SplitOptionString(const std::string& text, std::map<std::string, std::string>* pairs) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    std::size_t name_end = i;
    while (name_end < n && !IsSeparator(text[name_end])) ++name_end;
    // Any later start inside this run ends at the same place, so a failure here skips the run.
    if (name_end == n || text[name_end] != '=') {
      i = name_end;
      continue;
    }
    std::size_t value_begin = name_end + 1;
    std::size_t value_end = value_begin;
    while (value_end < n && !IsSeparator(text[value_end])) ++value_end;
    if (value_end == value_begin) {
      // For "a==b=1" the value after the first '=' is empty, so the scan resumes at that '=',
      // skips both signs and still finds the pair b=1.
      i = name_end;
      continue;
    }
    std::string name = Trim(text.substr(i, name_end - i));
    std::string value = Trim(text.substr(value_begin, value_end - value_begin));
    (*pairs)[name] = value;
    // The value's end is not reused as a name: in "a=b=c" the pair is a=b, and c, with no '='
    // after it, is dropped.
    i = value_end;
  }
  return S_OK;
}

bool FindDriverSetup(const std::string& option_string, std::size_t* at, std::string* text) {
  // The search runs on an upper-case copy of the same length, so offsets found there hold in
  // option_string, from which the text is cut with its letter case kept.
  std::string upper = option_string;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::size_t found = upper.find("DRIVERSETUP=");
  if (found != std::string::npos) {
    *at = found;
    *text = option_string.substr(found + 12);
    return true;
  }
  found = upper.find("DRIVERSETUP ");
  if (found == std::string::npos) return false;
  std::size_t i = found + 12;
  while (i < option_string.size() && IsBlank(option_string[i])) ++i;
  if (i == option_string.size()) {
    *at = found;
    text->clear();
    return true;
  }
  if (option_string[i] != '=') return false;
  *at = found;
  *text = option_string.substr(i + 1);
  return true;
}

LONG DecimalSetting(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Holding the value at 2147483648 stops it from overflowing on long input, yet leaves room for
    // "-2147483648", which negates to exactly the minimum.
    if (value > std::numeric_limits<LONG>::max() + 1LL) value = std::numeric_limits<LONG>::max() + 1LL;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  if (value < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(value);
}
