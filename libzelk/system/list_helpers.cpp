/*
 * Takes apart the comma-separated name lists that the collections and items work on. Blanks go
 * first, so the pieces can be compared with plain names.
 */
#include "libzelk/system/list_helpers.h"

#include <algorithm>

namespace lxi {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::string ToUpperCopy(std::string text) {
  for (char& c : text) {
    // An explicit ASCII range, so the result does not depend on the process locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string RemoveBlanks(std::string text) {
  std::erase_if(text, IsBlank);
  return text;
}

std::vector<std::string> SplitCommaList(std::string text) {
  text = RemoveBlanks(std::move(text));
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) break;
    pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  // Whatever follows the last comma, or the whole text without one. For "LXI7," start is 5, the
  // text's length, where substr still gives "" instead of throwing.
  pieces.push_back(text.substr(start));
  return pieces;
}

std::int32_t CountListItems(const std::string& text) {
  if (text.empty() || text == " ") return 0;
  return static_cast<std::int32_t>(SplitCommaList(text).size());
}

std::int32_t CheckSingleItem(const std::string& list) {
  // Only a comma counts, so an empty list passes too.
  return list.find(',') == std::string::npos ? kSuccess : kErrMultipleSources;
}

std::int32_t CheckNotRouted(const std::string& list) {
  return list.find(',') == std::string::npos ? kSuccess : kErrRoutedSource;
}

}  // namespace lxi
