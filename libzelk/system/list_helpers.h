// The instrument names its routing lines, sources, alarms, events and ports in comma-separated
// lists. These helpers take such a list apart the way every collection and item of the system
// sub-driver does. Each takes its text by value and returns a new one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/status/status.h"

namespace lxi {

// Every character upper-cased by the "C" rules; bytes outside ASCII stay as they are.
std::string ToUpperCopy(std::string text);

// Without blanks, tabs and newlines.
std::string RemoveBlanks(std::string text);

// The pieces between the commas of the blank-free text, left to right. A comma at either end,
// or two in a row, gives an empty piece there: "LXI7," is "LXI7" and "", ",LXI1" is "" and
// "LXI1"; an empty (or all-blank) text gives no piece at all.
std::vector<std::string> SplitCommaList(std::string text);

// 0 for "" and for " "; otherwise the number of pieces SplitCommaList yields.
std::int32_t CountListItems(const std::string& text);

// kErrMultipleSources when the list holds a comma, else 0.
[[nodiscard]] std::int32_t CheckSingleItem(const std::string& list);
// kErrRoutedSource when the list holds a comma, else 0.
[[nodiscard]] std::int32_t CheckNotRouted(const std::string& list);

}  // namespace lxi
