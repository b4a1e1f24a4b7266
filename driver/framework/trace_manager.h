// The method-trace manager of a driver root: the XML trace file and its settings.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/types.h"

class CTraceManager {
 public:
  enum State : std::int32_t { kOpen = 0, kClosed = 1, kStopped = 2 };

  State GetState() const { return state_; }
  bool IsEnabled() const { return enabled_; }
  // Asks for the file to be closed once the record of the current call has been written.
  void SetClosePending() { closePending_ = true; }
  bool IsClosePending() const { return closePending_; }

 private:
  State state_ = kClosed;
  bool enabled_ = false;
  bool closePending_ = false;
};
