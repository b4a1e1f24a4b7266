/*
 * Sends framed requests over a blocking TCP socket and splits the replies into their frames,
 * leaving the contents undecoded. Ask passes a request through Encode and Send, then has ReadReply
 * build the answer from several calls of Read. Trouble on the way is recorded as a non-fatal test
 * failure and the caller gets what has arrived so far, so a test goes on to its own checks. The
 * count of encoded frames is the state that links one request to the next, as each tag comes from
 * it.
 */
#include "tests/sim/raw_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "libzelk/net/net_protocol.h"

namespace sim_test {

namespace {
constexpr int kTimeoutMs = 20000;  // generous: only reached when something is broken
}

Bytes Be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Word 1 is bytes 4 to 7, so the payload needs at least 8 bytes; a shorter one fails the test and
// gives 0.
std::int32_t WordAt(const Bytes& payload, std::size_t index) {
  if (payload.size() < (index + 1) * 4) {
    ADD_FAILURE() << "payload of " << payload.size() << " bytes has no word " << index;
    return 0;
  }
  return sim::Reader(std::span(payload).subspan(index * 4, 4)).I32();
}

// The header holds the tag in bytes 0 and 1, the flags in 2 and 3 and the code in 4 to 7. A header
// too short for a field gives 0 for it.
std::uint16_t RawReply::tag() const {
  return header.size() >= 2 ? static_cast<std::uint16_t>(header[0] << 8 | header[1]) : 0;
}
std::uint16_t RawReply::flags() const {
  return header.size() >= 4 ? static_cast<std::uint16_t>(header[2] << 8 | header[3]) : 0;
}
std::uint32_t RawReply::code() const {
  return header.size() >= 8 ? sim::Reader(std::span(header).subspan(4)).U32() : 0;
}
std::int32_t RawReply::status() const {
  return payload.size() >= 4 ? sim::Reader(payload).I32() : 0;
}

RawLink::RawLink(const std::string& address) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(net_protocol::kPort);
  ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ADD_FAILURE() << "cannot connect to " << address << ":" << net_protocol::kPort;
  }
}

RawLink::~RawLink() { ::close(fd_); }

void RawLink::Send(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error here, where SIGPIPE would end the
    // whole test program. A send may take only part of the bytes, hence the loop.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) {
      ADD_FAILURE() << "send failed";
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void RawLink::CloseWriteSide() { ::shutdown(fd_, SHUT_WR); }

Bytes RawLink::Encode(std::uint8_t node, std::uint32_t code, std::span<const std::uint8_t> args) {
  // A header frame of 8 bytes: tag, flags 0x0001 for a payload frame to follow, and code.
  Bytes out = {0xB6, node, 0x00, 0x08};
  // The first request has count 0 and tag 0x3C96, the second count 2 and tag 0x3C94.
  const std::uint16_t tag = Tag(static_cast<int>(sent_ & 0xFFFF));
  out.insert(out.end(), {static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag), 0x00,
                         0x01});
  const Bytes c = Be32(code);
  out.insert(out.end(), c.begin(), c.end());
  // The payload frame goes out even without arguments, with length 0. The length field has 16
  // bits.
  out.insert(out.end(), {0xB6, node, static_cast<std::uint8_t>(args.size() >> 8),
                         static_cast<std::uint8_t>(args.size())});
  out.insert(out.end(), args.begin(), args.end());
  // One request is two frames. The count moves on here, whether or not the bytes are ever sent.
  sent_ += 2;
  return out;
}

void RawLink::Request(std::uint8_t node, std::uint32_t code, std::span<const std::uint8_t> args) {
  Send(Encode(node, code, args));
}

Bytes RawLink::Read(std::size_t n) {
  Bytes out(n);
  std::size_t got = 0;
  while (got < n) {
    pollfd p{fd_, POLLIN, 0};
    // The time-out starts anew for each piece that arrives.
    if (::poll(&p, 1, kTimeoutMs) <= 0) break;
    ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return out;
}

RawReply RawLink::ReadReply() {
  RawReply reply;
  Bytes head = Read(4);
  if (head.size() < 4) {
    ADD_FAILURE() << "no reply header frame";
    return reply;
  }
  reply.magic = head[0];
  reply.node = head[1];
  reply.length_word = static_cast<std::uint16_t>(head[2] << 8 | head[3]);
  // The top bit of the length word is not part of the length.
  reply.header = Read(reply.length_word & 0x7FFF);
  if (reply.flags() & 1) {
    Bytes frame = Read(4);
    if (frame.size() < 4) {
      ADD_FAILURE() << "no reply payload frame";
      return reply;
    }
    EXPECT_EQ(frame[0], 0xB6);
    EXPECT_EQ(frame[1], reply.node);
    reply.payload = Read(static_cast<std::size_t>(frame[2] << 8 | frame[3]));
  }
  return reply;
}

RawReply RawLink::Ask(std::uint8_t node, std::uint32_t code, std::span<const std::uint8_t> args) {
  Request(node, code, args);
  RawReply reply = ReadReply();
  // For 0x7FFF0003 the reply must carry 0x8000FFFC.
  EXPECT_EQ(reply.code(), ~code) << "reply to 0x" << std::hex << code;
  return reply;
}

bool RawLink::ClosedByPeer() {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, kTimeoutMs) <= 0) return false;
  std::uint8_t byte;
  // End of stream gives 0 and a reset link -1, and both count as closed. A byte that does arrive
  // is consumed.
  return ::recv(fd_, &byte, 1, 0) <= 0;
}

bool RawLink::Silent(int ms) {
  pollfd p{fd_, POLLIN, 0};
  // A closed link also wakes poll, so it does not count as silent.
  return ::poll(&p, 1, ms) == 0;
}

}  // namespace sim_test
