// The status of a series of steps that all run, whatever the steps before them gave (each
// module's reply of a broadcast, each slot of a loop, the stages of an abort): what the series
// reports once its last step has run.
//
//   std::int32_t status = 0;
//   for (const std::int32_t slot : slots) utils::Keep(&status, net::Receive(link(slot), request));
#pragma once

#include <cstdint>

#include "libzelk/net/net.h"

namespace utils {

// The status a series holds after `earlier` when a later step gives `later`: a success changes
// nothing, so an earlier failure or warning stays; a warning replaces a success or a warning,
// never a failure, since the call did not succeed; a failure replaces what was held, unless it
// only repeats that the connection was given up (net_later_failure).
constexpr std::int32_t KeptStatus(std::int32_t earlier, std::int32_t later) {
  if (later < 0) return net_later_failure(earlier, later);
  return later > 0 && earlier >= 0 ? later : earlier;
}

// `status` becomes KeptStatus(*status, later).
constexpr void Keep(std::int32_t* status, std::int32_t later) {
  *status = KeptStatus(*status, later);
}

}  // namespace utils
