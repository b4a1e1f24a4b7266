// The result convention of the library's request wrappers. The transport's send and receive
// return the number of fields they packed or unpacked, 0 for no payload (as every exchange of a
// disabled client does), or a negative transport code. A wrapper passes a negative code on
// unchanged and turns any count other than 0 or its format's own into kNetArgumentMismatch;
// otherwise a send yields 0 and a receive the reply's status word.
#pragma once

#include <cstdint>

#include "libzelk/net/net_status.h"

namespace utils {

constexpr std::int32_t SendResult(std::int32_t rc, std::int32_t fields) {
  if (rc < 0) return rc;
  if (rc != 0 && rc != fields) return kNetArgumentMismatch;
  return kNetOk;
}

constexpr std::int32_t ReceiveResult(std::int32_t rc, std::int32_t fields, std::int32_t status) {
  if (rc < 0) return rc;
  if (rc != 0 && rc != fields) return kNetArgumentMismatch;
  return status;
}

}  // namespace utils
