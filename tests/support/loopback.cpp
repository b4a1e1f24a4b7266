#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "libzelk/net/net_protocol.h"

namespace testing_support {

namespace {

// Tries to bind 127.b.c.d:7117; returns the socket or -1. No SO_REUSEADDR: with it, two sockets
// that are not yet listening could both bind one address, and a test that keeps an address bound
// but not listening (to have its connects refused) could find someone else serving it. An address
// still held by a connection in TIME_WAIT is simply skipped.
int TryBind(unsigned host) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(net_protocol::kPort);
  sa.sin_addr.s_addr = htonl(host);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

LoopbackAddress::LoopbackAddress() {
  // 127.0.0.0/8 minus network, 127.0.0.1 and broadcast-looking ends of each /24. Starting at a
  // point derived from the pid spreads parallel test processes so they rarely probe each other's
  // addresses; the walk wraps around the whole range.
  constexpr unsigned kFirst = 0x7F000002u, kLast = 0x7FFFFFFEu;
  const unsigned span = kLast - kFirst + 1;
  const unsigned start = (static_cast<unsigned>(::getpid()) * 2654435761u) % span;
  for (unsigned i = 0; i < span; ++i) {
    unsigned host = kFirst + (start + i) % span;
    unsigned last = host & 0xFFu;
    if (last == 0 || last == 1 || last == 255) continue;
    int fd = TryBind(host);
    if (fd < 0) continue;
    in_addr a{htonl(host)};
    char buf[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    text_ = buf;
    fd_ = fd;
    return;
  }
  std::fprintf(stderr, "no free loopback address for port %d\n", net_protocol::kPort);
  std::abort();
}

LoopbackAddress::~LoopbackAddress() {
  if (fd_ >= 0) ::close(fd_);
}

LoopbackAddress::LoopbackAddress(LoopbackAddress&& other) noexcept
    : text_(std::move(other.text_)), fd_(std::exchange(other.fd_, -1)) {}

LoopbackAddress& LoopbackAddress::operator=(LoopbackAddress&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    text_ = std::move(other.text_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int LoopbackAddress::release() { return std::exchange(fd_, -1); }

}  // namespace testing_support
