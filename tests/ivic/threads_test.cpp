// Threads sharing one session (calls, spans under LockSession, GetError) beside threads opening and
// closing sessions of their own, all released at once so that every first use races: the
// per-thread COM flag, the session records and the status table. Run under the sanitizers, a race
// or a record freed in use fails it; here every call must also succeed.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "tests/ivic/fake_driver.h"

namespace {

class ThreadsTest : public ivic_test::FakeDriverTest {};

TEST_F(ThreadsTest, SharedAndOwnSessionsFromManyThreads) {
  constexpr int kSharers = 3, kOpeners = 2, kRounds = 200;
  ViSession shared = Open();
  ASSERT_NE(shared, 0u);
  std::latch start(kSharers + kOpeners);
  std::atomic<int> failures{0};
  auto expect = [&](bool held) {
    if (!held) ++failures;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kSharers; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        expect(ZELKScanner_reset(shared) == VI_SUCCESS);
        ViBoolean has_lock = VI_FALSE;
        expect(ZELKScanner_LockSession(shared, &has_lock) == VI_SUCCESS);
        ViInt32 code = 0;
        char message[256];
        expect(ZELKScanner_error_query(shared, &code, message) == VI_SUCCESS);
        expect(ZELKScanner_error_query(shared, nullptr, message) == ZELKSCANNER_ERROR_NULL_POINTER);
        // Under the lock nobody else records on the session: the error read is this thread's.
        ViStatus last = 0;
        expect(ZELKScanner_GetError(shared, &last, sizeof message, message) == VI_SUCCESS);
        expect(last == ZELKSCANNER_ERROR_NULL_POINTER);
        expect(ZELKScanner_UnlockSession(shared, &has_lock) == VI_SUCCESS);
      }
    });
  }
  for (int t = 0; t < kOpeners; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds / 10; ++i) {
        ViSession own = 0;
        expect(ZELKScanner_init(const_cast<char*>("TCPIP::fake::INSTR"), VI_FALSE, VI_FALSE,
                                &own) == VI_SUCCESS);
        expect(ZELKScanner_Disable(own) == VI_SUCCESS);
        expect(ZELKScanner_close(own) == VI_SUCCESS);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  ASSERT_EQ(ivic_test::Fakes().live.size(), 1u);  // the shared session's driver alone
  EXPECT_EQ(std::count(Reached().begin(), Reached().end(), "IIviDriverUtility_Reset"),
            kSharers * kRounds);
}

}  // namespace
