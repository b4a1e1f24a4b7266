// Waiting for another thread in tests by what it does, never for a fixed time. A test that shows
// a call waits (for a lock, say) lets the other thread report its id, waits until that thread
// sleeps inside the call, and then proves the order by what the thread saw when it went on:
//
//   std::atomic<pid_t> id{0};
//   std::atomic<bool> released{false}, saw_released{false};
//   std::thread other([&] {
//     id = testing_support::ThisThreadId();
//     Lock(vi);                                 // must wait for this thread's Unlock
//     saw_released = released.load();
//   });
//   EXPECT_TRUE(testing_support::WaitUntilBlocked(id));
//   released = true;
//   Unlock(vi);
//   other.join();
//   EXPECT_TRUE(saw_released);
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace testing_support {

// The calling thread's id as the kernel knows it.
pid_t ThisThreadId();

// Waits until thread `id` of this process sleeps (blocked in a lock, a condition or I/O), for at
// most `deadline`; returns at once when it does. Before the thread has reported its id (`id` still
// 0) this waits for that too. False when the deadline passed or the thread ended without sleeping.
bool WaitUntilBlocked(const std::atomic<pid_t>& id,
                      std::chrono::steady_clock::duration deadline = std::chrono::seconds(10));

// Runs `call` on a thread of its own and waits for it to return, for at most `deadline`. A call
// that has not returned by then is a fault of the code under test, not a reason to hang the run:
// `end` is run then, and must make the call return (by ending the link it waits on, say), and the
// call is waited for. True when the call returned within the deadline (`end` not run).
//
//   const bool in_time = testing_support::ReturnsWithin(
//       std::chrono::seconds(60), [&] { status = ReadWithoutLimit(); },
//       [&] { harness.StopServing(); });
bool ReturnsWithin(std::chrono::steady_clock::duration deadline, const std::function<void()>& call,
                   const std::function<void()>& end);

}  // namespace testing_support
