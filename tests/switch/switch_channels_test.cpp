// Channel items over a small module: flags and characteristics of single-wire and multiwire
// channels, the collection's order and its lookups, the setters until a reset, and items kept
// across a close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzelk/status/status.h"
#include "tests/support/thrown.h"
#include "tests/switch/switch_rig.h"
#include "tests/switch/test_module.h"

namespace switch_test {
namespace {

using testing_support::Thrown;
using Real = PropertyDelegate<LibSwitchChannelCharacteristics, double>;

// The thirteen characteristic delegates in field order.
const Real LibSwitchChannelCharacteristics::*const kCharacteristics[] = {
    &LibSwitchChannelCharacteristics::ACCurrentCarryMax,
    &LibSwitchChannelCharacteristics::ACCurrentSwitchingMax,
    &LibSwitchChannelCharacteristics::ACPowerCarryMax,
    &LibSwitchChannelCharacteristics::ACPowerSwitchingMax,
    &LibSwitchChannelCharacteristics::ACVoltageMax,
    &LibSwitchChannelCharacteristics::Bandwidth,
    &LibSwitchChannelCharacteristics::Impedance,
    &LibSwitchChannelCharacteristics::DCCurrentCarryMax,
    &LibSwitchChannelCharacteristics::DCCurrentSwitchingMax,
    &LibSwitchChannelCharacteristics::DCPowerCarryMax,
    &LibSwitchChannelCharacteristics::DCPowerSwitchingMax,
    &LibSwitchChannelCharacteristics::DCVoltageMax,
    &LibSwitchChannelCharacteristics::SettlingTime,
};

// Each test gets its own switch with the test module in slot 1, already initialised. The
// constructor checks with EXPECT because gtest's ASSERT macros return from the function, which a
// constructor cannot do, so a failed start is recorded and the test body still runs.
class ChannelsTest : public ::testing::Test {
 protected:
  ChannelsTest() { EXPECT_EQ(rig.Initialize(), 0); }

  // The cast to the concrete class lets tests call the get_ and put_ methods directly as well as
  // the property delegates. A null item is only recorded here, since ASSERT cannot be used in a
  // function that returns a value; tests that go on to use many properties assert on the pointer
  // themselves.
  ImpSwitchChannel* Item(const std::string& name) {
    auto* item = static_cast<ImpSwitchChannel*>(rig.sw.Channels->get_Item(name));
    EXPECT_NE(item, nullptr) << name;
    return item;
  }
  // A failed read leaves the value false, but the status check still fails the test, so an
  // expected false cannot hide an error.
  bool Flag(const PropertyDelegate<LibSwitchChannel, bool>& flag) {
    bool value = false;
    EXPECT_EQ(flag.Get(&value), 0);
    return value;
  }

  // Built before the constructor body runs, which is what lets that body initialise it. Slot 1 is
  // where the "1!" in the expected channel names comes from.
  SwitchRig rig{{MainframeWith({{1, "kq-test", TestModuleDocument()}})}};
};

// The expected values climb by one per delegate, so reading a neighbouring field by mistake shows
// up. For CH1 the first delegate must read 1 and the thirteenth 13; for W1 they must read 101 and
// 113. Changing the order of kCharacteristics therefore breaks the test.
TEST_F(ChannelsTest, CharacteristicsComeFromTheChannelsDefinition) {
  struct Case {
    const char* name;
    int first;  // the first field's value, 0 when every value reads 0
    std::int32_t wireMode;
  };
  const Case cases[] = {
      {"CH1", 1, 1},   // its own definition
      {"CH2", 0, 1},   // a definition no document gives
      {"CH4", 0, 1},   // no definition
      {"W1", 101, 2},  // the first wire with a definition: W1_L
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImpSwitchChannel* item = Item(c.name);
    ASSERT_NE(item, nullptr);
    for (std::size_t i = 0; i < std::size(kCharacteristics); ++i) {
      // Starts at a value no case expects, so a getter that succeeds without writing its output
      // fails even for the channels that read 0.
      double value = -1;
      ASSERT_EQ((item->*kCharacteristics[i]).Get(&value), 0);
      EXPECT_EQ(value, c.first == 0 ? 0.0 : c.first + static_cast<double>(i)) << i;
    }
    std::int32_t wireMode = 0;
    ASSERT_EQ(item->WireMode.Get(&wireMode), 0);
    EXPECT_EQ(wireMode, c.wireMode);
  }
}

// A multiwire channel reports a flag that only one of its wires has: W1 counts as a configuration
// channel through W1_L alone.
TEST_F(ChannelsTest, FlagsOfSingleAndMultiwireChannels) {
  struct Case {
    const char* name;
    bool configuration, source, scanConfiguration, currentOnly;
  };
  const Case cases[] = {
      {"CH1", false, false, false, false}, {"CH3", false, true, false, false},
      {"CH4", false, false, true, false},  {"COM", true, false, false, false},
      {"W1", true, false, false, true},  // W1_L is a configuration channel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImpSwitchChannel* item = Item(c.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Flag(item->IsConfigurationChannel), c.configuration);
    EXPECT_EQ(Flag(item->IsSourceChannel), c.source);
    bool value = false;
    ASSERT_EQ(item->IsScanConfigurationChannel.Get(&value), 0);
    EXPECT_EQ(value, c.scanConfiguration);
    ASSERT_EQ(item->IsCurrentOnly.Get(&value), 0);
    EXPECT_EQ(value, c.currentOnly);
    // The item was looked up by its bare name, yet it reports the name with its slot in front,
    // such as "1!CH1" for "CH1".
    std::string name;
    ASSERT_EQ(item->Name.Get(&name), 0);
    EXPECT_EQ(name, std::string("1!") + c.name);
  }
}

// Indexes count from 1. Sorting all names together would put W1 before W1_H, so its place at the
// end shows that multiwire channels form a second group after the single wires.
TEST_F(ChannelsTest, SingleWireChannelsByNameThenMultiwireChannels) {
  auto& channels = static_cast<ImpSwitchChannels&>(*rig.sw.Channels);
  std::int32_t count = 0;
  ASSERT_EQ(channels.get_Count(&count), 0);
  std::vector<std::string> names;
  for (std::int32_t i = 1; i <= count; ++i) names.push_back(channels.get_Name(i));
  EXPECT_EQ(names, (std::vector<std::string>{"1!CH1", "1!CH2", "1!CH3", "1!CH4", "1!COM", "1!PH",
                                             "1!PL", "1!W1_H", "1!W1_L", "1!W1"}));
  std::string list;
  ASSERT_EQ(rig.sw.InstrumentSpecific->get_ListOfChannels(&list), 0);
  EXPECT_EQ(list, "1!CH1,1!CH2,1!CH3,1!CH4,1!COM,1!PH,1!PL,1!W1_H,1!W1_L,1!W1");
  // These compare pointers: a lookup by index and one by name must give the same object. The name
  // may have blanks around it and, as here with one module, may leave out the slot.
  EXPECT_EQ(channels.get_Item(1), Item(" CH1 "));
  EXPECT_EQ(channels.get_Item(count), Item("1!W1"));

  // The same bad index gives different codes by lookup: get_Item reports a range error, get_Name
  // an unknown channel name, and get_Item with an unknown name a third code.
  EXPECT_EQ(Thrown([&] { EXPECT_EQ(channels.get_Item(0), nullptr); }), kErrInvalidRepCapRange);
  EXPECT_EQ(Thrown([&] { (void)channels.get_Item(count + 1); }), kErrInvalidRepCapRange);
  EXPECT_EQ(Thrown([&] { (void)channels.get_Name(0); }), kErrUnknownChannelName);
  EXPECT_EQ(Thrown([&] { (void)channels.get_Name(count + 1); }), kErrUnknownChannelName);
  EXPECT_EQ(Thrown([&] { (void)channels.get_Item("CH9"); }), kErrUnknownName);
  EXPECT_EQ(Thrown([&] { (void)channels.get_Count(nullptr); }), kErrNullPointer);
}

// The items fetched at the start are read again after the reset, so a reset has to restore the
// flags without replacing the item objects.
TEST_F(ChannelsTest, SettersChangeTheGraphUntilAReset) {
  ImpSwitchChannel* w1 = Item("W1");
  ImpSwitchChannel* ch1 = Item("CH1");
  // W1 starts as a configuration channel only because of W1_L, so writing false has to reach that
  // wire for W1 itself to read false.
  ASSERT_EQ(w1->IsConfigurationChannel.Put(false), 0);
  EXPECT_FALSE(Flag(w1->IsConfigurationChannel));
  EXPECT_FALSE(Flag(Item("W1_L")->IsConfigurationChannel));  // applied to every wire
  ASSERT_EQ(ch1->IsConfigurationChannel.Put(true), 0);
  ASSERT_EQ(ch1->IsSourceChannel.Put(true), 0);
  EXPECT_TRUE(Flag(ch1->IsSourceChannel));
  // A configuration channel cannot end a route.
  EXPECT_NE(Thrown([&] { (void)rig.sw.Path->Connect("CH1", "CH2"); }), 0);

  ASSERT_EQ(rig.sw.Utility->Reset(), 0);
  EXPECT_TRUE(Flag(w1->IsConfigurationChannel));
  EXPECT_TRUE(Flag(Item("W1_L")->IsConfigurationChannel));
  EXPECT_FALSE(Flag(ch1->IsConfigurationChannel));
  EXPECT_FALSE(Flag(ch1->IsSourceChannel));
}

// The exception's first parameter names the class and method and its second the argument that was
// null; callers see these texts, so renaming either changes them.
TEST_F(ChannelsTest, ANullOutputIsReportedWithTheOperationsName) {
  ZELKException thrown;
  EXPECT_EQ(Thrown([&] { (void)Item("CH1")->get_ACVoltageMax(nullptr); }, &thrown),
            kErrNullPointer);
  EXPECT_EQ(thrown.GetParameters()[0], "ImpSwitchChannel::get_ACVoltageMax");
  EXPECT_EQ(thrown.GetParameters()[1], "value");
}

// The kept pointer is dereferenced after the close, so the item object has to outlive it and
// notice that its channel data is gone. W1 is used, so the check covers an item that stands for
// several wires.
TEST_F(ChannelsTest, AnItemKeptAcrossACloseFailsInsteadOfReadingFreedMemory) {
  ImpSwitchChannel* kept = Item("W1");
  ASSERT_EQ(rig.sw.Close(), 0);
  double value = 0;
  bool flag = false;
  EXPECT_EQ(Thrown([&] { (void)kept->get_DCVoltageMax(&value); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { (void)kept->get_IsSourceChannel(&flag); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { (void)kept->put_IsConfigurationChannel(true); }), kErrNotInitialized);
  // The collection itself refuses until the switch is initialised again.
  std::int32_t count = 0;
  EXPECT_EQ(Thrown([&] { (void)rig.sw.Channels->get_Count(&count); }), kErrNotInitialized);
  ASSERT_EQ(rig.Initialize(), 0);
  // The item is looked up afresh here; nothing is claimed about the pointer kept from before the
  // close.
  EXPECT_NE(Item("W1"), nullptr);
}

// No channels is a valid state: initialising succeeds and the count is 0, not an error. The count
// starts at -1 to prove it was written, and index 1, the lowest valid one elsewhere, is already
// out of range.
TEST(EmptyChannels, AModuleWithoutChannelsHasNone) {
  SwitchRig rig({MainframeWith(
      {{2, "kq-empty", "<wyqSwitch><system><model>E</model></system></wyqSwitch>"}})});
  ASSERT_EQ(rig.Initialize(), 0);
  std::int32_t count = -1;
  ASSERT_EQ(rig.sw.Channels->get_Count(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Thrown([&] { (void)rig.sw.Channels->get_Name(1); }), kErrUnknownChannelName);
}

}  // namespace
}  // namespace switch_test
