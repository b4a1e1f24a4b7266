// The transport against the simulated instrument: discovery-style pipelining, identification
// texts, unsupported requests and the instrument's reply faults.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "libzelk/net/net.h"
#include "libzelk/net/request.h"
#include "tests/net/client_fixture.h"
#include "tests/support/sim_harness.h"

namespace {

using net_test::kModuleType;
using net_test::OpenClient;

// Replies carry the complement of the request code, so a send takes this value and the matching
// receive takes ~kIdentification.
constexpr std::uint32_t kIdentification = 0x7FFF0005;

// The position in the returned list becomes the client's node index, which need not be the
// instrument's node id: Endpoints(a, 3, 4) yields ids 3 to 6, which the client then addresses as
// nodes 0 to 3.
std::vector<std::string> Endpoints(const std::string& address, int first, int count) {
  std::vector<std::string> texts;
  for (int id = first; id < first + count; ++id) {
    texts.push_back(address + " 7117 " + std::to_string(id));
  }
  return texts;
}

// The module type request as a row of the request helper.
constexpr net::Request<net::In<>, net::Out<std::int32_t>> kModuleTypeRequest{
    kModuleType, "module type", "", "%4 %4"};

TEST(WithSimulator, ModuleTypesOfAllNodesComeBackInOrder) {
  testing_support::SimHarness harness;
  auto opened = OpenClient(Endpoints(harness.address(), 0, 255), kNetSkipUnmatched);
  ASSERT_EQ(opened->result, 0);
  // All 255 requests go out before the first receive, so the replies pile up and each receive has
  // to pick out the one from its own node.
  for (std::int32_t node = 0; node < 255; ++node) {
    ASSERT_EQ(net::Send({opened->client, node}, kModuleTypeRequest), 0);
  }
  const sim::Mainframe& mainframe = harness.sim().mainframe();
  for (std::int32_t node = 0; node < 255; ++node) {
    // Starts away from zero because a reply without payload also gives result 0 and would leave
    // this value untouched.
    std::int32_t type = 99;
    ASSERT_EQ(net::Receive({opened->client, node}, kModuleTypeRequest, &type), 0) << node;
    // Node() gives null for an id without a module, and such a node must still answer, with
    // kPastChassis as its type.
    const sim::ModuleDescription* module = mainframe.Node(node);
    EXPECT_EQ(type, module != nullptr ? module->type : sim::kPastChassis) << node;
  }
  EXPECT_EQ(harness.sim().requests().size(), 255u);
}

TEST(WithSimulator, IdentificationTextsAndUnsupportedRequests) {
  testing_support::SimHarness harness;
  auto opened = OpenClient(Endpoints(harness.address(), 3, 4), 0);  // slots 3..6, 6 is empty
  ASSERT_EQ(opened->result, 0);
  NetClient* client = opened->client;

  // Client nodes 0 and 3 are slots 3 and 6, so one request meets a module and the other an empty
  // slot while both are outstanding.
  ASSERT_EQ(net_send_operation(client, 0, kIdentification, ""), 0);
  ASSERT_EQ(net_send_operation(client, 3, kIdentification, ""), 0);
  std::int32_t node = 0, status = -1, serial_count = 0, second_count = 0;
  char* serial = nullptr;
  char* second = nullptr;
  // The result counts output fields: one for the status word and two for each %a1, its element
  // count and its array, so 1 + 2 + 2 = 5.
  ASSERT_EQ(net_receive_operation(client, &node, ~kIdentification, "%4 %a1 %a1", &status,
                                  &serial_count, &serial, &second_count, &second),
            5);
  // The receive allocates the arrays and the caller has to free them; these owners do so at the
  // end of the test, after the raw pointers have been read.
  NetBuffer<char> owned_serial(serial), owned_second(second);
  const sim::ModuleDescription& module = *harness.sim().mainframe().Node(3);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(net_received_text(serial, serial_count), module.serial_number);
  EXPECT_EQ(net_received_text(second, second_count), module.identification);

  // The empty slot answers with the status word alone.
  node = 3;
  serial_count = second_count = 0;
  char* none = nullptr;
  // The result is still 5 although only the first field arrived, because the transport counts
  // every field of the format, reached or not. Both arrays can share one pointer since neither may
  // be allocated.
  EXPECT_EQ(net_receive_operation(client, &node, ~kIdentification, "%4 %a1 %a1", &status,
                                  &serial_count, &none, &second_count, &none),
            5);
  EXPECT_EQ(status, kNetOperationNotSupported);
  EXPECT_EQ(none, nullptr);
}

struct FaultCase {
  const char* name;
  sim::FaultKind fault;
  std::int32_t status;
};

class WithSimulatorFault : public testing::TestWithParam<FaultCase> {};

// GoogleTest finds this overload through the namespace of FaultCase and prints the name in
// messages instead of the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

TEST_P(WithSimulatorFault, AFaultyReplyEndsInItsStatus) {
  const FaultCase& c = GetParam();
  testing_support::SimHarness harness;
  harness.sim().Inject(sim::Fault(c.fault).OnNode(3));
  auto opened = OpenClient(Endpoints(harness.address(), 3, 1), 0, NetTimeout{1, 0});
  ASSERT_EQ(opened->result, 0);
  ASSERT_EQ(net_send_operation(opened->client, 0, kIdentification, ""), 0);
  std::int32_t node = 0, status = 0, serial_count = 0, second_count = 0;
  char* serial = nullptr;
  char* second = nullptr;
  EXPECT_EQ(net_receive_operation(opened->client, &node, ~kIdentification, "%4 %a1 %a1",
                                  &status, &serial_count, &serial, &second_count, &second),
            c.status);
  // Arrays that were already being received are the caller's to free, as after any failure.
  NetBuffer<char> owned_serial(serial), owned_second(second);
  // A connection that closes in the middle of a frame may do so after the array was allocated, so
  // its pointer is left open; the other faults must show before any allocation.
  if (c.fault != sim::FaultKind::kCloseMidFrame) {
    EXPECT_EQ(serial, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WithSimulatorFault,
    testing::Values(FaultCase{"WrongMagic", sim::FaultKind::kWrongMagic, kNetUndecodable},
                    FaultCase{"LengthBit15", sim::FaultKind::kLengthBit15, kNetUndecodable},
                    FaultCase{"WrongTag", sim::FaultKind::kWrongTag, kNetBadResponse},
                    FaultCase{"ShortHeader", sim::FaultKind::kShortHeader, kNetBadResponse},
                    FaultCase{"WrongCode", sim::FaultKind::kWrongCode, kNetUnexpectedResponse},
                    FaultCase{"WrongNode", sim::FaultKind::kWrongNode, kNetUndecodable},
                    FaultCase{"ArrayCountTooLarge", sim::FaultKind::kArrayCountTooLarge,
                              kNetUndecodable},
                    FaultCase{"CloseMidFrame", sim::FaultKind::kCloseMidFrame,
                              kNetConnectionLost},
                    FaultCase{"Withhold", sim::FaultKind::kWithhold, kNetTimeout}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(WithSimulator, AReplyThatComesAfterTheTimeOutIsNotTakenForTheNextOne) {
  testing_support::SimHarness harness;
  // A request whose every answer differs from the one before: 1, 2, 3, ...
  constexpr std::uint32_t kCounter = 0x7FFF00F0;
  int answers = 0;
  harness.sim().SetHandler(sim::Scope::kEveryNode, kCounter,
                           [&answers](sim::Call& call) { call.out.I32(++answers); });
  // The first answer comes after 1 s: past the client's time-out.
  harness.sim().Inject(sim::Fault(sim::FaultKind::kDelay)
                           .OnCode(kCounter)
                           .WithDelay(std::chrono::milliseconds(1000)));
  // Half a second is two idle slices of 250 ms, so the wait gives up well before the answer
  // delayed by 1000 ms.
  auto opened = OpenClient(Endpoints(harness.address(), 3, 1), 0, NetTimeout{0, 500000000});
  ASSERT_EQ(opened->result, 0);
  NetClient* client = opened->client;

  std::int32_t node = 0, status = -1, value = 0;
  ASSERT_EQ(net_send_operation(client, 0, kCounter, ""), 0);
  EXPECT_EQ(net_receive_operation(client, &node, ~kCounter, "%4 %4", &status, &value),
            kNetTimeout);

  const NetTimeout patient{5, 0};
  (void)net_set_timeout(client, &patient);
  ASSERT_EQ(net_send_operation(client, 0, kCounter, ""), 0);
  // Answer 1 may arrive during this wait and has to be dropped; taking it would also return two
  // fields, and just the value 2 tells the answers apart.
  EXPECT_EQ(net_receive_operation(client, &node, ~kCounter, "%4 %4", &status, &value), 2);
  EXPECT_EQ(value, 2);
}

// A reply the instrument never sends, sends late or sends with a node id gone wrong costs the call
// that waited for it and nothing more: later requests to the node, with its code or another, get
// their own answers, never a time-out for a reply still thought owed nor a reply meant for
// another request.
struct LostReplyCase {
  const char* name;
  sim::FaultKind fault;
  std::int32_t status;
  int nodes;  // endpoints 3.. opened: with 2, the wrong node id is one the client knows
};

class LostReply : public testing::TestWithParam<LostReplyCase> {};

void PrintTo(const LostReplyCase& c, std::ostream* out) { *out << c.name; }

TEST_P(LostReply, CostsOnlyTheCallThatWaitedForIt) {
  const LostReplyCase& c = GetParam();
  testing_support::SimHarness harness;
  constexpr std::uint32_t kCounter = 0x7FFF00F0;  // answers 1, 2, 3, ...
  int answers = 0;
  harness.sim().SetHandler(sim::Scope::kEveryNode, kCounter,
                           [&answers](sim::Call& call) { call.out.I32(++answers); });
  // Past the client's time-out, for the late reply.
  harness.sim().Inject(sim::Fault(c.fault).OnNode(3).OnCode(kCounter).WithDelay(
      std::chrono::milliseconds(1000)));
  auto opened = OpenClient(Endpoints(harness.address(), 3, c.nodes), kNetSkipUnmatched,
                           NetTimeout{0, 500000000});
  ASSERT_EQ(opened->result, 0);
  NetClient* client = opened->client;
  // The module type code is registered here and also sent by the test itself below, so a caller's
  // own request with a registered code is covered too.
  const std::uint32_t sync[] = {kModuleType, kIdentification};
  ASSERT_EQ(net_set_sync_requests(client, sync, 2), 0);
  // Gives the send's error if there is one, otherwise the receive's result, which is 2 (status and
  // value) for a good exchange.
  const auto counter = [&](std::int32_t* value) {
    std::int32_t node = 0, status = -1;
    const std::int32_t sent = net_send_operation(client, 0, kCounter, "");
    if (sent != 0) return sent;
    return net_receive_operation(client, &node, ~kCounter, "%4 %4", &status, value);
  };

  std::int32_t value = 0;
  EXPECT_EQ(counter(&value), c.status);
  // The same request right after the faulty one, then another request, then the same again.
  const NetTimeout patient{5, 0};
  ASSERT_EQ(net_set_timeout(client, &patient), 0);
  // The handler has counted the faulty call as well, even when its reply was withheld, so this
  // call must see 2; a 1 would be the lost reply turning up late.
  EXPECT_EQ(counter(&value), 2);
  EXPECT_EQ(value, 2);
  std::int32_t type = 0;
  EXPECT_EQ(net::Send({client, 0}, kModuleTypeRequest), 0);
  EXPECT_EQ(net::Receive({client, 0}, kModuleTypeRequest, &type), 0);
  EXPECT_EQ(counter(&value), 2);
  EXPECT_EQ(value, 3);
}

// The wrong node id appears twice: with one endpoint open the id is unknown and the receive fails
// as undecodable; with two it names the other open node, so the waiting call runs into its
// time-out.
INSTANTIATE_TEST_SUITE_P(
    Faults, LostReply,
    testing::Values(LostReplyCase{"Withheld", sim::FaultKind::kWithhold, kNetTimeout, 1},
                    LostReplyCase{"Late", sim::FaultKind::kDelay, kNetTimeout, 1},
                    LostReplyCase{"WrongNodeUnknown", sim::FaultKind::kWrongNode,
                                  kNetUndecodable, 1},
                    LostReplyCase{"WrongNodeKnown", sim::FaultKind::kWrongNode, kNetTimeout,
                                  2}),
    [](const testing::TestParamInfo<LostReplyCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
