#include "sim/server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "libzelk/net/net_protocol.h"

namespace sim {

struct Server::Connection {
  int fd = -1;
  int id = 0;
  bool done = false;
  std::thread thread;
};

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void Log(int connection, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Log(int connection, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "zelk-sim: connection %d: %s\n", connection, text);
}

// The bytes of one reply with its fault, if any, committed; `sent` is the connection's count of
// frames sent, advanced by the frames this reply holds.
Bytes EncodeReply(std::uint8_t node, std::uint32_t code, const Reply& reply, std::int64_t& sent) {
  const FaultKind fault = reply.fault ? reply.fault->kind : FaultKind::kDelay;
  const bool faulty = reply.fault.has_value();

  OperationHeader header{TagFor(sent), net_protocol::kPayloadFollows, ~code};
  const bool no_payload = faulty && fault == FaultKind::kNoPayload;
  if (no_payload) header.flags = 0;
  const bool payload_withheld = faulty && fault == FaultKind::kPayloadWithheld;
  if (faulty && fault == FaultKind::kWrongTag) header.tag = TagFor(sent + 1);
  if (faulty && fault == FaultKind::kWrongCode) header.code = code;
  const std::uint8_t frame_node =
      faulty && fault == FaultKind::kWrongNode ? static_cast<std::uint8_t>(node + 1) : node;
  const std::uint8_t header_node = faulty && fault == FaultKind::kWrongHeaderNode
                                       ? static_cast<std::uint8_t>(node + 1)
                                       : frame_node;

  Bytes header_payload = EncodeOperationHeader(header);
  if (faulty && fault == FaultKind::kShortHeader) {
    // Tag and flags by default; fewer bytes cut into them.
    header_payload.resize(static_cast<std::size_t>(std::clamp(reply.fault->header_bytes, 0, 7)));
  }

  Bytes payload = reply.payload;
  if (faulty && fault == FaultKind::kEmptyPayload) payload.clear();
  if (faulty && fault == FaultKind::kArrayCountTooLarge && !reply.array_counts.empty()) {
    const std::size_t at = reply.array_counts.front();
    Reader r(std::span<const std::uint8_t>(payload).subspan(at, 4));
    Writer w;
    w.U32(r.U32() + 1000);
    std::copy(w.bytes().begin(), w.bytes().end(),
              payload.begin() + static_cast<std::ptrdiff_t>(at));
  }

  Bytes out;
  if (faulty && fault == FaultKind::kStrayFrame)
    AppendFrame(out, node, Bytes{0xDE, 0xAD, 0xBE, 0xEF});
  const std::size_t header_at = out.size();
  AppendFrame(out, header_node, header_payload);
  if (faulty && fault == FaultKind::kWrongMagic) {
    out[header_at] = static_cast<std::uint8_t>(~net_protocol::kFrameMagic);
  }
  if (faulty && fault == FaultKind::kLengthBit15) out[header_at + 2] |= 0x80;
  if (no_payload || payload_withheld) {
    sent += 1;
    return out;
  }
  AppendFrame(out, frame_node, payload);
  sent += 2;

  if (faulty && fault == FaultKind::kCloseMidFrame) {
    // Keep the header frame, the payload frame's header and half of its payload.
    out.resize(kFrameHeaderSize + header_payload.size() + kFrameHeaderSize + payload.size() / 2);
  }
  return out;
}

// Buffered reads and writes on one connected socket. Replies are collected while further
// requests are already buffered, so a pipelined batch is answered in few sends; they are always
// flushed before the connection waits for input. Replies may be written from a second thread (late
// copies) while the serving thread waits: writes and the count of frames sent, which gives each
// reply its tags, are guarded.
class Link {
 public:
  explicit Link(int fd) : fd_(fd), in_(kBufferSize) {}

  // Reads exactly n bytes; returns how many arrived before the peer closed or an error.
  std::size_t Read(std::uint8_t* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
      if (begin_ == end_) {
        if (!Flush()) return got;
        begin_ = end_ = 0;
        ssize_t r;
        do r = ::recv(fd_, in_.data(), in_.size(), 0);
        while (r < 0 && errno == EINTR);
        if (r <= 0) return got;
        end_ = static_cast<std::size_t>(r);
      }
      const std::size_t take = std::min(n - got, end_ - begin_);
      std::memcpy(out + got, in_.data() + begin_, take);
      begin_ += take;
      got += take;
    }
    return got;
  }

  // Queues a reply to a request with `code` from `node`, with the tags of its place in the frames
  // sent.
  void QueueReply(std::uint8_t node, std::uint32_t code, const Reply& reply) {
    std::lock_guard lock(write_mutex_);
    const Bytes bytes = EncodeReply(node, code, reply, sent_);
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }

  bool Flush() {
    std::lock_guard lock(write_mutex_);
    std::size_t sent = 0;
    while (sent < out_.size()) {
      ssize_t r = ::send(fd_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        out_.clear();
        return false;
      }
      sent += static_cast<std::size_t>(r);
    }
    out_.clear();
    return true;
  }

  // Half-closes the link and waits for the peer to close its side, so that what was sent is not
  // lost to a reset caused by requests we never read.
  void CloseAfterSending() {
    Flush();
    ::shutdown(fd_, SHUT_WR);
    std::uint8_t sink[4096];
    while (true) {
      ssize_t r = ::recv(fd_, sink, sizeof sink, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
    }
  }

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  int fd_;
  std::vector<std::uint8_t> in_;
  std::size_t begin_ = 0, end_ = 0;
  std::mutex write_mutex_;
  Bytes out_;              // guarded by write_mutex_
  std::int64_t sent_ = 0;  // frames sent; guarded by write_mutex_
};

// Copies of replies sent late (FaultKind::kLateCopy): after a delay, by a thread of their own so
// that they go out also while a later request waits in its handler, or right after a number of
// further replies.
class LateCopies {
 public:
  explicit LateCopies(Link& link) : link_(link) {}
  ~LateCopies() { Stop(); }
  LateCopies(const LateCopies&) = delete;
  LateCopies& operator=(const LateCopies&) = delete;

  // Schedules a copy of the reply that was just queued, as its fault says.
  void Schedule(std::uint8_t node, std::uint32_t code, const Reply& reply) {
    Copy copy{node, code, reply, Clock::now() + reply.fault->delay, reply.fault->after_replies};
    copy.reply.fault.reset();
    if (copy.replies_left > 0) {
      counted_.push_back(std::move(copy));
      return;
    }
    std::lock_guard lock(mutex_);
    timed_.push_back(std::move(copy));
    if (!timer_.joinable()) timer_ = std::thread(&LateCopies::SendWhenDue, this);
    wake_.notify_all();
  }

  // Drops the copies not sent yet and ends the thread that sends them.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (timer_.joinable()) timer_.join();
  }

  // Counts a reply queued by the serving thread, and queues the copies due after it.
  void ReplyQueued() {
    for (auto it = counted_.begin(); it != counted_.end();) {
      if (--it->replies_left > 0) {
        ++it;
        continue;
      }
      link_.QueueReply(it->node, it->code, it->reply);
      it = counted_.erase(it);
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Copy {
    std::uint8_t node;
    std::uint32_t code;
    Reply reply;
    Clock::time_point due;
    int replies_left;
  };

  void SendWhenDue() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (timed_.empty()) {
        wake_.wait(lock);
        continue;
      }
      const auto first = std::min_element(
          timed_.begin(), timed_.end(), [](const Copy& a, const Copy& b) { return a.due < b.due; });
      if (Clock::now() < first->due) {
        wake_.wait_until(lock, first->due);
        continue;
      }
      const Copy copy = std::move(*first);
      timed_.erase(first);
      lock.unlock();
      link_.QueueReply(copy.node, copy.code, copy.reply);
      link_.Flush();
      lock.lock();
    }
  }

  Link& link_;
  std::list<Copy> counted_;  // the serving thread's own
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<Copy> timed_;  // guarded by mutex_
  bool stopping_ = false;  // guarded by mutex_
  std::thread timer_;
};

enum class ReadResult { kFrame, kClosed, kBroken };

// Reads one frame; on kBroken `error` says why.
ReadResult ReadFrame(Link& link, FrameHeader& header, Bytes& payload, std::string& error) {
  std::array<std::uint8_t, kFrameHeaderSize> raw;
  const std::size_t got = link.Read(raw.data(), raw.size());
  if (got == 0) return ReadResult::kClosed;
  if (got < raw.size()) {
    error = "link closed in the middle of a frame header";
    return ReadResult::kBroken;
  }
  try {
    header = ParseFrameHeader(raw);
  } catch (const DecodeError& e) {
    error = e.what();
    return ReadResult::kBroken;
  }
  payload.resize(header.length);
  if (link.Read(payload.data(), payload.size()) < payload.size()) {
    error = "link closed in the middle of a " + std::to_string(header.length) + "-byte payload";
    return ReadResult::kBroken;
  }
  return ReadResult::kFrame;
}

std::string AddressOf(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return "?";
  char text[INET_ADDRSTRLEN] = "?";
  ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
  return text;
}

int BindAddress(const std::string& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(net_protocol::kPort);
  if (int rc = ::getaddrinfo(address.c_str(), port.c_str(), &hints, &found); rc != 0) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                            "cannot resolve \"" + address + "\": " + ::gai_strerror(rc));
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ::freeaddrinfo(found);
    ThrowErrno("socket");
  }
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const int rc = ::bind(fd, found->ai_addr, found->ai_addrlen);
  ::freeaddrinfo(found);
  if (rc != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    ThrowErrno("cannot bind " + address + ":" + port);
  }
  return fd;
}

}  // namespace

Server::Server(Simulator& simulator, int bound_socket) : simulator_(simulator) {
  Start(bound_socket);
}

Server::Server(Simulator& simulator, const std::string& address) : simulator_(simulator) {
  Start(BindAddress(address));
}

Server::~Server() { Stop(); }

void Server::Start(int listening_socket) {
  listen_fd_ = listening_socket;
  address_ = AddressOf(listen_fd_);
  if (::listen(listen_fd_, SOMAXCONN) != 0) {
    const int saved = errno;
    ::close(listen_fd_);
    errno = saved;
    ThrowErrno("listen on " + address_);
  }
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    const int saved = errno;
    ::close(listen_fd_);
    errno = saved;
    ThrowErrno("eventfd");
  }
  acceptor_ = std::thread(&Server::AcceptLoop, this);
}

void Server::Stop() {
  if (stopped_) return;
  stopped_ = true;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  const std::uint64_t one = 1;
  if (wake_fd_ >= 0 && ::write(wake_fd_, &one, sizeof one) < 0) {
    std::perror("zelk-sim: waking the acceptor");
  }
  if (acceptor_.joinable()) acceptor_.join();

  simulator_.Shutdown();
  std::list<std::unique_ptr<Connection>> ending;
  {
    std::lock_guard lock(mutex_);
    for (auto& c : connections_) {
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    }
    stop_cv_.notify_all();
    ending.swap(connections_);
  }
  for (auto& c : ending) c->thread.join();

  if (listen_fd_ >= 0) ::close(std::exchange(listen_fd_, -1));
  if (wake_fd_ >= 0) ::close(std::exchange(wake_fd_, -1));
}

void Server::AcceptLoop() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("zelk-sim: poll");
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;

    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::perror("zelk-sim: accept");
        Sleep(std::chrono::milliseconds(50));
      }
      continue;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    ReapFinished();
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->id = simulator_.OpenConnection();
    Connection& c = *connection;
    connections_.push_back(std::move(connection));
    c.thread = std::thread(&Server::Serve, this, std::ref(c));
  }
}

void Server::ReapFinished() {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      auto next = std::next(it);
      if ((*it)->done) finished.splice(finished.end(), connections_, it);
      it = next;
    }
  }
  for (auto& c : finished) c->thread.join();
}

bool Server::Sleep(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return !stop_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

void Server::Serve(Connection& connection) {
  const int id = connection.id;
  Link link(connection.fd);
  LateCopies late_copies(link);
  // Frame counts as the driver keeps them, mirrored: a request's header frame must carry the tag
  // of our received count, and our replies carry the tag of our sent count (kept by the link).
  std::int64_t received = -1;
  FrameHeader header_frame, argument_frame;
  Bytes header_payload, arguments;
  std::string error;
  bool close_after_sending = false;

  while (true) {
    ReadResult r = ReadFrame(link, header_frame, header_payload, error);
    if (r == ReadResult::kClosed) break;
    if (r == ReadResult::kBroken) {
      Log(id, "bad request frame: %s; closing", error.c_str());
      break;
    }
    ++received;
    if (header_frame.length != kOperationHeaderSize) {
      Log(id, "request header frame of %u bytes instead of 8; closing",
          unsigned{header_frame.length});
      break;
    }
    const OperationHeader op = DecodeOperationHeader(header_payload);
    if (op.tag != TagFor(received)) {
      Log(id, "request tag 0x%04X where 0x%04X was due (frame %lld); closing", unsigned{op.tag},
          unsigned{TagFor(received)}, static_cast<long long>(received));
      break;
    }
    if (op.flags != net_protocol::kRequestFlags) {
      Log(id, "request flags 0x%04X instead of 0x0001; closing", unsigned{op.flags});
      break;
    }

    r = ReadFrame(link, argument_frame, arguments, error);
    if (r != ReadResult::kFrame) {
      Log(id, "request 0x%08X without its argument frame: %s; closing", op.code,
          r == ReadResult::kClosed ? "link closed" : error.c_str());
      break;
    }
    ++received;
    if (argument_frame.node != header_frame.node) {
      Log(id, "argument frame for node %u follows a header frame for node %u; closing",
          unsigned{argument_frame.node}, unsigned{header_frame.node});
      break;
    }

    const Reply reply = simulator_.Handle(id, header_frame.node, op.code, arguments);
    if (reply.fault && reply.fault->kind == FaultKind::kWithhold) continue;
    if (reply.fault && reply.fault->kind == FaultKind::kDelay) {
      if (!link.Flush() || !Sleep(reply.fault->delay)) break;
    }
    link.QueueReply(header_frame.node, op.code, reply);
    late_copies.ReplyQueued();
    if (reply.fault && reply.fault->kind == FaultKind::kDuplicate) {
      for (int i = 0; i < reply.fault->copies; ++i) {
        link.QueueReply(header_frame.node, op.code, reply);  // with the next tags
      }
    }
    if (reply.fault && reply.fault->kind == FaultKind::kLateCopy) {
      late_copies.Schedule(header_frame.node, op.code, reply);
    }
    if (reply.fault && reply.fault->kind == FaultKind::kCloseMidFrame) {
      close_after_sending = true;
      break;
    }
  }

  if (close_after_sending) {
    link.CloseAfterSending();
  } else {
    link.Flush();
  }
  late_copies.Stop();  // before the socket closes: no copy goes out after that
  simulator_.CloseConnection(id);
  std::lock_guard lock(mutex_);
  ::close(std::exchange(connection.fd, -1));
  connection.done = true;
}

}  // namespace sim
