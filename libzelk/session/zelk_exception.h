// The library exception: a status code, its formatted message and the inserts it was made from.
// A plain value type, thrown and caught by value or reference and freely copied.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "libzelk/session/error_text.h"

class ZELKException {
 public:
  ZELKException() = default;
  ZELKException(std::int32_t code, std::string message, ErrorParameters parameters = {})
      : code_(code), message_(std::move(message)), parameters_(std::move(parameters)) {}

  std::int32_t GetCode() const { return code_; }
  const std::string& GetMessage() const { return message_; }
  const ErrorParameters& GetParameters() const { return parameters_; }

 private:
  std::int32_t code_ = 0;
  std::string message_;
  ErrorParameters parameters_;
};
