// Stored properties: one row per property, read back by its get request, written by its put
// request, per node and per item.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/handlers.h"
#include "tests/sim/raw_link.h"
#include "tests/support/sim_harness.h"

namespace sim_test {
namespace {

using testing_support::SimHarness;

constexpr std::uint32_t kGetLevel = 0x00020002, kPutLevel = 0x00020003;
constexpr std::uint32_t kGetGain = 0x00020006, kPutGain = 0x00020007;
constexpr std::uint32_t kGetLabel = 0x0003001D, kPutLabel = 0x0003001E;
// The value has its top bit set, so as a signed status it is negative.
constexpr std::int32_t kRefused = static_cast<std::int32_t>(0x80028003);

// Levels below 0 are refused.
std::int32_t AcceptLevel(const sim::StoredValue& value, const sim::NodeState&) {
  // std::get throws unless the value holds an int32, which it does for the level row, whose
  // initial value is one.
  return std::get<std::int32_t>(value) < 0 ? kRefused : sim::kStatusOk;
}

// Each row gives the scope, the get and put codes and the initial value, then whether each item
// has its own value and which check a put must pass. The gain row has no check.
const sim::StoredProperty kRows[] = {
    {sim::Scope::kDmm, kGetLevel, kPutLevel, std::int32_t{1}, false, AcceptLevel},
    {sim::Scope::kDmm, kGetGain, kPutGain, 300.0},
    {sim::Scope::kSystem, kGetLabel, kPutLabel, std::string("none"), true},
};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The bits of the double, high word first: 0.5 becomes 3F E0 and six zero bytes.
Bytes Be64(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return Cat(
      {Be32(static_cast<std::uint32_t>(bits >> 32)), Be32(static_cast<std::uint32_t>(bits))});
}

// The length counts the closing zero byte: "armed" gives 00 00 00 06, the five letters and 00.
Bytes Text(const std::string& text) {
  Bytes bytes = Be32(static_cast<std::uint32_t>(text.size() + 1));
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// Each test gets a new simulator and link, so values put in one test do not show in another.
class SimProperties : public testing::Test {
 protected:
  void SetUp() override { harness.sim().SetStoredProperties(kRows); }
  Bytes Ask(std::uint8_t node, std::uint32_t code, const Bytes& args = {}) {
    return link.Ask(node, code, args).payload;
  }

  // Must stay above `link`, which needs its address when built and is destroyed first.
  SimHarness harness;
  RawLink link{harness.address()};
};

// The built-in chassis: the system module in slot 1, the DMM in slot 2, a switch in slot 3.
TEST_F(SimProperties, AValueReadsAsItsInitialValueUntilItIsPut) {
  EXPECT_EQ(Ask(2, kGetLevel), Cat({Be32(0), Be32(1)}));
  EXPECT_EQ(Ask(2, kPutLevel, Be32(5)), Be32(0));
  EXPECT_EQ(Ask(2, kGetLevel), Cat({Be32(0), Be32(5)}));

  EXPECT_EQ(Ask(2, kGetGain), Cat({Be32(0), Be64(300.0)}));
  EXPECT_EQ(Ask(2, kPutGain, Be64(0.5)), Be32(0));
  EXPECT_EQ(Ask(2, kGetGain), Cat({Be32(0), Be64(0.5)}));
}

TEST_F(SimProperties, ARefusedValueLeavesTheStoredOne) {
  EXPECT_EQ(Ask(2, kPutLevel, Be32(7)), Be32(0));
  // 0xFFFFFFFF reads as -1, which AcceptLevel refuses. The reply is the status alone, and the 7
  // put before must survive.
  EXPECT_EQ(Ask(2, kPutLevel, Be32(0xFFFFFFFF)), Be32(static_cast<std::uint32_t>(kRefused)));
  EXPECT_EQ(Ask(2, kGetLevel), Cat({Be32(0), Be32(7)}));
}

TEST_F(SimProperties, ItemsKeepTheirOwnValuesAndOtherKindsDoNotServeTheProperty) {
  // The arguments are the item's name, then its new value; a get sends the name only.
  EXPECT_EQ(Ask(1, kPutLabel, Cat({Text("ALARM0"), Text("armed")})), Be32(0));
  EXPECT_EQ(Ask(1, kGetLabel, Text("ALARM0")), Cat({Be32(0), Text("armed")}));
  EXPECT_EQ(Ask(1, kGetLabel, Text("ALARM1")), Cat({Be32(0), Text("none")}));

  EXPECT_EQ(Ask(3, kGetLevel), Be32(sim::kStatusNotSupported));  // a switch has no DMM level
  EXPECT_EQ(Ask(3, kPutLabel, Cat({Text("ALARM0"), Text("x")})), Be32(sim::kStatusNotSupported));
}

}  // namespace
}  // namespace sim_test
