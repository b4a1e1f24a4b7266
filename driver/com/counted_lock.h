// The driver object's lock as a counted object: the driver and every item it has linked hold a
// share, so an item call and a driver call exclude each other (the library below takes no locks),
// and an item that outlives its driver still has a lock to take before it answers that it is
// detached.
//
//   std::shared_ptr<com::CountedLock> lock = com::CountedLock::Make();   // null: no memory
//   { CriticalSectionLock held(lock->Section()); ... }                   // re-entrant
#pragma once

#include <memory>
#include <new>

#include "platform/com/system.h"

namespace com {

class CountedLock {
 public:
  // A new lock, or null when it cannot be made.
  static std::shared_ptr<CountedLock> Make() noexcept {
    try {
      std::shared_ptr<CountedLock> lock(new CountedLock);
      if (!lock->ready_) return nullptr;
      return lock;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  ~CountedLock() {
    if (ready_) DeleteCriticalSection(&section_);
  }
  CountedLock(const CountedLock&) = delete;
  CountedLock& operator=(const CountedLock&) = delete;

  CRITICAL_SECTION* Section() { return &section_; }

 private:
  CountedLock() : ready_(InitializeCriticalSectionAndSpinCount(&section_, 0) != 0) {}

  CRITICAL_SECTION section_;
  bool ready_;
};

}  // namespace com
