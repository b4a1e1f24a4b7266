/*
 * Compares, edits and formats short texts without depending on the process locale; the functions
 * keep no state between calls.
 */
#include "libzelk/utils/string_utils.h"

#include <algorithm>
#include <sstream>

namespace utils {

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

int compareNoCase(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Compared as unsigned bytes so that bytes above 0x7F sort after ASCII.
    const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
    const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
    // Letters are compared in upper case, so '_' (0x5F) sorts after them, though its code is below
    // that of 'a'.
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // The common part is equal here, so length decides: "abc" against "ABCD" gives -1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void removeChar(std::string& text, char character) { std::erase(text, character); }

void removeBlanks(std::string& text) { removeChar(text, ' '); }

void toLower(std::string& text) {
  std::transform(text.begin(), text.end(), text.begin(), AsciiLower);
}

std::string intToString(std::int32_t n) { return std::to_string(n); }

std::string doubleToString(double x) {
  std::ostringstream stream;
  // A global locale set by the program could otherwise change the decimal point or add digit
  // grouping.
  stream.imbue(std::locale::classic());
  stream << x;
  return stream.str();
}

std::string slotPrefix(std::int32_t slot_number) { return intToString(slot_number) + '!'; }

}  // namespace utils
