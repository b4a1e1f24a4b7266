/*
 * Maps event names, function numbers and transducer types to backplane lines and DMM route
 * channels, and reads a slot number out of a text. The maps are small constant tables searched row
 * by row; a key without a row gives an empty view, which callers test for. Returned views point at
 * string literals and so outlive the call.
 */
#include "libzelk/scanner/scan_signals.h"

#include <limits>
#include <utility>

namespace scanner {
namespace {

template <std::size_t N>
std::string_view Lookup(const std::pair<std::int32_t, std::string_view> (&rows)[N],
                        std::int32_t key) {
  for (const auto& [row_key, value] : rows) {
    if (row_key == key) return value;
  }
  return {};
}

// Temperature (108) has no row here, so DmmRouteOfFunction gives an empty view for it and the
// caller has to go by the transducer.
constexpr std::pair<std::int32_t, std::string_view> kFunctionRoutes[] = {
    {1, "DCV"}, {2, "ACV"}, {104, "ACV"}, {105, "ACV"},
    {3, "DCI"}, {4, "ACI"}, {5, "2WOHM"}, {101, "4WOHM"},
};

// Thermocouple; thermistor and 2-wire RTD; 4-wire and 3-wire RTD.
constexpr std::pair<std::int32_t, std::string_view> kTransducerRoutes[] = {
    {1, "DCV"}, {2, "2WOHM"}, {3, "2WOHM"}, {4, "4WOHM"}, {1001, "4WOHM"},
};

// Needs no transducer: temperature is fixed to "DCV", and functions such as 5 or 101, which have a
// route above, have none here.
constexpr std::pair<std::int32_t, std::string_view> kPlainFunctionRoutes[] = {
    {1, "DCV"}, {2, "ACV"}, {3, "DCI"}, {4, "ACI"}, {kFunctionTemperature, "DCV"},
};

}  // namespace

std::string_view ScannerEventLine(std::string_view event) {
  // The results are dereferenced unchecked here and below, so kinds 6 and 2 must keep their rows
  // in kScanSignals.
  if (event == "ScanStepComplete") return FindScanSignal(6)->line;
  if (event == "ScanListComplete") return FindScanSignal(2)->line;
  return {};
}

std::string_view DmmRouteOfFunction(std::int32_t function) {
  return Lookup(kFunctionRoutes, function);
}

std::string_view DmmRouteOfTransducer(std::int32_t transducer) {
  return Lookup(kTransducerRoutes, transducer);
}

std::string_view GetFunctionRouteName(std::int32_t function) {
  return Lookup(kPlainFunctionRoutes, function);
}

std::int32_t ParseSlotNumber(std::string_view text) {
  const std::size_t bang = text.find('!');
  if (bang == std::string_view::npos) return -1;
  std::size_t start = bang;
  // Walks back from the "!": in "~12!X" it is at index 3 and start stops at 1, so the run is "12".
  while (start > 0 &&
         (text[start - 1] == '-' || (text[start - 1] >= '0' && text[start - 1] <= '9'))) {
    --start;
  }
  // Read as atoi reads the run: one leading sign, then the digits up to the first non-digit.
  std::string_view run = text.substr(start, bang - start);
  bool negative = false;
  if (!run.empty() && run.front() == '-') {
    negative = true;
    run.remove_prefix(1);
  }
  std::int64_t value = 0;
  for (char c : run) {
    // A '-' inside the run ends the number: "1-2!" gives 1, and "--5!" gives 0 because only one
    // sign was removed.
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the run is.
    // "-2147483648!" also leaves here, with the minimum, which is its exact value.
    if (value > std::numeric_limits<std::int32_t>::max()) {
      return negative ? std::numeric_limits<std::int32_t>::min()
                      : std::numeric_limits<std::int32_t>::max();
    }
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace scanner
