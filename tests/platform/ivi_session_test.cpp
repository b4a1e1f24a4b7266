// The IVI-C session library: handles, data, the re-entrant lock with the caller's flag, errors
// per session and per thread, and sessions disposed of while other threads use them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/ivi/session.h"
#include "tests/support/thread_wait.h"

namespace {

using platform::kViErrorInvalidSession;

// A live session, disposed of at the end of the test unless the test did so.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IviSession_New(&vi_), VI_SUCCESS);
    (void)IviSession_ClearError(0);
  }
  void TearDown() override { (void)IviSession_Dispose(vi_); }

  // The last error of `vi` as code and text, read (and so cleared) with a roomy buffer.
  static std::pair<ViStatus, std::string> TakeError(ViSession vi) {
    ViStatus code = 1;
    char text[128] = "untouched";
    EXPECT_EQ(IviSession_GetError(vi, sizeof text, &code, text), VI_SUCCESS);
    return {code, text};
  }

  ViSession vi_ = 0;
};

TEST_F(SessionTest, HandlesAreNonZeroAndNeverHandedOutAgain) {
  std::vector<ViSession> seen{vi_};
  for (int i = 0; i < 3; ++i) {
    ViSession next = 0;
    ASSERT_EQ(IviSession_New(&next), VI_SUCCESS);
    for (ViSession old : seen) EXPECT_NE(next, old);
    EXPECT_NE(next, 0u);
    EXPECT_EQ(IviSession_Dispose(next), VI_SUCCESS);
    seen.push_back(next);
  }
  EXPECT_EQ(IviSession_New(nullptr), platform::kViErrorNullPointer);
}

TEST_F(SessionTest, DataIsKeptPerSessionAndNoneForDeadHandles) {
  ViSession other = 0;
  ASSERT_EQ(IviSession_New(&other), VI_SUCCESS);
  int a = 0, b = 0;
  ASSERT_EQ(IviSession_SetDataPtr(vi_, &a), VI_SUCCESS);
  ASSERT_EQ(IviSession_SetDataPtr(other, &b), VI_SUCCESS);
  ViAddr data = nullptr;
  ASSERT_EQ(IviSession_GetDataPtr(vi_, &data), VI_SUCCESS);
  EXPECT_EQ(data, &a);
  ASSERT_EQ(IviSession_Dispose(other), VI_SUCCESS);

  // Session 0, a disposed handle and one never made: each fails, and says so on this thread.
  for (ViSession dead : {ViSession{0}, other, other + 1000}) {
    SCOPED_TRACE(dead);
    data = &a;
    EXPECT_EQ(IviSession_GetDataPtr(dead, &data), kViErrorInvalidSession);
    EXPECT_EQ(data, &a);
    EXPECT_EQ(IviSession_SetDataPtr(dead, &b), kViErrorInvalidSession);
    EXPECT_EQ(IviSession_Lock(dead, nullptr), kViErrorInvalidSession);
    EXPECT_EQ(IviSession_Dispose(dead), kViErrorInvalidSession);
    EXPECT_EQ(TakeError(0),
              std::make_pair(kViErrorInvalidSession, std::string("Invalid session handle.")));
  }
  // The live session's own error slot was never touched.
  EXPECT_EQ(TakeError(vi_).first, VI_SUCCESS);
}

// Whether another thread takes the lock (and gives it back at once) within a generous deadline.
// When it cannot, every level this thread holds is released so that the other thread ends.
bool OtherThreadCanLock(ViSession vi) {
  auto other = std::async(std::launch::async, [vi] {
    const bool locked = IviSession_Lock(vi, nullptr) == VI_SUCCESS;
    if (locked) (void)IviSession_Unlock(vi, nullptr);
    return locked;
  });
  if (other.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return other.get();
  while (IviSession_Unlock(vi, nullptr) == VI_SUCCESS) {
  }
  other.wait();
  return false;
}

// Another thread's lock waits while this thread holds `levels` levels: the thread sleeps in it,
// and takes it only once the last of them is released.
void ExpectOtherThreadWaitsForEveryLevel(ViSession vi, int levels) {
  std::atomic<pid_t> id{0};
  std::atomic<int> released{0};
  std::atomic<int> released_when_taken{-1};
  std::thread other([&] {
    id = testing_support::ThisThreadId();
    if (IviSession_Lock(vi, nullptr) == VI_SUCCESS) {
      released_when_taken = released.load();
      (void)IviSession_Unlock(vi, nullptr);
    }
  });
  for (int level = 1; level <= levels; ++level) {
    EXPECT_TRUE(testing_support::WaitUntilBlocked(id)) << "level " << level;
    released = level;
    EXPECT_EQ(IviSession_Unlock(vi, nullptr), VI_SUCCESS);
  }
  other.join();
  EXPECT_EQ(released_when_taken.load(), levels);
}

TEST_F(SessionTest, CallerFlagTakesAndReleasesOneLevelOnly) {
  ViBoolean has_lock = VI_FALSE;
  ASSERT_EQ(IviSession_Lock(vi_, &has_lock), VI_SUCCESS);
  EXPECT_EQ(has_lock, VI_TRUE);
  // Flag already set: no second level, so one unlock frees the session.
  ASSERT_EQ(IviSession_Lock(vi_, &has_lock), VI_SUCCESS);
  ASSERT_EQ(IviSession_Unlock(vi_, &has_lock), VI_SUCCESS);
  EXPECT_EQ(has_lock, VI_FALSE);
  // Flag clear: unlocking does nothing at all, even with no lock held.
  EXPECT_EQ(IviSession_Unlock(vi_, &has_lock), VI_SUCCESS);
  EXPECT_TRUE(OtherThreadCanLock(vi_));
}

TEST_F(SessionTest, SameThreadLocksAgainAndHoldsUntilEveryLevelIsReleased) {
  ASSERT_EQ(IviSession_Lock(vi_, nullptr), VI_SUCCESS);
  ASSERT_EQ(IviSession_Lock(vi_, nullptr), VI_SUCCESS);  // would deadlock if not re-entrant
  ExpectOtherThreadWaitsForEveryLevel(vi_, 2);

  // A thread that holds no level cannot release another's.
  ASSERT_EQ(IviSession_Lock(vi_, nullptr), VI_SUCCESS);
  ViStatus from_other = VI_SUCCESS;
  std::thread([&] { from_other = IviSession_Unlock(vi_, nullptr); }).join();
  EXPECT_EQ(from_other, VI_ERROR);
  EXPECT_EQ(TakeError(vi_), (std::pair<ViStatus, std::string>(
                                VI_ERROR, "The session is not locked by this thread.")));
  ASSERT_EQ(IviSession_Unlock(vi_, nullptr), VI_SUCCESS);
  EXPECT_EQ(IviSession_Unlock(vi_, nullptr), VI_ERROR);
}

TEST_F(SessionTest, ErrorsAreKeptPerSessionAndReadOnce) {
  ViSession other = 0;
  ASSERT_EQ(IviSession_New(&other), VI_SUCCESS);
  ASSERT_EQ(IviSession_SetError(vi_, -5, "first"), VI_SUCCESS);
  ASSERT_EQ(IviSession_SetError(vi_, -6, "second"), VI_SUCCESS);  // replaces
  ASSERT_EQ(IviSession_SetError(other, 7, nullptr), VI_SUCCESS);

  // A size-only query tells the size and clears nothing.
  ViStatus code = 0;
  EXPECT_EQ(IviSession_GetError(vi_, 0, &code, nullptr), 7);
  char small[4];
  EXPECT_EQ(IviSession_GetError(vi_, 0, &code, small), 7);
  // A short buffer gets the cut text and the size needed, and the error is gone.
  EXPECT_EQ(IviSession_GetError(vi_, sizeof small, &code, small), 7);
  EXPECT_EQ(code, -6);
  EXPECT_STREQ(small, "sec");
  EXPECT_EQ(TakeError(vi_), (std::pair<ViStatus, std::string>(VI_SUCCESS, "")));

  EXPECT_EQ(TakeError(other), std::make_pair(ViStatus{7}, std::string()));
  ASSERT_EQ(IviSession_SetError(other, -8, "cleared"), VI_SUCCESS);
  ASSERT_EQ(IviSession_ClearError(other), VI_SUCCESS);
  EXPECT_EQ(TakeError(other).first, VI_SUCCESS);
  ASSERT_EQ(IviSession_Dispose(other), VI_SUCCESS);
}

TEST_F(SessionTest, SessionZeroAndUnknownHandlesKeepTheirErrorPerThread) {
  ASSERT_EQ(IviSession_SetError(0, -9, "this thread's"), VI_SUCCESS);
  std::pair<ViStatus, std::string> seen_elsewhere;
  std::thread([&] {
    seen_elsewhere = TakeError(0);
    // An unknown handle addresses the same per-thread slot, and says it is unknown.
    EXPECT_EQ(IviSession_SetError(vi_ + 1000, -10, "elsewhere"), kViErrorInvalidSession);
    EXPECT_EQ(TakeError(0), std::make_pair(ViStatus{-10}, std::string("elsewhere")));
  }).join();
  EXPECT_EQ(seen_elsewhere.first, VI_SUCCESS);
  EXPECT_EQ(TakeError(0), std::make_pair(ViStatus{-9}, std::string("this thread's")));
}

TEST_F(SessionTest, DisposingWakesAWaiterWithAnInvalidHandle) {
  ASSERT_EQ(IviSession_Lock(vi_, nullptr), VI_SUCCESS);
  std::atomic<ViStatus> waited{1};
  std::atomic<pid_t> id{0};
  std::thread waiter([&] {
    id = testing_support::ThisThreadId();
    waited = IviSession_Lock(vi_, nullptr);
  });
  EXPECT_TRUE(testing_support::WaitUntilBlocked(id));
  ASSERT_EQ(IviSession_Dispose(vi_), VI_SUCCESS);
  waiter.join();
  EXPECT_EQ(waited.load(), kViErrorInvalidSession);
  // The holder's release now finds no session.
  EXPECT_EQ(IviSession_Unlock(vi_, nullptr), kViErrorInvalidSession);
}

TEST_F(SessionTest, ACallsLookupWaitsOnlyForAnotherThreadsLock) {
  int a = 0;
  ASSERT_EQ(IviSession_SetDataPtr(vi_, &a), VI_SUCCESS);
  ViAddr data = nullptr;
  EXPECT_EQ(platform::GetDataPtrWhenFree(vi_, nullptr), platform::kViErrorNullPointer);
  ASSERT_EQ(platform::GetDataPtrWhenFree(vi_, &data), VI_SUCCESS);
  EXPECT_EQ(data, &a);
  // The holder's own lookups go through; another thread's, and another thread's lock, wait for
  // the release, and one release lets both of them on.
  ASSERT_EQ(IviSession_Lock(vi_, nullptr), VI_SUCCESS);
  data = nullptr;
  ASSERT_EQ(platform::GetDataPtrWhenFree(vi_, &data), VI_SUCCESS);
  EXPECT_EQ(data, &a);
  std::atomic<bool> released{false};
  std::atomic<pid_t> looker_id{0}, locker_id{0};
  auto looker = std::async(std::launch::async, [&] {
    looker_id = testing_support::ThisThreadId();
    ViAddr seen = nullptr;
    const bool found = platform::GetDataPtrWhenFree(vi_, &seen) == VI_SUCCESS && seen == &a;
    return found && released.load();
  });
  auto locker = std::async(std::launch::async, [&] {
    locker_id = testing_support::ThisThreadId();
    const bool locked = IviSession_Lock(vi_, nullptr) == VI_SUCCESS;
    if (locked) (void)IviSession_Unlock(vi_, nullptr);
    return locked && released.load();
  });
  EXPECT_TRUE(testing_support::WaitUntilBlocked(looker_id));
  EXPECT_TRUE(testing_support::WaitUntilBlocked(locker_id));
  released = true;
  ASSERT_EQ(IviSession_Unlock(vi_, nullptr), VI_SUCCESS);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const bool both_went_on = looker.wait_until(deadline) == std::future_status::ready &&
                            locker.wait_until(deadline) == std::future_status::ready;
  EXPECT_TRUE(both_went_on) << "a waiter slept on through the release";
  if (!both_went_on) (void)IviSession_Dispose(vi_);  // wakes whoever still sleeps
  EXPECT_TRUE(looker.get());
  EXPECT_TRUE(locker.get());
}

TEST_F(SessionTest, ACallsLookupWaitingWhenTheSessionGoesFindsItInvalid) {
  ASSERT_EQ(IviSession_Lock(vi_, nullptr), VI_SUCCESS);
  std::atomic<pid_t> id{0};
  auto looker = std::async(std::launch::async, [&] {
    id = testing_support::ThisThreadId();
    ViAddr data = nullptr;
    const ViStatus status = platform::GetDataPtrWhenFree(vi_, &data);
    return std::make_pair(status, TakeError(0).first);
  });
  EXPECT_TRUE(testing_support::WaitUntilBlocked(id));
  ASSERT_EQ(IviSession_Dispose(vi_), VI_SUCCESS);
  // Told as every function tells a handle that is not live: on the waiting thread's slot.
  EXPECT_EQ(looker.get(), std::make_pair(kViErrorInvalidSession, kViErrorInvalidSession));
}

TEST(SessionRaceTest, DisposeRacingLookupsFreesNothingInUse) {
  // Sessions made and disposed of while other threads look them up, lock them and record errors;
  // under the sanitizers a record freed while in use fails the run.
  std::atomic<ViSession> current{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> users;
  for (int t = 0; t < 3; ++t) {
    users.emplace_back([&] {
      while (!done) {
        ViSession vi = current;
        ViAddr data = nullptr;
        (void)IviSession_GetDataPtr(vi, &data);
        if (IviSession_Lock(vi, nullptr) == VI_SUCCESS) {
          (void)IviSession_SetError(vi, -1, "busy");
          (void)IviSession_Unlock(vi, nullptr);
        }
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    ViSession vi = 0;
    if (IviSession_New(&vi) != VI_SUCCESS) break;
    current = vi;
    (void)IviSession_Dispose(vi);
  }
  done = true;
  for (std::thread& user : users) user.join();
}

}  // namespace
