// Threads sharing one session (calls, spans under LockSession, GetError) beside threads opening and
// closing sessions of their own, all released at once so that every first use races: the
// per-thread COM flag, the session records and the status table. Run under the sanitizers, a race
// or a record freed in use fails it; here every call must also succeed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "tests/ivic/fake_driver.h"
#include "tests/support/thread_wait.h"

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

TEST_F(ThreadsTest, ASessionClosedDuringACallGoesAfterItAndIsThenInvalid) {
  ViSession vi = Open();
  ASSERT_NE(vi, 0u);
  // The call holds the driver (found before the close) in its body until released.
  std::latch entered(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Output("IIviDriverUtility_Reset", [&](std::span<void* const>) {
    entered.count_down();
    (void)released.wait_for(std::chrono::seconds(10));
  });
  auto call = std::async(std::launch::async, [&] { return ZELKScanner_reset(vi); });
  entered.wait();
  std::atomic<pid_t> closer_id{0};
  auto close = std::async(std::launch::async, [&] {
    closer_id = testing_support::ThisThreadId();
    return ZELKScanner_close(vi);
  });
  // The close waits for the running call's object lock.
  EXPECT_TRUE(testing_support::WaitUntilBlocked(closer_id));
  release.set_value();
  EXPECT_EQ(call.get(), VI_SUCCESS);
  EXPECT_EQ(close.get(), VI_SUCCESS);
  EXPECT_EQ(ZELKScanner_reset(vi), ZELKSCANNER_ERROR_INVALID_SESSION_HANDLE);
  EXPECT_TRUE(ivic_test::Fakes().live.empty()) << "the closed driver outlived its last call";
}

TEST_F(ThreadsTest, CallsRacingACloseEndInTheClosedDriverOrAnInvalidSession) {
  constexpr int kCallers = 3, kRounds = 50;
  std::set<ViStatus> unexpected;
  for (int round = 0; round < kRounds; ++round) {
    ViSession vi = Open();
    ASSERT_NE(vi, 0u);
    std::latch called(kCallers);  // each caller has gone through once before the close
    std::vector<std::future<std::vector<ViStatus>>> callers;
    for (int t = 0; t < kCallers; ++t) {
      callers.push_back(std::async(std::launch::async, [&] {
        std::vector<ViStatus> seen;
        ViStatus status = ZELKScanner_reset(vi);
        seen.push_back(status);
        called.count_down();
        while (status != ZELKSCANNER_ERROR_INVALID_SESSION_HANDLE) {
          status = ZELKScanner_reset(vi);
          seen.push_back(status);
        }
        return seen;
      }));
    }
    called.wait();
    EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS);
    // A call either reached the driver (before or after its Close) or found no session.
    for (auto& caller : callers) {
      for (ViStatus status : caller.get()) {
        if (status != VI_SUCCESS && status != ZELKSCANNER_ERROR_NOT_INITIALIZED &&
            status != ZELKSCANNER_ERROR_INVALID_SESSION_HANDLE) {
          unexpected.insert(status);
        }
      }
    }
  }
  EXPECT_TRUE(unexpected.empty()) << "first unexpected status " << std::hex << *unexpected.begin();
  EXPECT_TRUE(ivic_test::Fakes().live.empty());
}

}  // namespace
