/*
 * Queues faults and gives a request the oldest match that is due.
 */
#include "sim/faults.h"

namespace sim {

void FaultPlan::Add(const Fault& fault) {
  // A count of 0 would step past the removal test in Take.
  if (fault.times > 0) pending_.push_back(fault);
}

std::optional<Fault> FaultPlan::Take(int node, std::uint32_t code) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->code && *it->code != code) continue;
    if (it->node && *it->node != node) continue;
    // Faults queued behind a taken one keep their skip count.
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    Fault taken = *it;
    if (--it->times == 0) pending_.erase(it);
    return taken;
  }
  return std::nullopt;
}

}  // namespace sim
