#include "tests/support/thread_wait.h"

#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {
namespace {

// The state letter of /proc/self/task/<id>/stat ('R' running, 'S' and 'D' asleep), or 0 once the
// thread is gone.
char ThreadState(pid_t id) {
  std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // "id (name) state ...": the name may hold blanks and parentheses, so look after the last ')'.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return 0;
  return line[close + 2];
}

}  // namespace

pid_t ThisThreadId() { return ::gettid(); }

bool WaitUntilBlocked(const std::atomic<pid_t>& id, std::chrono::steady_clock::duration deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    if (const pid_t thread = id.load(); thread != 0) {
      const char state = ThreadState(thread);
      if (state == 'S' || state == 'D') return true;
      if (state == 0) return false;
    }
    // The other thread is running or not yet started: let it have the core.
    std::this_thread::yield();
  }
  return false;
}

bool ReturnsWithin(std::chrono::steady_clock::duration deadline, const std::function<void()>& call,
                   const std::function<void()>& end) {
  std::mutex mutex;
  std::condition_variable returned_cv;
  bool returned = false;
  std::thread caller([&] {
    call();
    const std::lock_guard lock(mutex);
    returned = true;
    returned_cv.notify_one();
  });
  bool in_time = false;
  {
    std::unique_lock lock(mutex);
    in_time = returned_cv.wait_for(lock, deadline, [&] { return returned; });
  }
  if (!in_time) end();
  caller.join();
  return in_time;
}

}  // namespace testing_support
