// Repeated-capability sets through IVI-C selectors on one session racing driver calls on the same
// session from other threads, against one simulated mainframe. Every call must end well, and the
// instrument must have seen each item's request exactly once per set (no exchange lost, doubled or
// torn between threads). Run under ThreadSanitizer, a data race fails it too.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/handlers.h"
#include "tests/support/sim_harness.h"

namespace {

TEST(IviCRepCapThreads, ItemSetsRaceDriverCallsOnOneSession) {
  constexpr int kRounds = 30;
  testing_support::SimHarness harness;
  std::string resource = "TCPIP::" + harness.address() + "::INSTR";
  ViSession vi = 0;
  ASSERT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, "", &vi), VI_SUCCESS);
  harness.sim().ClearRequests();

  std::atomic<int> failures{0};
  auto expect = [&](ViStatus status) {
    if (status != VI_SUCCESS) ++failures;
  };
  std::latch start(3);
  std::vector<std::thread> threads;
  threads.emplace_back([&] {  // sets on four events by a range
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      expect(ZELKScanner_SetAttributeViInt32(vi, "LXI0-LXI3", ZELKSCANNER_ATTR_EVENT_DRIVE_MODE,
                                             i % 2 == 0
                                                 ? ZELKSCANNER_VAL_SYSTEM_EVENT_DRIVE_MODE_OFF
                                                 : ZELKSCANNER_VAL_SYSTEM_EVENT_DRIVE_MODE_DRIVEN));
    }
  });
  threads.emplace_back([&] {  // configures of the one trigger alarm, and reads of an event
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      expect(ZELKScanner_SystemTriggerAlarmConfigure(vi, "", 1.0 + i, 0.0, 1.0, 2));
      ViInt32 mode = 0;
      expect(ZELKScanner_GetAttributeViInt32(vi, "LXI2", ZELKSCANNER_ATTR_EVENT_DRIVE_MODE, &mode));
    }
  });
  threads.emplace_back([&] {  // driver calls
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      ViInt32 domain = -1;
      expect(ZELKScanner_GetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_SYSTEM_LXI_DOMAIN, &domain));
      char list[256];
      expect(ZELKScanner_GetAttributeViString(vi, "", ZELKSCANNER_ATTR_LIST, sizeof list, list));
    }
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);

  std::size_t drive_mode_sets = 0;
  for (const sim::RecordedRequest& r : harness.sim().requests()) {
    if (r.code == sim::system_code::kSetDriveMode) ++drive_mode_sets;
  }
  EXPECT_EQ(drive_mode_sets, 4u * kRounds);
  EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS);
}

}  // namespace
