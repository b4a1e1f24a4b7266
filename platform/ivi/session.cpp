#include "platform/ivi/session.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

struct LastError {
  ViStatus code = VI_SUCCESS;
  std::string text;
};

struct Record {
  std::mutex m;  // guards every field below; `disposed` is also read without it
  std::condition_variable unlocked;
  std::thread::id owner;
  unsigned depth = 0;
  std::atomic<bool> disposed{false};
  ViAddr data = nullptr;
  LastError error;
};

// The table of live sessions. Lookups share its lock and only New and Dispose take it alone, so
// sessions used on different threads never wait for each other.
struct Sessions {
  std::shared_mutex m;
  ViSession last = 0;  // handles count up from 1 and are never handed out twice
  std::unordered_map<ViSession, std::shared_ptr<Record>> live;
};

Sessions& All() {
  static Sessions* sessions = new Sessions;  // lives for the whole process
  return *sessions;
}

thread_local LastError thread_error;

// The session the calling thread found last. A thread mostly keeps to one session and looks it up
// at every call on it, so most lookups end here without touching the table that every thread
// shares. A record disposed of since is never taken from here; handles are never handed out twice,
// so a stale entry names no other session.
struct LastFound {
  ViSession vi = 0;
  std::shared_ptr<Record> record;
};
thread_local LastFound last_found;

// The record of a live session, or null. The calling thread's last_found holds it, so it stays
// valid memory, disposed of or not, until the thread looks up another session: each function
// below looks up once and uses the record only until it returns, without counting a reference of
// its own on a record that other threads count too.
Record* Find(ViSession vi) {
  if (vi == 0) return nullptr;
  LastFound& last = last_found;  // the thread's slot is located once
  if (last.vi == vi && !last.record->disposed.load(std::memory_order_acquire)) {
    return last.record.get();
  }
  std::shared_ptr<Record> record;
  {
    Sessions& all = All();
    std::shared_lock guard(all.m);
    auto it = all.live.find(vi);
    if (it == all.live.end()) return nullptr;
    record = it->second;
  }
  last = {vi, std::move(record)};
  return last.record.get();
}

constexpr std::string_view kInvalidText = "Invalid session handle.";

// Records the invalid handle on the calling thread's slot.
ViStatus Invalid() {
  try {
    thread_error = {platform::kViErrorInvalidSession, std::string(kInvalidText)};
  } catch (const std::bad_alloc&) {
    thread_error.code = platform::kViErrorInvalidSession;
  }
  return platform::kViErrorInvalidSession;
}

// Waits under `guard` while a thread other than `me` holds the session's lock. False when the
// session was disposed of (at once or while waiting), with the guard released so that the caller
// can record the invalid handle.
bool WaitWhileHeldByAnother(Record& record, std::unique_lock<std::mutex>& guard,
                            std::thread::id me) {
  record.unlocked.wait(guard,
                       [&] { return record.depth == 0 || record.owner == me || record.disposed; });
  if (!record.disposed) return true;
  guard.unlock();
  return false;
}

// Runs `use` on the error slot of `vi`: the session's, under its mutex, or the thread's (for
// session 0 and a handle that is not live, which `unknown` then tells).
template <class Use>
ViStatus WithError(ViSession vi, Use use, bool* unknown = nullptr) {
  if (Record* record = Find(vi)) {
    std::lock_guard guard(record->m);
    return use(record->error);
  }
  if (unknown != nullptr) *unknown = vi != 0;
  return use(thread_error);
}

}  // namespace

namespace platform {

ViInt32 CopyToViBuffer(std::string_view text, ViChar* buffer, ViInt32 buffer_size) {
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<ViInt32>::max());
  const std::size_t length = text.size();
  const auto needed = static_cast<ViInt32>(length < kMax ? length + 1 : kMax);
  if (buffer == nullptr || buffer_size == 0) return needed;
  if (buffer_size < 0 || static_cast<std::size_t>(buffer_size) > length) {
    if (length > 0) std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return 0;
  }
  const auto kept = static_cast<std::size_t>(buffer_size) - 1;
  if (kept > 0) std::memcpy(buffer, text.data(), kept);
  buffer[kept] = '\0';
  return needed;
}

}  // namespace platform

ViStatus IviSession_New(ViSession* vi) {
  if (vi == nullptr) return platform::kViErrorNullPointer;
  *vi = 0;
  try {
    auto record = std::make_shared<Record>();
    Sessions& all = All();
    std::lock_guard guard(all.m);
    if (all.last == std::numeric_limits<ViSession>::max()) return platform::kViErrorOutOfMemory;
    ViSession handle = all.last + 1;
    all.live.emplace(handle, std::move(record));
    all.last = handle;
    *vi = handle;
    return VI_SUCCESS;
  } catch (const std::bad_alloc&) {
    return platform::kViErrorOutOfMemory;
  }
}

ViStatus IviSession_Dispose(ViSession vi) {
  std::shared_ptr<Record> record;
  {
    Sessions& all = All();
    std::lock_guard guard(all.m);
    auto it = all.live.find(vi);
    if (it == all.live.end()) return Invalid();
    record = std::move(it->second);
    all.live.erase(it);
  }
  {
    std::lock_guard guard(record->m);
    record->disposed = true;
  }
  record->unlocked.notify_all();
  return VI_SUCCESS;
}

ViStatus IviSession_SetDataPtr(ViSession vi, ViAddr data) {
  Record* record = Find(vi);
  if (record == nullptr) return Invalid();
  std::lock_guard guard(record->m);
  record->data = data;
  return VI_SUCCESS;
}

ViStatus IviSession_GetDataPtr(ViSession vi, ViAddr* data) {
  if (data == nullptr) return platform::kViErrorNullPointer;
  Record* record = Find(vi);
  if (record == nullptr) return Invalid();
  std::lock_guard guard(record->m);
  *data = record->data;
  return VI_SUCCESS;
}

namespace platform {

ViStatus GetDataPtrWhenFree(ViSession vi, ViAddr* data) {
  if (data == nullptr) return kViErrorNullPointer;
  Record* record = Find(vi);
  if (record == nullptr) return Invalid();
  std::unique_lock guard(record->m);
  if (!WaitWhileHeldByAnother(*record, guard, std::this_thread::get_id())) return Invalid();
  *data = record->data;
  return VI_SUCCESS;
}

}  // namespace platform

ViStatus IviSession_Lock(ViSession vi, ViBoolean* caller_has_lock) {
  if (caller_has_lock != nullptr && *caller_has_lock != VI_FALSE) return VI_SUCCESS;
  Record* record = Find(vi);
  if (record == nullptr) return Invalid();
  const std::thread::id me = std::this_thread::get_id();
  {
    std::unique_lock guard(record->m);
    if (record->depth > 0 && record->owner == me) {
      ++record->depth;
    } else {
      if (!WaitWhileHeldByAnother(*record, guard, me)) return Invalid();
      record->owner = me;
      record->depth = 1;
    }
  }
  if (caller_has_lock != nullptr) *caller_has_lock = VI_TRUE;
  return VI_SUCCESS;
}

ViStatus IviSession_Unlock(ViSession vi, ViBoolean* caller_has_lock) {
  if (caller_has_lock != nullptr && *caller_has_lock == VI_FALSE) return VI_SUCCESS;
  Record* record = Find(vi);
  if (record == nullptr) return Invalid();
  bool released = false;
  {
    std::lock_guard guard(record->m);
    if (record->depth == 0 || record->owner != std::this_thread::get_id()) {
      record->error.code = VI_ERROR;
      record->error.text = "The session is not locked by this thread.";
      return VI_ERROR;
    }
    if (--record->depth == 0) {
      record->owner = std::thread::id();
      released = true;
    }
  }
  // Every waiter goes on: the calls waiting in GetDataPtrWhenFree take nothing, so waking one
  // of them alone could leave a thread waiting to lock asleep on a free lock.
  if (released) record->unlocked.notify_all();
  if (caller_has_lock != nullptr) *caller_has_lock = VI_FALSE;
  return VI_SUCCESS;
}

ViStatus IviSession_SetError(ViSession vi, ViStatus code, ViConstString description) {
  bool unknown = false;
  (void)WithError(
      vi,
      [&](LastError& error) {
        try {
          error.text = description == nullptr ? "" : description;
        } catch (const std::bad_alloc&) {
          error.text.clear();
        }
        error.code = code;
        return VI_SUCCESS;  // storing cannot fail
      },
      &unknown);
  return unknown ? platform::kViErrorInvalidSession : VI_SUCCESS;
}

ViStatus IviSession_GetError(ViSession vi, ViInt32 buffer_size, ViStatus* code,
                             ViChar description[]) {
  return WithError(vi, [&](LastError& error) {
    if (code != nullptr) *code = error.code;
    ViInt32 result = platform::CopyToViBuffer(error.text, description, buffer_size);
    if (description != nullptr && buffer_size != 0) error = LastError();
    return result;
  });
}

ViStatus IviSession_ClearError(ViSession vi) {
  return WithError(vi, [](LastError& error) {
    error = LastError();
    return VI_SUCCESS;
  });
}
