/*
 * Treats a comma-separated list as text edited in place, by item position and not by substring.
 * One search walks the items and returns the bounds of the first match with its blanks included;
 * the membership test and the removal both rest on it. Appending does no search, so duplicates can
 * build up and each removal takes out one.
 */
#include "libzelk/scanner/source_lists.h"

#include <cstddef>

namespace scanner {

namespace {

std::string_view Trimmed(std::string_view item) {
  while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
  while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
  return item;
}

// The span [begin, end) of the first item equal to the name, or npos in begin.
struct Span {
  std::size_t begin = std::string_view::npos;
  std::size_t end = std::string_view::npos;
};

Span FindItem(std::string_view list, std::string_view name) {
  if (name.empty()) return {};
  std::size_t begin = 0;
  while (begin <= list.size()) {
    std::size_t end = list.find(',', begin);
    // The last item ends at the list's size, so begin then becomes size + 1 and ends the loop.
    if (end == std::string_view::npos) end = list.size();
    if (Trimmed(list.substr(begin, end - begin)) == name) return {begin, end};
    begin = end + 1;
  }
  return {};
}

}  // namespace

bool IsBackplaneName(std::string_view name) { return name.starts_with("BPL"); }

bool ListHasItem(std::string_view list, std::string_view name) {
  return FindItem(list, name).begin != std::string_view::npos;
}

std::string ListWithoutItem(std::string_view list, std::string_view name) {
  Span item = FindItem(list, name);
  std::string result(list);
  if (item.begin == std::string_view::npos) return result;
  // Removing "ALARM0" from ",LXI2,ALARM0" widens [6, 12) to [5, 12) and leaves ",LXI2".
  if (item.begin > 0) {
    --item.begin;  // the comma before it
  } else if (item.end < list.size()) {
    ++item.end;  // the first item: the comma after it
  }
  result.erase(item.begin, item.end - item.begin);
  return result;
}

std::string ListWithItem(std::string_view list, std::string_view name) {
  std::string result(list);
  result += ',';
  result += name;
  return result;
}

}  // namespace scanner
