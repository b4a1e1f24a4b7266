// Opening clients: endpoint texts, shared connections, failed endpoints; flags, time-outs, closing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "libzelk/net/net.h"
#include "tests/net/client_fixture.h"
#include "tests/net/raw_peer.h"

namespace {

using net_test::Entries;
using net_test::EntryView;
using net_test::FrameStream;
using net_test::OpenClient;
using net_test::RawPeer;

// Tests compare whole lists with ==, so both the members and their places must match. Sorting a
// by-value copy by input position makes the expected order independent of the order in which the
// entries were listed.
std::vector<EntryView> ByIndex(std::vector<EntryView> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const EntryView& a, const EntryView& b) { return a.index < b.index; });
  return entries;
}

TEST(Open, EndpointTextsEndInOkOrFailedWithTheirStatus) {
  RawPeer peer;
  const std::string h = peer.host();
  // An entry's index is its position here, failed or not: the text ending in 256 is 2 and the one
  // ending in -1 is 9. Inserting a text shifts every number checked below.
  auto opened = OpenClient({h + " 3", h + " 7117 4", h + " 256", h, "", h + " 0 5",
                            h + " 7117 x", h + " 7117 6 9", "255.255.255.255 1", h + " -1"},
                           0);
  ASSERT_EQ(opened->result, 0);
  EXPECT_EQ(ByIndex(Entries(opened->ok)),
            (std::vector<EntryView>{{h + " 3", 0, 0}, {h + " 7117 4", 1, 0}, {"", 4, 0}}));
  EXPECT_EQ(ByIndex(Entries(opened->failed)),
            (std::vector<EntryView>{{h + " 256", 2, kNetInvalidAddress},
                                    {h, 3, kNetInvalidAddress},
                                    {h + " 0 5", 5, kNetInvalidAddress},
                                    {h + " 7117 x", 6, kNetInvalidAddress},
                                    {h + " 7117 6 9", 7, kNetInvalidAddress},
                                    {"255.255.255.255 1", 8, kNetInvalidAddress},
                                    {h + " -1", 9, kNetInvalidAddress}}));
  // Entries without a node cannot be addressed; the two good ones share one connection.
  for (int index : {2, 3, 4, 5, 8, 10, -1}) {
    // Both ends of the range are covered: 10 is one past the last of the ten entries, -1 lies
    // before the first.
    EXPECT_EQ(net_send_operation(opened->client, index, 1, ""), kNetInvalidIndex) << index;
    // The count answers -1 here, not 0, since 0 is what a working connection reports before
    // anything was sent.
    EXPECT_EQ(net_get_sent_count(opened->client, index), -1) << index;
  }
  EXPECT_EQ(net_send_operation(opened->client, 0, 1, ""), 0);
  // The count belongs to the connection, not the node: the single send through index 0 shows as 2
  // when read through index 1.
  EXPECT_EQ(net_get_sent_count(opened->client, 1), 2);
}

TEST(Open, ASecondEndpointWithTheSameNodeIdKeepsItAndTheFirstFails) {
  RawPeer peer;
  const std::string h = peer.host();
  // "host 3" means port 7117: the same endpoint as "host 7117 3".
  auto opened = OpenClient({h + " 3", h + " 7117 3", h + " 7117 1"}, 0);
  ASSERT_EQ(opened->result, 0);
  // The later duplicate wins, so the entry reported is index 0. The third text has the same host
  // and port but another node id, and is no duplicate.
  EXPECT_EQ(Entries(opened->failed), (std::vector<EntryView>{{h + " 3", 0, kNetDuplicateEntry}}));
  EXPECT_EQ(ByIndex(Entries(opened->ok)),
            (std::vector<EntryView>{{h + " 7117 3", 1, 0}, {h + " 7117 1", 2, 0}}));
  // The losing entry's index is not redirected to the one that replaced it: 0 stays unusable while
  // 1 works.
  EXPECT_EQ(net_send_operation(opened->client, 0, 1, ""), kNetInvalidIndex);
  EXPECT_EQ(net_send_operation(opened->client, 1, 1, ""), 0);
}

TEST(Open, EndpointsOfOneHostAndPortShareAConnectionUnlessToldNotTo) {
  RawPeer peer;
  const std::string h = peer.host();
  {
    auto shared = OpenClient({h + " 1", h + " 2", h + " 3"}, 0);
    ASSERT_EQ(Entries(shared->ok).size(), 3u);
    EXPECT_TRUE(peer.Accept().valid());
    // One accept took the only connection; a second one waiting here would mean that some endpoint
    // had opened its own.
    EXPECT_FALSE(peer.HasPendingConnection());
    (void)net_send_operation(shared->client, 0, 1, "");
    EXPECT_EQ(net_get_sent_count(shared->client, 2), 2);
  }
  auto separate = OpenClient({h + " 1", h + " 2", h + " 3"}, kNetNeverShare);
  ASSERT_EQ(Entries(separate->ok).size(), 3u);
  (void)net_send_operation(separate->client, 0, 1, "");
  // Index 2 has its own connection now, so the send through index 0 leaves its count at 0, where
  // the shared client showed 2.
  EXPECT_EQ(net_get_sent_count(separate->client, 2), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(peer.Accept().valid());
}

// Listening sockets on 127.a.b.3 and 127.a.b.30: two hosts whose address texts contain one another.
struct ListenerPair {
  // A slot of -1 holds no socket and the destructor skips it. The struct owns its descriptors, so
  // pass it by pointer: a copy would close them a second time.
  int fds[2] = {-1, -1};
  std::string texts[2];
  ~ListenerPair() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
};

// Takes the address in host byte order and returns a listening descriptor that the caller must
// close, or -1. A failed socket call needs no check of its own, because bind then fails on the -1
// as well.
int ListenOn(std::uint32_t host) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(net_protocol::kPort);
  address.sin_addr.s_addr = htonl(host);
  // No SO_REUSEADDR: the bind fails when any other test holds the address.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(fd, 4) == 0) {
    return fd;
  }
  ::close(fd);
  return -1;
}

bool ClaimPair(ListenerPair* pair) {
  // Starting from the process id makes test processes that run side by side likely to try
  // different networks first.
  const unsigned start = static_cast<unsigned>(::getpid()) * 7919u;
  for (unsigned i = 0; i < 4096; ++i) {
    // The remainder plus one lies in 1..65535, so the two middle bytes are never both zero and
    // 127.0.0.x is never tried. With process id 1, start is 7919 and the first value 7920, or
    // 0x1EF0, which gives 127.30.240.x.
    const std::uint32_t net = 0x7F000000u | (((start + i) % 0xFFFFu + 1u) << 8);
    pair->fds[0] = ListenOn(net | 30);
    // A pair counts only when both addresses are free, so a failure on either moves on to the next
    // network.
    if (pair->fds[0] < 0) continue;
    pair->fds[1] = ListenOn(net | 3);
    if (pair->fds[1] >= 0) {
      for (int k = 0; k < 2; ++k) {
        // The order matches the descriptors: texts[0] is the .30 address of fds[0], texts[1] the
        // .3 address of fds[1].
        in_addr a{htonl(net | (k == 0 ? 30u : 3u))};
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &a, text, sizeof text);
        pair->texts[k] = text;
      }
      return true;
    }
    ::close(pair->fds[0]);
    // Without this reset, the destructor would close the same descriptor number again if the
    // search ended here.
    pair->fds[0] = -1;
  }
  return false;
}

TEST(Open, AHostTextContainedInAnotherDoesNotShareItsConnection) {
  ListenerPair pair;
  ASSERT_TRUE(ClaimPair(&pair));
  // 127.a.b.3 is a leading part of 127.a.b.30; it is another host all the same.
  auto opened = OpenClient({pair.texts[0] + " 1", pair.texts[1] + " 1"}, 0);
  // The longer address was given first, so its text was already known when the shorter one,
  // contained in it, was looked up.
  ASSERT_EQ(opened->result, 0);
  EXPECT_EQ(Entries(opened->failed).size(), 0u);
  EXPECT_EQ(net_send_operation(opened->client, 1, 0x7FFF0003, ""), 0);
  EXPECT_EQ(net_flush(opened->client), 0);
  // The request went through index 1; a count above 0 here would mean that both hosts used one
  // connection.
  EXPECT_EQ(net_get_sent_count(opened->client, 0), 0);

  // The listening socket blocks, so waiting at most ten seconds first turns a missing connection
  // into a failure instead of a hang in accept4.
  pollfd waiting{pair.fds[1], POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 10000), 1) << "no connection to " << pair.texts[1];
  const int accepted = ::accept4(pair.fds[1], nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(accepted, 0);
  net_test::PeerLink link(accepted);
  FrameStream client_side;
  EXPECT_EQ(link.Read(16), client_side.Request(1, 0x7FFF0003));
}

TEST(Open, ARefusedConnectPutsItsEndpointsInTheFailedList) {
  RawPeer peer;
  testing_support::LoopbackAddress refusing;  // bound, not listening
  auto opened = OpenClient({refusing.text() + " 1", peer.Endpoint(1), refusing.text() + " 2"}, 0);
  ASSERT_EQ(opened->result, 0);
  // Indexes 0 and 2 both name the refusing address and fail together, while index 1 between them
  // opens. The open as a whole still returns 0.
  EXPECT_EQ(ByIndex(Entries(opened->failed)),
            (std::vector<EntryView>{{refusing.text() + " 1", 0, kNetConnectionRefused},
                                    {refusing.text() + " 2", 2, kNetConnectionRefused}}));
  EXPECT_EQ(Entries(opened->ok), (std::vector<EntryView>{{peer.Endpoint(1), 1, 0}}));
  EXPECT_EQ(net_send_operation(opened->client, 0, 1, ""), kNetInvalidIndex);
  EXPECT_EQ(net_send_operation(opened->client, 1, 1, ""), 0);
}

TEST(Open, WithoutConnectionsTheClientHasNoNodes) {
  RawPeer peer;
  auto opened = OpenClient({peer.Endpoint(1)}, kNetNoConnections | kNetDisabled);
  ASSERT_EQ(opened->result, 0);
  ASSERT_NE(opened->client, nullptr);
  EXPECT_FALSE(peer.HasPendingConnection());
  // Disabled: everything answers 0 at once.
  std::int32_t node = 0;
  // Index 0 has no node, yet the send succeeds: the disabled flag is answered before the index
  // matters. Once it is cleared, the same call fails.
  EXPECT_EQ(net_send_operation(opened->client, 0, 1, ""), 0);
  EXPECT_EQ(net_receive_operation(opened->client, &node, ~1u, ""), 0);
  (void)net_clear_flags(opened->client, kNetDisabled);
  EXPECT_EQ(net_send_operation(opened->client, 0, 1, ""), kNetInvalidIndex);
  // -1 asks for a reply from any node, so the receive reports that nothing is awaited and not a
  // bad index.
  node = -1;
  EXPECT_EQ(net_receive_operation(opened->client, &node, ~1u, ""), kNetNothingToDo);
}

TEST(Open, RefusesMissingOrSharedListArguments) {
  NetClient* client = nullptr;
  NetHostList input, ok, failed;
  EXPECT_EQ(net_open(nullptr, 0, &input, &ok, &failed), kNetInvalidClient);
  EXPECT_EQ(net_open(&client, 0, nullptr, &ok, &failed), kNetInvalidClient);
  EXPECT_EQ(net_open(&client, 0, &input, nullptr, &failed), kNetInvalidClient);
  EXPECT_EQ(net_open(&client, 0, &input, &ok, nullptr), kNetInvalidClient);
  // The three lists must be distinct objects: the input may not double as an output, nor one list
  // serve as both outputs.
  EXPECT_EQ(net_open(&client, 0, &input, &input, &failed), kNetInvalidClient);
  EXPECT_EQ(net_open(&client, 0, &input, &ok, &ok), kNetInvalidClient);
  EXPECT_EQ(client, nullptr);
}

TEST(Client, FlagsAndTimeOutsAreCheckedWhenSet) {
  NetClient* client = nullptr;
  NetHostList input, ok, failed;
  ASSERT_EQ(net_open(&client, kNetNoConnections, &input, &ok, &failed), 0);
  // Closes the client on every way out, including an early return from a failed ASSERT.
  std::unique_ptr<NetClient, decltype(&net_close)> closer(client, &net_close);
  EXPECT_EQ(net_get_flags(client), kNetNoConnections);

  // The flag is already set, and setting it again is refused all the same.
  EXPECT_EQ(net_set_flags(client, kNetNoConnections), kNetOpenOnlyFlag);
  // One open-only flag in the mask is enough to refuse the call, even beside kNetDisabled, which
  // clears on its own below.
  EXPECT_EQ(net_clear_flags(client, kNetNeverShare | kNetDisabled), kNetOpenOnlyFlag);
  EXPECT_EQ(net_set_flags(client, 0x40), kNetInvalidCall);
  EXPECT_EQ(net_set_flags(client, kNetDisabled | kNetSkipUnmatched), 0);
  // Setting adds to the flags already there; it does not replace them.
  EXPECT_EQ(net_get_flags(client), kNetNoConnections | kNetDisabled | kNetSkipUnmatched);
  EXPECT_EQ(net_clear_flags(client, kNetDisabled), 0);
  EXPECT_EQ(net_get_flags(client), kNetNoConnections | kNetSkipUnmatched);
  EXPECT_EQ(net_set_flags(nullptr, kNetDisabled), kNetInvalidClient);
  EXPECT_EQ(net_get_flags(nullptr), 0u);

  NetTimeout t{};
  net_get_timeout(client, &t);
  EXPECT_EQ(t.seconds, 25);
  EXPECT_EQ(t.nanoseconds, 0);
  // One negative field is enough to refuse the time-out, even with the other at zero.
  for (NetTimeout bad : {NetTimeout{-1, 0}, NetTimeout{0, -1}}) {
    EXPECT_EQ(net_set_timeout(client, &bad), kNetInvalidTime);
  }
  EXPECT_EQ(net_set_timeout(client, nullptr), kNetInvalidTime);
  const NetTimeout wanted{0, 500000000};
  EXPECT_EQ(net_set_timeout(nullptr, &wanted), kNetInvalidClient);
  EXPECT_EQ(net_set_timeout(client, &wanted), 0);
  net_get_timeout(client, &t);
  EXPECT_EQ(t.nanoseconds, 500000000);
  net_get_timeout(client, nullptr);  // nothing to copy into
}

TEST(Client, ClosingNodesClosesTheirConnectionWithTheLastOne) {
  RawPeer peer;
  auto opened = OpenClient({peer.Endpoint(1), peer.Endpoint(2)}, 0);
  NetClient* client = opened->client;
  net_test::PeerLink link = peer.Accept();
  ASSERT_TRUE(link.valid());

  EXPECT_EQ(net_close_node(client, 0), 0);
  // A closed index is not reused or renumbered: closing it again fails just as index 9, which
  // never existed, does.
  EXPECT_EQ(net_close_node(client, 0), kNetInvalidIndex);
  EXPECT_EQ(net_close_node(client, 9), kNetInvalidIndex);
  EXPECT_EQ(net_close_node(nullptr, 1), kNetInvalidClient);
  EXPECT_EQ(net_send_operation(client, 0, 1, ""), kNetInvalidIndex);

  // The connection lives on for node 2.
  EXPECT_EQ(net_send_operation(client, 1, 0x7FFF0001, ""), 0);
  EXPECT_EQ(net_flush(client), 0);
  FrameStream expected;
  // Requests carry the node id, not the index, so index 1 appears as 2. The fresh stream expects
  // this to be the connection's first request, which also shows that the refused send above wrote
  // nothing.
  EXPECT_EQ(link.Read(16), expected.Request(2, 0x7FFF0001));

  EXPECT_EQ(net_close_node(client, 1), 0);
  // The peer sees the connection end although the client itself is still open.
  EXPECT_TRUE(link.WaitClosed());
  EXPECT_EQ(net_close(nullptr), kNetInvalidClient);
}

}  // namespace
