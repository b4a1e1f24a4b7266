// Feeds arbitrary bytes to the transport's receive path as an instrument's replies. A peer on a
// loopback socket accepts the client's connection, writes the input after the first byte and
// closes its sending side; the client queues two requests and receives both replies, unpacking
// them by formats that the first byte picks.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "libzelk/net/net.h"

namespace {

constexpr std::uint32_t kCode = 0x7FFF0003;

// A listening socket on 127.0.0.1 and a port of the system's choosing.
int Listener(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  *port = ntohs(address.sin_port);
  return fd;
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// The first reply's field shapes, in the order a status-first reply gives them.
struct Fields {
  std::int32_t status = 0;
  std::int8_t byte = 0;
  std::int16_t word = 0;
  std::int64_t wide = 0;
  std::int32_t text_count = 0;
  NetBuffer<char> text;
  std::int32_t wide_count = 0;
  NetBuffer<std::int64_t> wides;
  std::int32_t held_count = 4;  // a buffer of the caller's, four elements long
  std::int16_t held[4] = {};
};

std::int32_t ReceiveFirst(NetClient* client, std::uint8_t choice, Fields& f) {
  std::int32_t node = choice & 0x10 ? -1 : 0;
  char* text = nullptr;
  std::int64_t* wides = nullptr;
  std::int16_t* held = f.held;
  std::int32_t rc = 0;
  switch (choice & 0x07) {
    case 0:
      rc = net_receive_operation(client, &node, ~kCode, "");
      break;
    case 1:
      rc = net_receive_operation(client, &node, ~kCode, "%4", &f.status);
      break;
    case 2:
      rc = net_receive_operation(client, &node, ~kCode, "%4 %a1", &f.status, &f.text_count, &text);
      break;
    case 3:
      rc = net_receive_operation(client, &node, ~kCode, "%4 %1 %2 %8 %84", &f.status, &f.byte,
                                 &f.word, &f.wide, &f.wide);
      break;
    case 4:
      rc = net_receive_operation(client, &node, ~kCode, "%4 %a8 %a2", &f.status, &f.wide_count,
                                 &wides, &f.held_count, &held);
      break;
    case 5:
      rc = net_receive_operation(client, &node, ~kCode, "%4 %a84 %a1", &f.status, &f.wide_count,
                                 &wides, &f.text_count, &text);
      break;
    case 6:
      rc = net_receive_operation(client, &node, ~kCode, "%4 %3", &f.status, &f.status);
      break;
    default:
      rc = net_receive_operation(client, &node, kCode, "%4 %4", &f.status, &f.status);
      break;
  }
  f.text.reset(text);
  f.wides.reset(wides);
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int port = 0;
  static const int listener = Listener(&port);
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];

  NetHostList input, ok, failed;
  net_host_add(&input, ("127.0.0.1 " + std::to_string(port) + " 1").c_str());
  NetClient* client = nullptr;
  if (net_open(&client, choice & 0x20 ? kNetSkipUnmatched : 0, &input, &ok, &failed) != 0 ||
      net_host_first(&failed) != nullptr) {
    std::abort();
  }
  const int peer = accept(listener, nullptr, nullptr);
  if (peer < 0) std::abort();
  const NetTimeout timeout{1, 0};
  (void)net_set_timeout(client, &timeout);  // a client that waits past the input's end hangs

  const std::int32_t argument = 7;
  (void)net_send_operation(client, 0, kCode, "%4", &argument);
  (void)net_send_operation(client, 0, kCode, "");
  WriteAll(peer, data + 1, size - 1);
  shutdown(peer, SHUT_WR);

  Fields first;
  (void)ReceiveFirst(client, choice, first);
  std::int32_t node = 0, status = 0, count = 0;
  char* text = nullptr;
  (void)net_receive_operation(client, &node, ~kCode, "%4 %a1", &status, &count, &text);
  (void)net_received_text(text, count);
  net_free_buffer(text);

  (void)net_close(client);
  close(peer);
  return 0;
}
