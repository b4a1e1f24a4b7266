// Loopback addresses for tests that run in parallel: every test listens on an address of its own
// (127.0.0.2, 127.0.0.3, ...), all on the instrument's port.
#pragma once

#include <string>

namespace testing_support {

// A loopback address with port 7117 bound to a socket that this object holds. The bind is what
// claims the address, so parallel tests never pick the same one.
class LoopbackAddress {
 public:
  // Binds the first free loopback address at or after a starting point derived from the process
  // id. Aborts the test program when no address is free.
  LoopbackAddress();
  ~LoopbackAddress();
  LoopbackAddress(LoopbackAddress&& other) noexcept;
  LoopbackAddress& operator=(LoopbackAddress&& other) noexcept;
  LoopbackAddress(const LoopbackAddress&) = delete;
  LoopbackAddress& operator=(const LoopbackAddress&) = delete;

  const std::string& text() const { return text_; }

  // The bound socket (bound exclusively, not yet listening). Listening on it makes a server;
  // leaving it bound but not listening makes an address whose connects are refused.
  int fd() const { return fd_; }

  // Hands the socket over to the caller, who then owns and closes it.
  int release();

 private:
  std::string text_;
  int fd_ = -1;
};

}  // namespace testing_support
