// Sockets under the transport: connects, reads, waits and flushes. Every wait lasts at most 250 ms
// and is counted against the client's time-out, or ends at a deadline by the clock (the waits for
// a reply's header; net_operation.cpp). A flush stamps the replies owed for the requests it sent
// with its time, which those deadlines count from. A socket connects without blocking; once
// connected, a read waits in the kernel for at most one slice (the socket's receive time-out), so
// that an exchange costs one call to send and one to receive, while every send and every read that
// must not wait says so itself.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <vector>

#include "libzelk/net/net_internal.h"

namespace net_internal {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kSliceNanos = std::int64_t{kSliceMilliseconds} * 1'000'000;
constexpr int kFairnessReload = 10;

bool is_would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Sends what the connection's buffer holds as far as the socket takes it. 0 when all went,
// kNetWouldBlock when some is left (moved to the front of the buffer), or the mapped error.
std::int32_t send_buffered(NetConnection& connection) {
  int sent = 0;
  std::int32_t result = 0;
  while (sent < connection.send_used) {
    const ssize_t n = ::send(connection.fd, connection.send_buffer.data() + sent,
                             static_cast<std::size_t>(connection.send_used - sent),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<int>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      result = (n < 0 && !is_would_block(errno)) ? map_errno(errno) : kNetWouldBlock;
      break;
    }
  }
  const int rest = connection.send_used - sent;
  if (rest > 0 && sent > 0) {
    std::memmove(connection.send_buffer.data(), connection.send_buffer.data() + sent,
                 static_cast<std::size_t>(rest));
  }
  connection.send_used = rest;
  return result;
}

// Waits up to one slice for any of the sockets to become ready. 1 when some are, 0 when the
// slice passed idle (and was spent) or a signal cut it short, kNetTimeout once the budget has run
// out, or the wait's own failure.
std::int32_t wait_slice(std::span<pollfd> fds, WaitBudget& budget) {
  const int ready = ::poll(fds.data(), fds.size(), kSliceMilliseconds);
  if (ready > 0) return 1;
  if (ready < 0) return errno == EINTR ? 0 : map_errno(errno);
  budget.spend_slice();
  return budget.expired() ? kNetTimeout : 0;
}

// Switches a connected socket to blocking mode, in which its reads wait up to the receive
// time-out set when it was made. Sends never wait: each says so with MSG_DONTWAIT. 0, or the
// mapped failure.
std::int32_t wait_in_reads(const NetConnection& connection) {
  const int flags = ::fcntl(connection.fd, F_GETFL);
  if (flags < 0 || ::fcntl(connection.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return map_errno(errno);
  }
  return 0;
}

}  // namespace

void WaitBudget::spend_slice() {
  // Whole seconds are carried by truncating division, so the nanoseconds may go negative while the
  // seconds stay positive; the budget is spent once both are at or below zero.
  std::int64_t nanos = std::int64_t{left_.nanoseconds} - kSliceNanos;
  std::int64_t seconds = std::int64_t{left_.seconds} + nanos / kNanosPerSecond;
  nanos %= kNanosPerSecond;
  left_.seconds = static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, INT32_MIN, INT32_MAX));
  left_.nanoseconds = static_cast<std::int32_t>(nanos);
}

std::int32_t map_errno(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOMEM:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
      return kNetNoBuffers;
    case EACCES:
    case EPERM:
      return kNetAccessDenied;
    case EFAULT:
      return kNetInvalidBuffer;
    case EINVAL:
      return kNetInvalidCall;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
      return kNetWouldBlock;
    case EALREADY:
      return kNetInProgress;
    case ENOTSOCK:
    case EBADF:
    case ENOTCONN:
    case ESHUTDOWN:
      return kNetNotConnected;
    case EPROTONOSUPPORT:
    case EAFNOSUPPORT:
      return kNetProtocolNotSupported;
    case EADDRINUSE:
      return kNetAddressInUse;
    case EADDRNOTAVAIL:
      return kNetAddressNotAvailable;
    case ENETDOWN:
      return kNetNetworkDown;
    case ENETUNREACH:
      return kNetNetworkUnreachable;
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case EPIPE:
      return kNetConnectionLost;
    case EISCONN:
      return kNetAlreadyConnected;
    case ETIMEDOUT:
      return kNetConnectTimedOut;
    case ECONNREFUSED:
      return kNetConnectionRefused;
    case EHOSTUNREACH:
      return kNetHostUnreachable;
    default:
      return kNetUnmappedError;
  }
}

std::int32_t start_connect(NetConnection& connection) {
  if (connection.port <= 0 || connection.port > 0xffff) return kNetInvalidAddress;

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(connection.host.c_str(), nullptr, &hints, &found) != 0) {
    return kNetInvalidAddress;
  }
  sockaddr_in address{};
  bool have_address = false;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof address) {
      std::memcpy(&address, a->ai_addr, sizeof address);
      have_address = true;
      break;
    }
  }
  ::freeaddrinfo(found);
  if (!have_address || address.sin_addr.s_addr == htonl(INADDR_BROADCAST)) {
    return kNetInvalidAddress;
  }
  address.sin_port = htons(static_cast<std::uint16_t>(connection.port));

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return map_errno(errno);
  // Requests are collected in the send buffer and leave as one write when flushed; nothing is
  // gained by letting the kernel hold them back any further.
  const int on = 1;
  if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    const std::int32_t error = map_errno(errno);
    ::close(fd);
    return error;
  }
  // A read waits at most one slice for its bytes (see read_bytes).
  const timeval slice{0, kSliceMilliseconds * 1000};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) != 0) {
    const std::int32_t error = map_errno(errno);
    ::close(fd);
    return error;
  }
  connection.fd = fd;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return wait_in_reads(connection);
  }
  const int error = errno;
  if (error == EINPROGRESS || error == EINTR) return kNetWouldBlock;
  ::close(fd);
  connection.fd = -1;
  return map_errno(error);
}

std::int32_t connect_all(NetClient& client) {
  std::vector<NetConnection*> pending;
  for (auto& connection : client.connections) {
    connection->status = start_connect(*connection);
    if (connection->status == kNetWouldBlock) {
      connection->status = 0;
      pending.push_back(connection.get());
    }
  }
  // Wait for every connect in progress at once. poll() has no limit on the number of sockets, so
  // no batching is needed; the wait has no time-out of its own: the system's connect time-out
  // decides each socket.
  std::vector<pollfd> fds;
  while (!pending.empty()) {
    fds.clear();
    for (NetConnection* connection : pending) fds.push_back({connection->fd, POLLOUT, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return map_errno(errno);
    }
    std::vector<NetConnection*> still;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      if (fds[i].revents == 0) {
        still.push_back(pending[i]);
        continue;
      }
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(pending[i]->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      pending[i]->status = map_errno(error);
      if (pending[i]->status == 0) pending[i]->status = wait_in_reads(*pending[i]);
    }
    pending.swap(still);
  }
  std::int32_t connected = 0;
  for (auto& connection : client.connections) {
    if (connection->status == 0 && connection->fd >= 0) ++connected;
  }
  return connected;
}

std::int32_t read_bytes(NetConnection& connection, std::uint8_t* buffer, int minimum, int maximum,
                        WaitBudget& budget, int* received) {
  *received = 0;
  if (minimum < 1) return 0;
  if (connection.fd < 0) return kNetNotConnected;
  for (;;) {
    // The read itself waits, up to one slice, for bytes to come. A time-out already spent reads
    // what is there and no more.
    const ssize_t n = ::recv(connection.fd, buffer + *received,
                             static_cast<std::size_t>(maximum - *received),
                             budget.expired() ? MSG_DONTWAIT : 0);
    if (n > 0) {
      *received += static_cast<int>(n);
      connection.read_at = coarse_now();
      if (*received >= minimum) return 0;
      continue;
    }
    if (n == 0) return kNetConnectionLost;  // the peer closed its end
    if (errno == EINTR) continue;           // a signal cut the wait short: not an idle slice
    if (!is_would_block(errno)) return map_errno(errno);
    if (budget.expired()) return kNetTimeout;
    budget.spend_slice();  // the slice passed without a byte
    if (budget.expired()) return kNetTimeout;
  }
}

std::int32_t read_more(NetConnection& connection, int bytes, const NetTimeout& timeout) {
  WaitBudget budget(timeout);
  if (connection.receive_position + bytes > kNetReceiveBufferSize) connection.compact();
  const int end = connection.receive_position + connection.receive_unread;
  int received = 0;
  const std::int32_t result =
      read_bytes(connection, connection.receive_buffer.data() + end,
                 bytes - connection.receive_unread, kNetReceiveBufferSize - end, budget, &received);
  connection.receive_unread += received;
  return result;
}

NetConnection* wait_readable(NetClient& client, std::chrono::nanoseconds deadline) {
  auto& list = client.connections;
  for (auto& connection : list) {
    if (connection->receive_unread > 0) return connection.get();
  }
  // Every socket goes into one poll() (no set-size limit); fairness comes from the service order
  // below, not from batching. Each poll waits a slice at most, or what is left of the time when
  // that is less; once the deadline has passed, a last poll looks without waiting.
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    for (auto& connection : list) fds.push_back({connection->fd, POLLIN, 0});
    if (fds.empty()) return nullptr;
    const auto left = deadline - coarse_now();
    const bool over = left <= std::chrono::nanoseconds(0);
    const int wait =
        over ? 0
             : static_cast<int>(std::min<std::int64_t>(
                   kSliceMilliseconds, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    const int ready = ::poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno != EINTR) return nullptr;
    if (ready <= 0) {
      if (over) return nullptr;
      continue;
    }
    const auto position = static_cast<std::ptrdiff_t>(
        std::find_if(fds.begin(), fds.end(), [](const pollfd& f) { return f.revents != 0; }) -
        fds.begin());
    NetConnection* chosen = list[static_cast<std::size_t>(position)].get();
    // A busy connection is served first for up to ten selections in a row, then goes to the end
    // of the order so that the others get their turn.
    if (--chosen->fairness > 0) {
      std::rotate(list.begin(), list.begin() + position, list.end());
    } else {
      chosen->fairness = kFairnessReload;
      std::rotate(list.begin() + position, list.begin() + position + 1, list.end());
    }
    return chosen;
  }
}

std::int32_t flush_all(NetClient& client) {
  std::int32_t result = 0;
  bool lost = false;
  // Each connection's bytes are offered to its socket at once; only what the socket does not take
  // waits for it to become writable.
  std::vector<NetConnection*> pending;
  const auto offer = [&](NetConnection& connection) {
    const std::int32_t sent = send_buffered(connection);
    if (sent == 0) {
      connection.status = 0;
      if (!connection.unstamped.empty()) stamp_sent(connection, coarse_now());
      return false;
    }
    if (sent == kNetWouldBlock) return true;
    if (sent == kNetConnectionLost) {
      // Nothing reconnects, so its bytes can never leave: they are dropped, and the other
      // connections are still served rather than held back behind it for ever.
      connection.status = kNetConnectionLost;
      connection.send_used = 0;
      lost = true;
    } else {
      // Not offered again in this flush; the unsent rest stays at the front of the buffer.
      connection.status = kNetPartlySent;
      result = kNetCheckEachNode;
    }
    return false;
  };
  for (auto& connection : client.connections) {
    if (connection->send_used == 0) continue;
    if (connection->fd < 0) {
      connection->status = kNetNotConnected;
      result = kNetCheckEachNode;
      continue;
    }
    connection->status = kNetNotYetSent;
    if (offer(*connection)) pending.push_back(connection.get());
  }
  if (pending.empty()) return lost ? kNetConnectionLost : result;

  WaitBudget budget(client.timeout);
  std::vector<pollfd> fds;
  while (!pending.empty()) {
    fds.clear();
    for (NetConnection* connection : pending) fds.push_back({connection->fd, POLLOUT, 0});
    const std::int32_t waited = wait_slice(fds, budget);
    if (waited < 0) return waited;
    if (waited == 0) continue;
    std::vector<NetConnection*> still;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      NetConnection& connection = *pending[i];
      if (fds[i].revents == 0 || offer(connection)) still.push_back(&connection);
    }
    pending.swap(still);
  }
  return lost ? kNetConnectionLost : result;
}

std::int32_t make_room(NetClient& client, NetConnection& connection, int bytes) {
  const std::int32_t flushed = flush_all(client);
  if (flushed < 0 && connection.status != 0) return flushed;
  return connection.send_free() >= bytes ? 0 : kNetInternalError;
}

void drop_connection(NetClient& client, NetConnection* connection) {
  std::erase_if(client.connections, [connection](const std::unique_ptr<NetConnection>& c) {
    return c.get() == connection;
  });
}

bool carries_nothing_more(const NetConnection& connection) {
  if (connection.broken || connection.fd < 0) return true;
  std::uint8_t byte = 0;
  ssize_t n;
  do n = ::recv(connection.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n == 0) return true;  // the peer closed its end
  return n < 0 && !is_would_block(errno);
}

void break_connection(NetClient& client, NetConnection& connection) {
  if (connection.fd >= 0) ::close(connection.fd);
  connection.fd = -1;
  connection.broken = true;
  connection.status = kNetConnectionLost;
  connection.send_used = 0;
  connection.receive_position = 0;
  connection.receive_unread = 0;
  connection.frame_remaining = 0;
  connection.frame_node = -1;
  const NetNode* current = client.node(client.current_node);
  if (current != nullptr && current->connection == &connection) client.current_node = -1;
}

}  // namespace net_internal

NetConnection::~NetConnection() {
  if (fd >= 0) ::close(fd);
}

void NetConnection::compact() {
  if (receive_position > 0 && receive_unread > 0) {
    std::memmove(receive_buffer.data(), receive_buffer.data() + receive_position,
                 static_cast<std::size_t>(receive_unread));
  }
  receive_position = 0;
}
