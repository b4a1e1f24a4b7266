#include "libzelk/libdmm/dmm_link.h"

#include <cstdio>

namespace libdmm {

std::string DmmLink::Operation(std::string_view operation, std::string_view rest) const {
  std::string name(class_name_);
  name += "::";
  name += operation;
  name += rest;
  return name;
}

void DmmLink::Trace(std::string_view operation, std::string_view rest,
                    std::initializer_list<std::optional<std::string>> arguments) const {
  DriverLog& log = Log();
  if (!log.IsOpen()) return;
  (void)TraceCall(log, Operation(operation, rest), arguments);
}

std::int32_t DmmLink::MissingOutput(std::string_view operation, std::string_view rest,
                                    const char* parameter) const {
  return Errors().Report(kErrNullPointer, Operation(operation, rest), parameter);
}

std::int32_t DmmLink::OutOfSingleRange(std::string_view operation, std::string_view rest,
                                       double value, const char* parameter) const {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return Errors().Report(kErrInvalidValue, text, Operation(operation, rest), parameter);
}

std::int32_t DmmLink::Command(std::string_view operation,
                              const net::Request<net::In<>, net::Out<>>& request) const {
  Trace(operation);
  const std::int32_t status = CheckState();
  if (status < 0) return Finish(status);
  return Finish(SendThenReceive(request));
}

std::int32_t DmmLink::Series(std::string_view operation,
                             std::initializer_list<std::optional<std::string>> arguments,
                             std::initializer_list<std::function<std::int32_t()>> steps) const {
  Trace(operation, arguments);
  std::int32_t status = CheckState();
  if (status >= 0) {
    for (const auto& step : steps) status = step();
  }
  return Finish(status);
}

}  // namespace libdmm
