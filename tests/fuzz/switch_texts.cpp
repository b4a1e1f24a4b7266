// Feeds arbitrary text to the switch state's text parsers (channel names, channel lists, path
// strings, relay lists and scan lists) over the small multiplexer of the switch tests. The first
// byte picks the parser and the session: one switch slot (3, so that names without "!" take its
// prefix) or two (3 and 4, the same module at both); the rest is the text.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "tests/switch/switch_fixture.h"

namespace {

class Fixture final : public switch_test::SwitchTest {
 public:
  explicit Fixture(const char* options, std::vector<std::int32_t> slots) : SwitchTest(options) {
    for (std::int32_t slot : slots) switch_test::LoadModule(state_, session_, slot);
  }
  void TestBody() override {}
  ImpSwitchState& State() { return state_; }
};

ImpSwitchState& StateFor(bool twoSlots) {
  static Fixture one("DriverSetup=Slots=(3)", {3});
  static Fixture two("DriverSetup=Slots=(3,4)", {3, 4});
  return twoSlots ? two.State() : one.State();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ImpSwitchState& state = StateFor(data[0] & 0x10);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<path::Channel*> channels;
  switch (data[0] % 5) {
    case 0:
      (void)state.FindChannel(text);
      break;
    case 1:
      (void)state.ParseChannelList(text, channels);  // any status will do; no crash is the test
      break;
    case 2:
      (void)state.ParsePathString(text, channels);
      break;
    case 3: {
      std::vector<RelayListEntry> entries;
      std::map<std::int32_t, std::int32_t> lowest;
      std::map<std::int32_t, std::int32_t> highest;
      (void)state.ParseRelayList(text, entries, lowest, highest);
      break;
    }
    default: {
      std::vector<ScanListEntry> entries;
      (void)state.ParseScanList(text, entries);
      break;
    }
  }
  return 0;
}
