// The arithmetic of wait limits: how many idle 250 ms slices a time-out allows.
#include <gtest/gtest.h>

#include "libzelk/net/net_internal.h"

namespace {

struct BudgetCase {
  NetTimeout timeout;
  int idle_slices;
};

TEST(WaitBudget, ATimeOutAllowsItsLengthInIdleSlices) {
  const BudgetCase cases[] = {
      {{0, 0}, 0},           // looks once without waiting
      {{0, 1}, 1},           // any time at all is one slice
      {{0, 250000000}, 1},
      {{0, 250000001}, 2},
      {{0, 500000000}, 2},
      {{1, 0}, 4},
      {{1, 1}, 5},
      {{5, 0}, 20},          // the probes' limit
      {{25, 0}, 100},        // the default
      {{0, 1999999999}, 8},  // nanoseconds beyond a second count as such
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "{" << c.timeout.seconds << ", " << c.timeout.nanoseconds
                                    << "}");
    net_internal::WaitBudget budget(c.timeout);
    int slices = 0;
    while (!budget.expired() && slices < 1000) {
      budget.spend_slice();
      ++slices;
    }
    EXPECT_EQ(slices, c.idle_slices);
  }
}

}  // namespace
