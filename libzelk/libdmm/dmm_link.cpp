/*
 * Runs the DMM patterns that need no value type: refusing an out-of-range double, sending a bare
 * command, and chaining whole put operations.
 */
#include "libzelk/libdmm/dmm_link.h"

#include <cstdio>

namespace libdmm {

std::int32_t DmmLink::OutOfSingleRange(std::string_view operation, std::string_view rest,
                                       double value, const char* parameter) const {
  char text[32];
  // At most six significant digits: 1e39 becomes "1e+39", and even "-1.79769e+308" fits the
  // buffer.
  std::snprintf(text, sizeof text, "%g", value);
  return Entry(operation, rest).ReportInvalidValue(text, parameter);
}

std::int32_t DmmLink::Command(std::string_view operation,
                              const net::Request<net::In<>, net::Out<>>& request) const {
  return Entry(operation).Run(
      {}, [&] { return CheckState(); }, session::NoOutputs(),
      [&] { return SendThenReceive(request); });
}

std::int32_t DmmLink::Series(std::string_view operation,
                             std::initializer_list<std::optional<std::string>> arguments,
                             std::initializer_list<std::function<std::int32_t()>> steps) const {
  Trace(operation, arguments);
  std::int32_t status = CheckState();
  if (status >= 0) {
    // No status is tested between steps: a step must throw to stop the series, since the next one
    // overwrites its result.
    for (const auto& step : steps) status = step();
  }
  return Finish(status);
}

}  // namespace libdmm
