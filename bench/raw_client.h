// The raw-socket baseline the benchmarks compare the transport with: a blocking TCP connection
// without the transport's framing, queueing or checks, exchanging the bytes the wire format
// prescribes and nothing more.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "libzelk/net/net_protocol.h"

// A connected socket with Nagle off; -1 when the instrument cannot be reached.
inline int RawConnect(const std::string& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(net_protocol::kPort);
  ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads exactly `size` bytes; false when the link ends first.
inline bool RawReadExactly(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::recv(fd, data + got, size - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes all `size` bytes; false when the link refuses them.
inline bool RawWrite(int fd, const std::uint8_t* data, std::size_t size) {
  return ::send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

// A big-endian 32-bit word.
inline std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The 16 bytes of one request without arguments to `node` (its header frame and the empty
// argument frame) into `out`, the tag taken from the frames sent on the link so far.
inline void RawQueryBytes(std::uint8_t node, std::uint32_t code, std::uint16_t* frames,
                          std::uint8_t* out) {
  const std::uint16_t tag = *frames ^ net_protocol::kTagMask;
  *frames = static_cast<std::uint16_t>(*frames + 2);
  const std::uint8_t request[16] = {net_protocol::kFrameMagic,
                                    node,
                                    0,
                                    8,
                                    static_cast<std::uint8_t>(tag >> 8),
                                    static_cast<std::uint8_t>(tag),
                                    0,
                                    1,
                                    static_cast<std::uint8_t>(code >> 24),
                                    static_cast<std::uint8_t>(code >> 16),
                                    static_cast<std::uint8_t>(code >> 8),
                                    static_cast<std::uint8_t>(code),
                                    net_protocol::kFrameMagic,
                                    node,
                                    0,
                                    0};
  std::copy(std::begin(request), std::end(request), out);
}

// One request without arguments (its header frame and the end frame) and a reply of exactly
// `size` bytes read into `reply`: the exchange of a plain query. `frames` counts the frames sent on
// the link. False when the link fails.
inline bool RawQuery(int fd, std::uint8_t node, std::uint32_t code, std::uint16_t* frames,
                     std::uint8_t* reply, std::size_t size) {
  std::uint8_t request[16];
  RawQueryBytes(node, code, frames, request);
  return RawWrite(fd, request, sizeof request) && RawReadExactly(fd, reply, size);
}

// A pipelined batch: one request without arguments to each of the nodes first .. first + count - 1
// written in one go before any reply is read, then the `count` replies taken as they arrive, as
// much as the socket holds per read. A reply is its header frame (checked for the magic and the
// code's complement) and, when its flags announce one, a payload frame whose status word is
// written to `statuses` in reply order. `frames` counts the frames sent on the link. False when
// the link fails or a reply is not one of these.
inline bool RawPipelinedQueries(int fd, std::uint8_t first, int count, std::uint32_t code,
                                std::uint16_t* frames, std::vector<std::uint8_t>& buffer,
                                std::vector<std::int32_t>& statuses) {
  buffer.resize(std::max<std::size_t>(std::size_t{16} * count, 65536));
  for (int i = 0; i < count; ++i) {
    RawQueryBytes(static_cast<std::uint8_t>(first + i), code, frames, buffer.data() + 16 * i);
  }
  if (!RawWrite(fd, buffer.data(), std::size_t{16} * count)) return false;

  statuses.clear();
  std::size_t begin = 0, end = 0;  // the unread bytes in the buffer
  // Makes at least `size` unread bytes available, reading what the socket holds.
  auto need = [&](std::size_t size) {
    if (end - begin >= size) return true;
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(begin),
              buffer.begin() + static_cast<std::ptrdiff_t>(end), buffer.begin());
    end -= begin;
    begin = 0;
    while (end < size) {
      const ssize_t n = ::recv(fd, buffer.data() + end, buffer.size() - end, 0);
      if (n <= 0) return false;
      end += static_cast<std::size_t>(n);
    }
    return true;
  };
  for (int i = 0; i < count; ++i) {
    if (!need(12)) return false;
    const std::uint8_t* header = buffer.data() + begin;
    if (header[0] != net_protocol::kFrameMagic || BigEndian32(header + 8) != ~code) return false;
    const bool payload = (header[7] & 1) != 0;
    begin += 12;
    if (!payload) {
      statuses.push_back(0);
      continue;
    }
    if (!need(4)) return false;
    const std::size_t length = (std::size_t{buffer[begin + 2]} << 8 | buffer[begin + 3]) & 0x7FFF;
    begin += 4;
    if (length < 4 || !need(length)) return false;
    statuses.push_back(static_cast<std::int32_t>(BigEndian32(buffer.data() + begin)));
    begin += length;
  }
  return true;
}

// One chunk of a DMM's reading memory (request 0x0002003E: `count` readings, a 1 s wait) through
// the raw socket: the request's header and argument frames, then the reply's header frame and
// payload frame "%4 %8 %a8 %a4 %a4" split into the three arrays. `frames` counts the frames sent
// on the link. False on a failed exchange or status.
inline bool RawReadingChunk(int fd, std::uint8_t node, std::uint16_t count, std::uint16_t* frames,
                            std::vector<std::uint8_t>& payload, std::vector<double>& readings,
                            std::vector<double>& seconds, std::vector<double>& fractions) {
  const std::uint16_t tag = *frames ^ net_protocol::kTagMask;
  *frames = static_cast<std::uint16_t>(*frames + 2);
  const std::uint64_t wait = std::bit_cast<std::uint64_t>(1.0);
  std::uint8_t request[28] = {net_protocol::kFrameMagic,
                              node,
                              0,
                              8,
                              static_cast<std::uint8_t>(tag >> 8),
                              static_cast<std::uint8_t>(tag),
                              0,
                              1,
                              0x00,
                              0x02,
                              0x00,
                              0x3E,
                              net_protocol::kFrameMagic,
                              node,
                              0,
                              12,
                              0,
                              0,
                              static_cast<std::uint8_t>(count >> 8),
                              static_cast<std::uint8_t>(count & 0xFF)};
  for (int i = 0; i < 8; ++i) request[20 + i] = static_cast<std::uint8_t>(wait >> (56 - 8 * i));
  if (!RawWrite(fd, request, sizeof request)) return false;

  std::uint8_t header[12];
  if (!RawReadExactly(fd, header, sizeof header) || (header[7] & 1) == 0) return false;
  std::uint8_t frame[4];
  if (!RawReadExactly(fd, frame, sizeof frame)) return false;
  payload.resize((std::size_t{frame[2]} << 8 | frame[3]) & 0x7FFF);
  if (!RawReadExactly(fd, payload.data(), payload.size()) || payload.size() < 16) return false;
  if (BigEndian32(payload.data()) != 0) return false;

  const std::uint8_t* p = payload.data() + 12;
  const std::uint32_t n = BigEndian32(p);
  if (payload.size() != 12 + 3 * 4 + std::size_t{n} * 16) return false;
  p += 4;
  for (std::uint32_t i = 0; i < n; ++i, p += 8) {
    readings.push_back(
        std::bit_cast<double>(std::uint64_t{BigEndian32(p)} << 32 | BigEndian32(p + 4)));
  }
  p += 4;
  for (std::uint32_t i = 0; i < n; ++i, p += 4) seconds.push_back(BigEndian32(p));
  p += 4;
  for (std::uint32_t i = 0; i < n; ++i, p += 4) fractions.push_back(BigEndian32(p) / 1e9);
  return true;
}

// `reads` chunks of one reading each from `node`'s reading memory, one after another: the raw
// side of a comparison of reads of one reading. The readings taken, or -1 when a chunk failed or
// brought other than one reading.
inline std::int64_t RawReadOneAtATime(int fd, std::uint8_t node, std::int32_t reads,
                                      std::uint16_t* frames) {
  std::vector<double> readings, seconds, fractions;
  std::vector<std::uint8_t> payload;
  for (std::int32_t i = 0; i < reads; ++i) {
    readings.clear();
    seconds.clear();
    fractions.clear();
    if (!RawReadingChunk(fd, node, 1, frames, payload, readings, seconds, fractions) ||
        readings.size() != 1) {
      return -1;
    }
  }
  return reads;
}

// `total` readings of a DMM's reading memory through the raw socket, in chunks of `count`, into
// arrays sized for them up front. False on a failed chunk.
inline bool RawReadReadings(int fd, std::uint8_t node, std::size_t total, std::uint16_t count,
                            std::uint16_t* frames, std::vector<double>& readings,
                            std::vector<double>& seconds, std::vector<double>& fractions) {
  std::vector<std::uint8_t> payload;
  readings.reserve(total);
  seconds.reserve(total);
  fractions.reserve(total);
  bool ok = true;
  while (ok && readings.size() < total) {
    ok = RawReadingChunk(fd, node, count, frames, payload, readings, seconds, fractions);
  }
  return ok;
}
