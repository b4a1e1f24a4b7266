/*
 * Turns module definitions, written inline or read from the simulated modules' files, into a
 * routing graph and drive images, and checks both. A text is parsed into a definition; a template
 * definition must first be expanded with its boards' keys, since its relays exist only after that.
 * Channels and relay connections are built next, then multiwire channels over them, then the
 * images from the definition alone. The containers grow from build to build, so modules of several
 * slots meet on shared channels. The last tests feed a route table and a module store the same way
 * and connect routes.
 */
#include "libzelk/switch/topology_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzelk/dcf/loader.h"
#include "libzelk/dcf/reader.h"
#include "libzelk/path/route_status.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/string_utils.h"
#include "tests/support/template_shapes.h"

namespace switching {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Both readers fill one definition from the same document, so an inline text can hold module parts
// next to relay, channel and attenuator definitions. The checks are EXPECT because an ASSERT
// returns without a value and does not compile here; a text that fails to parse is reported and
// the function goes on.
dcf::ModuleDefinition Parse(const std::string& text) {
  dcf::Document document;
  dcf::LoadStatus status = dcf::ParseDocument("module", text, document);
  EXPECT_TRUE(status.ok()) << status.detail;
  dcf::ModuleDefinition definition;
  EXPECT_TRUE(dcf::ReadModuleDefinition(document, definition));
  EXPECT_TRUE(dcf::ReadLibraryDefinition(document, definition));
  return definition;
}

// One session's routing graph and one slot's images, built the way the module loader builds.
struct Built {
  ChannelMap channels;
  ConnectionList connections;
  MultiwireChannelMap multiwireChannels;
  MultiwireConnectionList multiwireConnections;
  // The bit maps are keyed by relay name without the slot, unlike relayNames, whose entries carry
  // the prefix. Bits and masks belong to one slot, so the tests that build two modules into one
  // Built check the graph and leave these fields alone.
  BitMap driveBits;
  BitMap complementBits;
  BitMask reset;
  BitMask latchReset;
  BitMask polarity;
  BitMask readBackAvailable;
  BitMask readBackInverted;
  std::vector<std::string> relayNames;

  void Build(const dcf::ModuleDefinition& definition, std::int32_t slot,
             const CharacteristicsIndex& characteristics = {}) {
    // The relay step comes first because it creates the wire channels; the multiwire step looks
    // them up in channels and skips a multiwire channel whose wire is not there, as the MISSING
    // record below shows. The slot goes in twice, as the prefix of the names and as a number for
    // the connections and the images.
    const std::string prefix = utils::slotPrefix(slot);
    BuildRelayConnections(channels, connections, definition, characteristics, prefix, slot);
    BuildMultiwireChannels(channels, multiwireChannels, multiwireConnections, definition, prefix);
    BuildRelayImages({driveBits, complementBits, reset, latchReset, polarity, readBackAvailable,
                      readBackInverted},
                     definition, relayNames, slot);
  }

  // Looks up with find, not operator[], so asking for a channel that was not built gives nullptr
  // and creates nothing. The tests rely on that where they expect a channel to be absent.
  path::BaseChannel* Channel(const std::string& name) const {
    auto found = channels.find(name);
    return found != channels.end() ? found->second.get() : nullptr;
  }
  path::MetaChannel* Multiwire(const std::string& name) const {
    auto found = multiwireChannels.find(name);
    return found != multiwireChannels.end() ? found->second.get() : nullptr;
  }
  path::BaseConnection* Connection(const std::string& name) const {
    for (const auto& connection : connections) {
      if (connection->GetName() == name) return connection.get();
    }
    return nullptr;
  }
  std::vector<std::string> ConnectionNames() const {
    std::vector<std::string> names;
    for (const auto& connection : connections) names.push_back(connection->GetName());
    return names;
  }
  std::vector<std::string> MultiwireConnectionNames() const {
    std::vector<std::string> names;
    for (const auto& connection : multiwireConnections) names.push_back(connection->GetName());
    return names;
  }
};

// The set bits of a mask.
std::vector<std::int32_t> SetBits(const BitMask& mask) {
  std::vector<std::int32_t> bits;
  // Walks upward from bit 0, so the result is in rising order and can be compared with an ordered
  // list. BitCapacity is the end of the mask and may lie past its highest set bit.
  for (std::int32_t bit = 0; bit < mask.BitCapacity(); ++bit) {
    if (mask.TestBit(bit)) bits.push_back(bit);
  }
  return bits;
}

TEST(ChannelReferences, NamesResolveToTheirSlotTheNeighboursOrEveryModule) {
  struct {
    const char* prefix;
    const char* name;
    const char* resolved;
  } const cases[] = {
      {"3!", "CH1", "3!CH1"},
      {"3!", "_prev_ABUS", "2!ABUS"},
      {"3!", "_next_ABUS", "4!ABUS"},
      {"3!", "_com_ABUS", "ABUS"},
      {"103!", "_prev_ABUS", "102!ABUS"},
      {"103!", "_next_ABUS", "104!ABUS"},
      {"10!", "_prev_X", "9!X"},
      {"0!", "_prev_X", "-1!X"},
      {"", "_prev_X", "_prev_X"},
      {"", "CH1", "CH1"},
      {"", "_com_X", "X"},
      {"slot!", "_next_X", "slot!_next_X"},
      {"3!", "_other", "3!_other"},
      {"3!", "", "3!"},
  };
  // The slot number in the prefix is taken as a whole and counted up or down by one: 103! gives
  // 102! and 104!, and 10! gives 9! without a leading zero. Nothing stops at 0, so 0! gives -1!. A
  // prefix without a number leaves a _prev_ or _next_ name as it stands behind the prefix, while
  // _com_ drops the prefix altogether.
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveChannelReference(c.prefix, c.name), c.resolved) << c.prefix << c.name;
  }
  EXPECT_EQ(ClassifyChannelReference("_com_X"), kCommonToAll);
  EXPECT_EQ(ClassifyChannelReference("_prev_X"), kPreviousSlot);
  EXPECT_EQ(ClassifyChannelReference("_next_X"), kNextSlot);
  EXPECT_EQ(ClassifyChannelReference("x_com_X"), kLocalReference);
  EXPECT_EQ(StripReferencePrefix("_next_ABUS", kNextSlot), "ABUS");
  EXPECT_EQ(StripReferencePrefix("ABUS", kNextSlot), "ABUS");
  EXPECT_EQ(OffsetFirstNumber("no digits", 1), "");
  // OC in capitals and the empty name stand for a contact with no wire. The match is by case, so a
  // channel named oc is a real one.
  EXPECT_FALSE(IsConnectedName("OC"));
  EXPECT_FALSE(IsConnectedName(""));
  EXPECT_TRUE(IsConnectedName("oc"));
}

// Relay definitions for the template tests: two single-relay ones, one with two relays.
constexpr char kTemplateModule[] = R"(
<wyqSwitch type="template">
  <relayDefinitionRemaps>
    <relayDefinitionRemap key="1" relayDefinitionID="single"/>
    <relayDefinitionRemap key="2" relayDefinitionID="pair"/>
    <relayDefinitionRemap key="3" relayDefinitionID="other"/>
    <relayDefinitionRemap key="4" relayDefinitionID="neverRead"/>
  </relayDefinitionRemaps>
  <relayDefinitions>
    <relayDefinition id="single">
      <channel isConfiguration="false" channelDefinitionID="sig">COM</channel>
      <channel isSource="true">COM</channel>
      <relay name="ignored">
        <latchingReset bitOffset="2"/>
        <connection><common>COM</common>
          <throw bitOffset="0" complementOffset="1">NO</throw>
          <throw bitOffset="0" type="NC" activeHigh="false">OC</throw>
        </connection>
      </relay>
    </relayDefinition>
    <relayDefinition id="pair">
      <relay><connection><common>COM</common><throw bitOffset="0">NO</throw></connection></relay>
      <relay><connection><common>COM</common><throw bitOffset="1">NO</throw></connection></relay>
    </relayDefinition>
    <relayDefinition id="other">
      <relay><connection><common>A</common><throw bitOffset="3">B</throw></connection></relay>
    </relayDefinition>
  </relayDefinitions>
</wyqSwitch>)";

struct ExpandedRelay {
  std::string name;
  std::int32_t firstBit;
};

std::vector<std::string> Names(const std::vector<dcf::Relay>& relays) {
  std::vector<std::string> names;
  for (const dcf::Relay& relay : relays) names.push_back(relay.name);
  return names;
}

std::vector<std::int32_t> FirstBits(const std::vector<dcf::Relay>& relays) {
  std::vector<std::int32_t> bits;
  for (const dcf::Relay& relay : relays) {
    bits.push_back(relay.connections.at(0).throws.at(0).bitOffset);
  }
  return bits;
}

TEST(TemplateExpansion, RelayNamesFollowBoardAndRemappedPositionBitsThePhysicalPosition) {
  // The first bit is (board * 16 + position) * 8 plus the definition's own offset, with board and
  // position counted from 0. The second board's first position starts at 16 * 8 = 128, and the
  // pair at index 3 gets 24 and 25. Key 3 at index 1, whose definition has offset 3, gets 8 + 3 =
  // 11.
  struct {
    const char* name;
    // One inner list for each board, one key for each position; key 0 is an empty position.
    std::vector<std::vector<std::int32_t>> boards;
    // From physical position to the position used in the name, both from 0: {0, 5} renames SW1 to
    // SW6 while the bit stays 0. When two positions end up with one name, their relays are
    // numbered through: SW1_1, SW1_2.
    std::map<std::int32_t, std::int32_t> portRemaps;
    // With more than one board the name starts with the board, so SW2_1 is board 2, position 1.
    // With one board the position comes first, so SW4_2 is the second relay on position 4, counted
    // from 1.
    std::vector<std::string> relays;
    std::vector<std::int32_t> firstBits;
  } const cases[] = {
      {"one board", {{1, 1}}, {}, {"SW1", "SW2"}, {0, 8}},
      {"two boards", {{1}, {1}}, {}, {"SW1_1", "SW2_1"}, {0, 128}},
      {"two relays on position 3", {{0, 0, 0, 2}}, {}, {"SW4_1", "SW4_2"}, {24, 25}},
      {"two single relays remapped onto one position",
       {{1, 3, 0}},
       {{1, 0}},
       {"SW1_1", "SW1_2"},
       {0, 11}},
      {"a pair then a single on one position",
       {{2, 1}},
       {{1, 0}},
       {"SW1_1", "SW1_2", "SW1_3"},
       {0, 1, 8}},
      {"port remap renames but keeps the bits", {{1}}, {{0, 5}}, {"SW6"}, {0}},
      {"remap beyond the board's positions", {{1, 1}}, {{0, 40}}, {"SW41", "SW2"}, {0, 8}},
      {"unknown key, unread definition, position 12",
       {{9, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
       {},
       {"SW3", "SW4", "SW5", "SW6", "SW7", "SW8", "SW9", "SW10", "SW11", "SW12"},
       {16, 24, 32, 40, 48, 56, 64, 72, 80, 88}},
      {"no boards", {}, {}, {}, {}},
  };
  // The long case has 13 keys. Key 9 has no remap and key 4 names a definition that is not there;
  // both positions are passed over without an error but still count, so the first relay is SW3 at
  // bit 2 * 8 = 16. The key at index 12 adds nothing, as a board has twelve positions and SW12 at
  // bit 88 is the last.
  for (const auto& c : cases) {
    dcf::ModuleDefinition d = Parse(kTemplateModule);
    d.portRemaps = c.portRemaps;
    ASSERT_TRUE(ExpandRelayDefinitions(d, c.boards).ok()) << c.name;
    EXPECT_EQ(Names(d.relays), c.relays) << c.name;
    EXPECT_EQ(FirstBits(d.relays), c.firstBits) << c.name;
  }
}

TEST(TemplateExpansion, ConnectionEndsAndTheirChannelRecordsTakeTheRelayName) {
  dcf::ModuleDefinition d = Parse(kTemplateModule);
  // The relay sits at index 1, which adds 8 to each bit given: 0, 1 and 2 become 8, 9 and 10. The
  // absent complement keeps its -1 instead of becoming 7, which would be a bit of the position
  // before.
  ASSERT_TRUE(ExpandRelayDefinitions(d, {{0, 1}}).ok());
  ASSERT_EQ(d.relays.size(), 1u);
  const dcf::Relay& sw2 = d.relays[0];
  EXPECT_EQ(sw2.name, "SW2");
  const dcf::Connection& pole = sw2.connections.at(0);
  EXPECT_EQ(pole.common, "SW2_COM");
  EXPECT_EQ(pole.throws.at(0).channel, "SW2_NO");
  EXPECT_EQ(pole.throws.at(1).channel, "OC") << "an open contact stays open";
  EXPECT_EQ(pole.throws.at(0).bitOffset, 8);
  EXPECT_EQ(pole.throws.at(0).complementOffset, 9);
  EXPECT_EQ(pole.throws.at(1).complementOffset, -1) << "no bit stays no bit";
  EXPECT_EQ(sw2.resetIndex, 10);

  // Both channel records named COM are copied, in order; NO has no record to copy.
  ASSERT_EQ(d.channels.size(), 2u);
  EXPECT_EQ(d.channels[0].name, "SW2_COM");
  EXPECT_FALSE(d.channels[0].isConfiguration);
  EXPECT_EQ(d.channels[0].channelDefinitionID, "sig");
  EXPECT_EQ(d.channels[1].name, "SW2_COM");
  EXPECT_TRUE(d.channels[1].isSource);

  // In the graph of slot 3.
  Built built;
  built.Build(d, 3, {{"sig", 4}});
  EXPECT_THAT(built.ConnectionNames(), ElementsAre("3!SW2"));
  ASSERT_NE(built.Channel("3!SW2_COM"), nullptr);
  ASSERT_NE(built.Channel("3!SW2_NO"), nullptr);
  EXPECT_EQ(built.Channel("3!SW2_OC"), nullptr);
  // The index comes from the first COM record, since the second names no channel definition, and
  // the source flag comes from the second. A later record therefore does not wipe an index it has
  // no id for.
  EXPECT_EQ(built.Channel("3!SW2_COM")->GetCharacteristicsIndex(), 4);
  EXPECT_TRUE(built.Channel("3!SW2_COM")->IsSource()) << "the later record of a channel wins";
}

// A relay copy takes each record its ends name once, however many of its ends name it: in the
// order of the first end that names it, the records of one name in the definition's order.
TEST(TemplateExpansion, EachRelayCopyTakesTheRecordsItsEndsNameOnce) {
  dcf::ModuleDefinition d = Parse(R"(
    <wyqSwitch type="template">
      <relayDefinitionRemaps><relayDefinitionRemap key="1" relayDefinitionID="d"/></relayDefinitionRemaps>
      <relayDefinitions><relayDefinition id="d">
        <channel channelDefinitionID="b1">B</channel>
        <channel channelDefinitionID="a">A</channel>
        <channel channelDefinitionID="unnamed">C</channel>
        <channel channelDefinitionID="b2">B</channel>
        <relay>
          <connection><common>A</common><throw>B</throw><throw>B</throw></connection>
          <connection><common>B</common><throw>A</throw><throw>OC</throw></connection>
        </relay>
        <relay><connection><common>B</common><throw>D</throw></connection></relay>
      </relayDefinition></relayDefinitions>
    </wyqSwitch>)");
  // The first relay names A, then B, so its copies are a, b1, b2 although b1 stands first in the
  // definition. The repeated ends add nothing, and the second relay takes b1 and b2 for B and
  // nothing for D, which has no record. That makes five copies for each of the two positions; C is
  // named by no end and is not copied.
  ASSERT_TRUE(ExpandRelayDefinitions(d, {{1, 1}}).ok());
  std::vector<std::string> copies;
  for (const dcf::Channel& record : d.channels) {
    copies.push_back(record.name + " " + record.channelDefinitionID);
  }
  EXPECT_THAT(copies,
              ElementsAre("SW1_1_A a", "SW1_1_B b1", "SW1_1_B b2", "SW1_2_B b1", "SW1_2_B b2",
                          "SW2_1_A a", "SW2_1_B b1", "SW2_1_B b2", "SW2_2_B b1", "SW2_2_B b2"));
}

// What a full carrier may expand into, limit by limit, and the shapes that cost most for their
// documents' size: within the bound the module is expanded and built; beyond it the expansion is
// refused with a detail that names the limit, before anything is copied.
TEST(TemplateExpansion, WhatTheBoardsExpandIntoIsBounded) {
  using testing_support::RelayDefinitionShape;
  const std::string beyond = "the relay definitions of the boards expand into more than ";
  struct Case {
    RelayDefinitionShape shape;
    std::string refusal;  // empty: expanded
  };
  // One relay of one pole X-X with one record X whose channel definition id has n bytes: the
  // copies on a full carrier take 192 * (3 + n) bytes of text.
  auto longId = [](std::size_t n) { return RelayDefinitionShape{"long id", 1, 1, 1, 1, false, n}; };
  // A full carrier has 16 boards of 12 positions, so each amount in a definition counts 192 times:
  // 32 relays or poles give 6144, 64 throws 12288 and 96 records 18432. For the text, 192 * (3 +
  // 5458) = 1048512 still fits in 1048576, and one byte more in the id gives 1048704. The shape
  // with 33 relays has no poles, so the pole limit can't be the one that is named.
  const Case cases[] = {
      {testing_support::MostPolesShape(), beyond + "6144 relay poles"},
      {testing_support::SameNameShape(100), beyond + "6144 relays"},
      {testing_support::LongTextShape(), beyond + "1048576 bytes of names and texts"},
      {{"relays at the limit", 0, 32, 1, 1}, ""},
      {{"relays past the limit", 0, 33, 0, 0}, beyond + "6144 relays"},
      {{"poles at the limit", 0, 1, 32, 1}, ""},
      {{"poles past the limit", 0, 1, 33, 1}, beyond + "6144 relay poles"},
      {{"throws at the limit", 0, 1, 1, 64}, ""},
      {{"throws past the limit", 0, 1, 1, 65}, beyond + "12288 throws"},
      {{"records at the limit", 96, 1, 1, 1}, ""},
      {{"records past the limit", 97, 1, 1, 1}, beyond + "18432 channel records"},
      {{"distinct ends at every limit", 96, 32, 1, 2, true}, ""},
      {longId(5458), ""},
      {longId(5459), beyond + "1048576 bytes of names and texts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shape.name) + " " + std::to_string(c.shape.idBytes));
    dcf::TextSource source;
    source.Add(dcf::kModuleDocumentName, testing_support::TemplateModuleDocument());
    source.Add(testing_support::kTemplateLibrary, testing_support::RelayDefinitionLibrary(c.shape));
    dcf::ModuleDefinition d;
    const dcf::LoadStatus loaded = dcf::LoadModuleDefinition(source, d);
    ASSERT_TRUE(loaded.ok()) << loaded.detail;
    const ExpansionSize size = MeasureRelayExpansion(d, testing_support::FullCarrier());
    const dcf::LoadStatus expanded = ExpandRelayDefinitions(d, testing_support::FullCarrier());
    EXPECT_EQ(expanded.detail, c.refusal);
    if (!c.refusal.empty()) {
      EXPECT_EQ(expanded.code, kErrConfigFileMalformed);
      EXPECT_THAT(d.relays, IsEmpty());
      EXPECT_THAT(d.channels, IsEmpty());
      continue;
    }
    EXPECT_EQ(expanded.code, 0);
    EXPECT_EQ(d.relays.size(), size.relays);
    EXPECT_EQ(d.channels.size(), size.records);
    Built built;
    built.Build(d, 3);
    EXPECT_EQ(built.connections.size(), size.poles);
  }
}

TEST(RelayConnections, PolesAreNamedAndJoinedAsSiblings) {
  Built built;
  // The suffix #n depends on the poles that get built, not on those written down: ONEPOLE lists
  // three, but the first has an open common and the second has no wired throw, so the third is
  // alone and has no suffix. A relay without a name is shown as "?".
  built.Build(Parse(R"(
    <wyqSwitch><relays>
      <relay name="K1">
        <connection><common>A0</common><throw>B0</throw></connection>
        <connection><common>A1</common><throw>B1</throw></connection>
        <connection><common>A2</common><throw>B2</throw></connection>
      </relay>
      <relay><connection><common>X</common><throw>Y</throw></connection></relay>
      <relay name="ONEPOLE">
        <connection><common>OC</common><throw>Z</throw></connection>
        <connection><common>P</common><throw>OC</throw><throw/></connection>
        <connection><common>Q</common><throw>OC</throw><throw>R</throw></connection>
      </relay>
      <relay name="BUS">
        <throwsAreMutuallyExclusive>false</throwsAreMutuallyExclusive>
        <connection><throw>L1</throw><throw>L2</throw></connection>
      </relay>
    </relays></wyqSwitch>)"),
              3);

  EXPECT_THAT(built.ConnectionNames(),
              ElementsAre("3!K1#0", "3!K1#1", "3!K1#2", "3!?", "3!ONEPOLE", "3!BUS"));
  path::BaseConnection* k1 = built.Connection("3!K1#1");
  ASSERT_EQ(k1->GetSiblingCount(), 3);
  EXPECT_EQ(k1->GetSiblings()[0]->GetName(), "3!K1#0");
  EXPECT_EQ(k1->GetSiblings()[2]->GetName(), "3!K1#2");
  EXPECT_EQ(built.Connection("3!K1#2")->GetSiblings().data(), k1->GetSiblings().data())
      << "the poles of a relay hold one list";
  EXPECT_EQ(built.Connection("3!?")->GetSiblingCount(), 1);
  EXPECT_EQ(k1->GetModuleIndex(), 3);

  // Only the pole with a common and a wired throw was built, with just that throw.
  path::BaseConnection* onePole = built.Connection("3!ONEPOLE");
  EXPECT_EQ(onePole->GetCommon(), built.Channel("3!Q"));
  ASSERT_EQ(onePole->GetThrowCount(), 1);
  EXPECT_EQ(onePole->GetThrow(0), built.Channel("3!R"));
  // Z and P are named just by poles that were left out. Such a pole creates no channels, so no
  // loose node stays in the graph.
  EXPECT_EQ(built.Channel("3!Z"), nullptr);
  EXPECT_EQ(built.Channel("3!P"), nullptr);
  EXPECT_EQ(built.Channel("3!OC"), nullptr);

  // Combinable throws need no common.
  path::BaseConnection* bus = built.Connection("3!BUS");
  // With throwsAreMutuallyExclusive set to false, L1 and L2 can be joined to each other through
  // the relay, so the missing common does not drop the pole. Without that element a relay's throws
  // exclude each other, as K1 shows.
  EXPECT_EQ(bus->GetCommon(), nullptr);
  EXPECT_TRUE(bus->AreThrowsCombinable());
  EXPECT_FALSE(k1->AreThrowsCombinable());
  ASSERT_EQ(built.Channel("3!L1")->GetConnectionCount(), 1);
  EXPECT_EQ(built.Channel("3!L1")->GetConnections()[0], bus);
}

TEST(RelayConnections, ThrowBitsAndChannelRecordsReachTheGraph) {
  Built built;
  built.Build(Parse(R"(
    <wyqSwitch>
      <relays>
        <relay name="K1">
          <latchingReset bitOffset="9" automaticReset="true"/>
          <connection><common>COM</common>
            <throw bitOffset="4" complementOffset="5">NO</throw>
            <throw bitOffset="4" type="NC" activeHigh="false">NC</throw>
          </connection>
        </relay>
      </relays>
      <channels>
        <channel isConfiguration="false" channelDefinitionID="sig" isSource="true" neverIsInUse="true">NO</channel>
        <channel isScanConfiguration="true" channelDefinitionID="unknown">NC</channel>
        <channel isConfiguration="false">NOWHERE</channel>
      </channels>
    </wyqSwitch>)"),
              2, {{"sig", 7}});
  path::BaseConnection* k1 = built.Connection("2!K1");
  ASSERT_NE(k1, nullptr);
  EXPECT_EQ(k1->GetThrowBit(0), 4);
  // Neither activeHigh nor type is given for this throw: the defaults are active high and normally
  // open. The second throw sets both the other way on the same bit 4, as a changeover contact has
  // one coil.
  EXPECT_TRUE(k1->IsActiveHigh(0));
  EXPECT_FALSE(k1->IsNormallyClosed(0));
  EXPECT_EQ(k1->GetComplementBit(0), 5);
  EXPECT_EQ(k1->GetThrowBit(1), 4);
  EXPECT_FALSE(k1->IsActiveHigh(1));
  EXPECT_TRUE(k1->IsNormallyClosed(1));
  EXPECT_EQ(k1->GetComplementBit(1), -1);
  EXPECT_EQ(k1->GetResetBit(), 9);

  path::BaseChannel* no = built.Channel("2!NO");
  EXPECT_TRUE(no->IsEndpointAllowed());
  EXPECT_TRUE(no->IsScanEndpointAllowed());
  EXPECT_TRUE(no->IsSource());
  EXPECT_EQ(no->GetCharacteristicsIndex(), 7);
  no->SetOwner(1, true);
  EXPECT_FALSE(no->IsOwned()) << "never in use";

  path::BaseChannel* nc = built.Channel("2!NC");
  // NC's record leaves out isConfiguration, and the default makes it a configuration channel: it
  // may carry a route but not end one.
  EXPECT_FALSE(nc->IsEndpointAllowed()) << "a configuration channel";
  EXPECT_FALSE(nc->IsScanEndpointAllowed());
  // An id that the characteristics index lacks gives -1, not an error, so a module with such a
  // record still builds.
  EXPECT_EQ(nc->GetCharacteristicsIndex(), -1);

  // A channel no record describes is an internal node.
  path::BaseChannel* com = built.Channel("2!COM");
  EXPECT_FALSE(com->IsEndpointAllowed());
  EXPECT_FALSE(com->IsScanEndpointAllowed());
  EXPECT_EQ(built.Channel("2!NOWHERE"), nullptr);

  // Reset returns to the built flags and lists.
  no->SetEndpointAllowed(false);
  no->Reset();
  EXPECT_TRUE(no->IsEndpointAllowed());
  EXPECT_EQ(no->GetConnectionCount(), 1);
}

TEST(RelayConnections, ModulesMeetOnSharedAndNeighbourChannels) {
  const dcf::ModuleDefinition module = Parse(R"(
    <wyqSwitch><relays>
      <relay name="KBUS"><connection><common>COM</common><throw>_com_ABUS</throw></connection></relay>
      <relay name="KNEXT"><connection><common>COM</common><throw>_next_LINK</throw></connection></relay>
      <relay name="KPREV"><connection><common>LINK</common><throw>_prev_LINK</throw></connection></relay>
    </relays></wyqSwitch>)");
  Built built;
  // Slot 4 is built before slot 3, so its _prev_LINK has to create 3!LINK ahead of that module,
  // and slot 3 must then find it instead of making a second one. In turn slot 3's _next_LINK joins
  // the 4!LINK that is already there. The order of the calls also sets the order in the bus's
  // list: 4!KBUS, then 3!KBUS.
  built.Build(module, 4);
  built.Build(module, 3);
  path::BaseChannel* bus = built.Channel("ABUS");
  ASSERT_NE(bus, nullptr);
  ASSERT_EQ(bus->GetConnectionCount(), 2);
  EXPECT_EQ(bus->GetConnections()[0]->GetName(), "4!KBUS");
  EXPECT_EQ(bus->GetConnections()[1]->GetName(), "3!KBUS");
  // Slot 3's KNEXT and slot 4's own KPREV... and slot 4's KPREV reaching slot 3's LINK.
  path::BaseChannel* link4 = built.Channel("4!LINK");
  ASSERT_NE(link4, nullptr);
  std::vector<std::string> names;
  for (path::Connection* c : link4->GetConnections()) names.push_back(c->GetName());
  EXPECT_THAT(names, UnorderedElementsAre("4!KPREV", "3!KNEXT"));
  // The built list includes the later module's connection, so Reset keeps it.
  link4->Reset();
  EXPECT_EQ(link4->GetConnectionCount(), 2);
}

constexpr char kTwoWire[] = R"(
<wyqSwitch>
  <relays>
    <relay name="K1">
      <connection><common>COM_H</common><throw>CH1_H</throw></connection>
      <connection><common>COM_L</common><throw>CH1_L</throw></connection>
    </relay>
    <relay name="K2">
      <connection><common>COM_H</common><throw>CH2_H</throw></connection>
      <connection><common>COM_L</common><throw>CH2_L</throw></connection>
    </relay>
    <relay name="KG"><connection><common>G</common><throw>S</throw></connection></relay>
  </relays>
  <multiWireChannels>
    <multiWireChannel name="COM"><subname type="H1">COM_H</subname><subname type="L1">COM_L</subname></multiWireChannel>
    <multiWireChannel name="CH1" isCurrentChannel="true"><subname type="L1">CH1_L</subname><subname type="H1">CH1_H</subname></multiWireChannel>
    <multiWireChannel name="CH2"><subname type="H1">CH2_H</subname><subname type="L1">CH2_L</subname></multiWireChannel>
    <multiWireChannel name="CH1"><subname type="H1">CH2_H</subname></multiWireChannel>
    <multiWireChannel name="MISSING"><subname type="H1">CH1_H</subname><subname type="L1">NOPE</subname></multiWireChannel>
    <multiWireChannel name="GA"><subname type="H1">G</subname><subname type="L1">CH1_L</subname></multiWireChannel>
    <multiWireChannel name="GB"><subname type="H1">S</subname><subname type="L1">CH1_L</subname></multiWireChannel>
    <multiWireChannel name="GC"><subname type="H1">CH1_H</subname><subname type="L2">S</subname></multiWireChannel>
  </multiWireChannels>
</wyqSwitch>)";

TEST(MultiwireChannels, PairsJoinedPoleByPoleGetOneMultiwireConnection) {
  Built built;
  // GC gets no multiwire connection, although K1#0 joins its first wire to COM's: its other wire
  // is an L2, which COM lacks, while COM's L1 has no partner. For two channels to connect, each
  // wire slot must be equal or joined by a pole.
  built.Build(Parse(kTwoWire), 5);
  EXPECT_THAT(
      built.multiwireChannels,
      ::testing::SizeIs(6));  // COM CH1 CH2 GA GB GC; the second CH1 and MISSING are skipped
  EXPECT_EQ(built.Multiwire("5!MISSING"), nullptr);
  path::MetaChannel* ch1 = built.Multiwire("5!CH1");
  ASSERT_NE(ch1, nullptr);
  EXPECT_TRUE(ch1->IsCurrentOnly());
  // The document names the L1 wire first; the wires are stored by type, with H1 at 0 and L1 at 1,
  // so that two channels can be compared slot by slot.
  EXPECT_EQ(ch1->GetWires()[0], built.Channel("5!CH1_H")) << "slots follow the wire type";
  EXPECT_EQ(ch1->GetWires()[1], built.Channel("5!CH1_L"));
  EXPECT_EQ(ch1->GetWireCount(), 2);

  // CH1 and CH2 each join COM; GB joins GA on its first wire only, the second being shared.
  EXPECT_THAT(built.MultiwireConnectionNames(),
              ElementsAre("5!K1#0/5!K1#1", "5!K2#0/5!K2#1", "5!KG"));
  path::MetaConnection* ch1com = built.multiwireConnections[0].get();
  EXPECT_EQ(ch1com->GetCommon(), ch1);
  EXPECT_EQ(ch1com->GetThrow(0), built.Multiwire("5!COM"));
  EXPECT_EQ(ch1com->GetModuleIndex(), 5);
  ASSERT_EQ(ch1->GetConnectionCount(), 1);
  EXPECT_EQ(built.Multiwire("5!COM")->GetConnectionCount(), 2);

  // Closing the multiwire connection writes both poles.
  BitMask image;
  // The document gives these throws no bit, so each pole is set to bit 3 by hand; two poles of one
  // relay share a coil and so a bit. The write goes through the multiwire connection and reaches
  // the image by way of its wire connections.
  built.Connection("5!K1#0")->SetThrowBits(0, 3, true, false);
  built.Connection("5!K1#1")->SetThrowBits(0, 3, true, false);
  ch1com->ApplyThrowToImage(&image, 0, true);
  EXPECT_TRUE(image.TestBit(3));
}

// A relay of four poles, whose poles hold one list of siblings, joins two four-wire channels.
TEST(MultiwireChannels, AFourPoleRelayJoinsFourWireChannels) {
  std::string relay = "<relay name=\"K\">";
  std::string a = "<multiWireChannel name=\"A\">";
  std::string b = "<multiWireChannel name=\"B\">";
  // One pass adds a pole to the relay and a wire to each channel, so a pole joins wires of the
  // same type, and #0 to #3 follow H1, L1, H2, L2. The multiwire name lists the poles in that
  // order.
  for (const char* wire : {"H1", "L1", "H2", "L2"}) {
    const std::string w = wire;
    relay += "<connection><common>A" + w + "</common><throw>B" + w + "</throw></connection>";
    a += "<subname type=\"" + w + "\">A" + w + "</subname>";
    b += "<subname type=\"" + w + "\">B" + w + "</subname>";
  }
  Built built;
  built.Build(
      Parse("<wyqSwitch><relays>" + relay + "</relay></relays><multiWireChannels>" + a +
            "</multiWireChannel>" + b + "</multiWireChannel></multiWireChannels></wyqSwitch>"),
      1);
  EXPECT_THAT(built.MultiwireConnectionNames(), ElementsAre("1!K#0/1!K#1/1!K#2/1!K#3"));
}

TEST(MultiwireChannels, EqualWiresBeforeADifferingOneAreMarkedWithADash) {
  Built built;
  built.Build(Parse(R"(
    <wyqSwitch>
      <relays><relay name="K"><connection><common>X</common><throw>Y</throw></connection></relay></relays>
      <multiWireChannels>
        <multiWireChannel name="A"><subname type="H1">G</subname><subname type="L1">X</subname></multiWireChannel>
        <multiWireChannel name="B"><subname type="H1">G</subname><subname type="L1">Y</subname></multiWireChannel>
      </multiWireChannels>
      <relays><relay name="KG"><connection><common>G</common><throw>G2</throw></connection></relay></relays>
    </wyqSwitch>)"),
              1);
  EXPECT_THAT(built.MultiwireConnectionNames(), ElementsAre("-/1!K"));
  path::MetaConnection* joined = built.multiwireConnections[0].get();
  // Wire connections stay lined up with the wire slots. G is the first wire of both channels and
  // needs no relay, so slot 0 holds a null, and code that walks the list must allow for it. The
  // name marks that slot with a dash; a shared wire after the last differing one, as in 5!KG
  // above, leaves no mark.
  EXPECT_EQ(joined->GetWireConnections()[0], nullptr);
  EXPECT_EQ(joined->GetCommon(), built.Multiwire("1!B"));
  EXPECT_EQ(joined->GetThrow(0), built.Multiwire("1!A"));
}

// A relay whose two poles join the high and the low wires of two-wire channels.
std::string TwoPoleRelay(const std::string& name, const std::string& from, const std::string& to) {
  return "<relay name=\"" + name + "\"><connection><common>" + from + "_H</common><throw>" + to +
         "_H</throw></connection><connection><common>" + from + "_L</common><throw>" + to +
         "_L</throw></connection></relay>";
}

std::string TwoWireChannel(const std::string& name, const std::string& high,
                           const std::string& low) {
  return "<multiWireChannel name=\"" + name + "\"><subname type=\"H1\">" + high +
         "</subname><subname type=\"L1\">" + low + "</subname></multiWireChannel>";
}

// The names of a channel's multiwire connections, in list order.
std::vector<std::string> ConnectionNamesOf(const path::MetaChannel* channel) {
  std::vector<std::string> names;
  for (const path::Connection* connection : channel->GetConnections()) {
    names.push_back(connection->GetName());
  }
  return names;
}

// Each new multiwire channel takes its partners in name order and each partner appends it, over
// two modules. The records stand in another order than their names; M joins BUS through two
// relays, of which the first in M's list serves; S shares A's low wire and joins it on the high
// wire only; W of the next slot joins A and Z of the first.
TEST(MultiwireChannels, ConnectionListsFollowBuildOrderAndPartnerNames) {
  Built built;
  // The multiwire channels are built in document order, Z, BUS, M, A, S, and each new one looks
  // for partners among those before it. When M comes, BUS exists but A does not, so the connection
  // between M and A appears when A is built. A then takes BUS before M by name.
  built.Build(Parse("<wyqSwitch><relays>" + TwoPoleRelay("KZ", "BUS", "Z") +
                    TwoPoleRelay("KM2", "M", "BUS") + TwoPoleRelay("KM", "M", "BUS") +
                    TwoPoleRelay("KA", "A", "BUS") + TwoPoleRelay("KAM", "M", "A") +
                    "<relay name=\"KS\"><connection><common>A_H</common><throw>S_H</throw>"
                    "</connection></relay></relays><multiWireChannels>" +
                    TwoWireChannel("Z", "Z_H", "Z_L") + TwoWireChannel("BUS", "BUS_H", "BUS_L") +
                    TwoWireChannel("M", "M_H", "M_L") + TwoWireChannel("A", "A_H", "A_L") +
                    TwoWireChannel("S", "S_H", "A_L") + "</multiWireChannels></wyqSwitch>"),
              1);
  // The document lists KWZ before KWA, but W meets A first because partners go by name. The _prev_
  // names make the second module's relays end on wires of slot 1, and both new connections still
  // carry slot 2's relay names.
  built.Build(Parse("<wyqSwitch><relays>" + TwoPoleRelay("KWZ", "W", "_prev_Z") +
                    TwoPoleRelay("KWA", "W", "_prev_A") + "</relays><multiWireChannels>" +
                    TwoWireChannel("W", "W_H", "W_L") + "</multiWireChannels></wyqSwitch>"),
              2);

  EXPECT_THAT(built.MultiwireConnectionNames(),
              ElementsAre("1!KZ#0/1!KZ#1", "1!KM2#0/1!KM2#1", "1!KA#0/1!KA#1", "1!KAM#0/1!KAM#1",
                          "1!KS", "2!KWA#0/2!KWA#1", "2!KWZ#0/2!KWZ#1"));
  EXPECT_THAT(ConnectionNamesOf(built.Multiwire("1!Z")),
              ElementsAre("1!KZ#0/1!KZ#1", "2!KWZ#0/2!KWZ#1"));
  EXPECT_THAT(ConnectionNamesOf(built.Multiwire("1!BUS")),
              ElementsAre("1!KZ#0/1!KZ#1", "1!KM2#0/1!KM2#1", "1!KA#0/1!KA#1"));
  // KM also joins M to BUS but appears nowhere: a pair of channels gets one multiwire connection,
  // and KM2 was built before KM.
  EXPECT_THAT(ConnectionNamesOf(built.Multiwire("1!M")),
              ElementsAre("1!KM2#0/1!KM2#1", "1!KAM#0/1!KAM#1"));
  EXPECT_THAT(ConnectionNamesOf(built.Multiwire("1!A")),
              ElementsAre("1!KA#0/1!KA#1", "1!KAM#0/1!KAM#1", "1!KS", "2!KWA#0/2!KWA#1"));
  EXPECT_THAT(ConnectionNamesOf(built.Multiwire("1!S")), ElementsAre("1!KS"));
  EXPECT_THAT(ConnectionNamesOf(built.Multiwire("2!W")),
              ElementsAre("2!KWA#0/2!KWA#1", "2!KWZ#0/2!KWZ#1"));
  // The new channel is the common, the channel built before it the throw.
  EXPECT_EQ(built.multiwireConnections[3]->GetCommon(), built.Multiwire("1!A"));
  EXPECT_EQ(built.multiwireConnections[3]->GetThrow(0), built.Multiwire("1!M"));
}

TEST(RelayImages, RestLevelsPolarityAndReadBack) {
  Built built;
  // INV is active low, so its open state is a 1 on bit 2. LATCH rests with its reset bit 12 set
  // and its drive bit 11 clear. SILENT is of class internal, and neither its bits 13 and 14 nor
  // its read-back reaches a mask. The bit offset -1 in the second parallelio is no bit and is
  // passed over.
  built.Build(Parse(R"(
    <wyqSwitch>
      <relays>
        <relay name="NC5">
          <connection><common>C</common><throw bitOffset="5" complementOffset="6" type="NC">T</throw></connection>
        </relay>
        <relay name="FORMC">
          <connection><common>C2</common>
            <throw bitOffset="1" readBackAvailable="true" readBackInverted="true">NO</throw>
            <throw bitOffset="1" type="NC" activeHigh="false">OC</throw>
          </connection>
        </relay>
        <relay name="INV"><connection><common>C3</common><throw bitOffset="2" activeHigh="false">T3</throw></connection></relay>
        <relay name="LATCH">
          <latchingReset bitOffset="12"/>
          <connection><common>C4</common><throw bitOffset="11">T4</throw></connection>
        </relay>
        <relay name="SILENT" class="internal">
          <latchingReset bitOffset="14"/>
          <connection><common>C5</common><throw bitOffset="13" activeHigh="false" readBackAvailable="true">T5</throw></connection>
        </relay>
        <relay name="HIGH"><connection><common>C6</common><throw bitOffset="40">T6</throw></connection></relay>
      </relays>
      <parallelios>
        <parallelio invertOutput="true" readBackAvailable="true"><bitOffset>20</bitOffset><bitOffset>21</bitOffset></parallelio>
        <parallelio readBackAvailable="true" readBackInverted="true"><bitOffset>22</bitOffset><bitOffset>-1</bitOffset></parallelio>
      </parallelios>
    </wyqSwitch>)"),
              3);
  // NC throw driven high: opening it drives 1, so bit 5 rests at 1 and is inverted; its
  // complement rests at 0. The unwired NC contact of FORMC rests with its relay.
  EXPECT_THAT(SetBits(built.reset), ElementsAre(2, 5, 12, 20, 21));
  // Bit 12 rests at 1 because it is a reset coil that is driven, not an inverted output, so it is
  // in the reset mask and not here. Neither mask can be worked out from the other.
  EXPECT_THAT(SetBits(built.polarity), ElementsAre(2, 5, 20, 21));
  EXPECT_THAT(SetBits(built.latchReset), ElementsAre(12));
  EXPECT_THAT(SetBits(built.readBackAvailable), ElementsAre(1, 20, 21, 22));
  EXPECT_THAT(SetBits(built.readBackInverted), ElementsAre(1, 22));
  // No mask has bit 40 set, since HIGH rests at 0, but the image must still be large enough to
  // drive it.
  EXPECT_GE(built.reset.BitCapacity(), 41) << "the image holds the highest relay bit";
}

TEST(RelayImages, DriveBitMapsAndRelayNameList) {
  Built built;
  built.relayNames = {"3!B"};  // listed by an earlier build
  built.Build(Parse(R"(
    <wyqSwitch><relays>
      <relay name="B"><connection><common>C</common><throw bitOffset="4">T</throw></connection></relay>
      <relay name="A"><connection><common>C</common><throw bitOffset="4" complementOffset="9">T</throw></connection></relay>
      <relay name="MIXED">
        <connection><common>C</common><throw bitOffset="4">T</throw><throw bitOffset="5">U</throw></connection>
        <connection><common>D</common><throw bitOffset="4">V</throw></connection>
      </relay>
      <relay name="TWOPOLE">
        <connection><common>E</common><throw bitOffset="6">W</throw></connection>
        <connection><common>F</common><throw bitOffset="6" type="NC" activeHigh="false">X</throw></connection>
      </relay>
      <relay name="INT" class="internal"><connection><common>C</common><throw bitOffset="7">T</throw></connection></relay>
      <relay name="CLASSED" class="bus"><connection><common>C</common><throw bitOffset="8">T</throw></connection></relay>
      <relay name="LATCH"><latchingReset bitOffset="3"/><connection><common>C</common><throw bitOffset="2">T</throw></connection></relay>
      <relay><connection><common>C</common><throw bitOffset="10">T</throw></connection></relay>
      <relay name="A"><connection><common>C</common><throw bitOffset="11">T</throw></connection></relay>
    </relays></wyqSwitch>)"),
              3);
  // A relay has an entry when its throws agree on one bit: TWOPOLE does with 6 on both poles,
  // MIXED uses 4 and 5 and is left out. The second relay named A does not replace the first, so A
  // stays at 4 and not 11. INT and CLASSED can be looked up by name here although the list of
  // names below omits them.
  EXPECT_EQ(built.driveBits,
            (BitMap{{"A", 4}, {"B", 4}, {"CLASSED", 8}, {"INT", 7}, {"TWOPOLE", 6}}));
  EXPECT_EQ(built.complementBits, (BitMap{{"A", 9}}));
  // Bit 4 is listed under A, the first name owning it; the internal and classed relays, the
  // latching one and the unnamed one are not listed.
  EXPECT_THAT(built.relayNames, ElementsAre("3!B", "3!A", "3!TWOPOLE"));

  std::vector<std::string> unprefixed;
  BitMap drive, complement;
  BitMask reset, latch, polarity, available, inverted;
  // Slot -1 stands for no slot, and the names come out without a prefix.
  BuildRelayImages(
      {drive, complement, reset, latch, polarity, available, inverted},
      Parse(
          R"(<wyqSwitch><relays><relay name="K"><connection><common>C</common><throw bitOffset="0">T</throw></connection></relay></relays></wyqSwitch>)"),
      unprefixed, -1);
  EXPECT_THAT(unprefixed, ElementsAre("K"));
}

TEST(RelayImages, AttenuatorsRestAtTheirSmallestSetting) {
  Built built;
  // A maskBit joins a bit of the image, physicalBitOffset, to a bit of the setting's pattern, the
  // number in the element; a dbSetting gives the pattern as value and the dB as text. The setting
  // with the lowest dB is the rest setting, so "def" picks 0 dB over 10 dB.
  built.Build(Parse(R"(
    <wyqSwitch>
      <attenuators>
        <attenuator name="A" attenuatorDefinitionID="def" invertOutput="true" readBackAvailable="true">
          <maskBit physicalBitOffset="9">1</maskBit><maskBit physicalBitOffset="7">0</maskBit>
        </attenuator>
        <attenuator name="GAPS" attenuatorDefinitionID="tie">
          <maskBit physicalBitOffset="20">1</maskBit><maskBit physicalBitOffset="22">3</maskBit>
        </attenuator>
        <attenuator name="EMPTY" attenuatorDefinitionID="none"><maskBit physicalBitOffset="30">0</maskBit></attenuator>
        <attenuator name="UNREAD" attenuatorDefinitionID="missing"><maskBit physicalBitOffset="31">0</maskBit></attenuator>
      </attenuators>
      <attenuatorDefinitions>
        <attenuatorDefinition id="def"><dbSetting value="1">10</dbSetting><dbSetting value="2">0</dbSetting></attenuatorDefinition>
        <attenuatorDefinition id="tie"><dbSetting value="3">5</dbSetting><dbSetting value="0">5</dbSetting></attenuatorDefinition>
        <attenuatorDefinition id="none"><linearSetting step="1"/></attenuatorDefinition>
      </attenuatorDefinitions>
    </wyqSwitch>)"),
              3);
  // "def" rests at pattern 2: bit 7 (mask bit 0) at 0, bit 9 at 1. "tie" keeps the first of the
  // equal settings, pattern 3, counted over the attenuator's present bits: 20 and 22 both at 1.
  EXPECT_THAT(SetBits(built.reset), ElementsAre(9, 20, 22));
  // invertOutput marks both bits of the attenuator, whatever level they rest at, and does not turn
  // the pattern round in the reset mask, where 7 stays clear and 9 set.
  EXPECT_THAT(SetBits(built.polarity), ElementsAre(7, 9));
  EXPECT_THAT(SetBits(built.readBackAvailable), ElementsAre(7, 9));
  EXPECT_FALSE(built.reset.TestBit(30));
  EXPECT_LT(built.reset.BitCapacity(), 32 * 2) << "attenuators without settings add nothing";
}

// Our own definition files, built the way the switch module loader builds them.
class ModuleFiles : public ::testing::Test {
 protected:
  // Loads a module and builds it into `built` in the given slot, with the channel definitions
  // indexed in name order as the loader indexes them.
  void Build(const std::string& model, std::int32_t slot,
             const std::vector<std::vector<std::int32_t>>& boardKeys = {}) {
    dcf::LocalFolderSource source(ZELK_SOURCE_DIR "/sim/dcf", model);
    dcf::ModuleDocuments documents;
    dcf::LoadStatus status = dcf::LoadModuleDefinition(source, definition, &documents);
    ASSERT_TRUE(status.ok()) << status.detail;
    // A template's relays depend on the boards fitted, so they must be in the definition before
    // the build reads it; for other models boardKeys is not used.
    if (documents.isTemplate) {
      ASSERT_TRUE(ExpandRelayDefinitions(definition, boardKeys).ok());
    }
    for (const auto& [id, characteristics] : definition.channelDefinitions) {
      // The size is read before emplace adds the entry, so the first id gets 0 and the next ones
      // follow without gaps.
      index.emplace(id, static_cast<std::int32_t>(index.size()));
    }
    built.Build(definition, slot, index);
  }

  dcf::ModuleDefinition definition;
  CharacteristicsIndex index;
  Built built;
};

TEST_F(ModuleFiles, SixteenChannelMultiplexer) {
  Build("kq5417-7713", 3);
  ASSERT_EQ(built.connections.size(), 39u);
  path::BaseChannel* com = built.Channel("3!COM");
  ASSERT_NE(com, nullptr);
  EXPECT_EQ(com->GetConnectionCount(), 17);
  for (int n = 1; n <= 16; ++n) {
    path::BaseConnection* k = built.Connection("3!K" + std::to_string(n));
    ASSERT_NE(k, nullptr) << n;
    EXPECT_EQ(k->GetThrow(0), built.Channel("3!CH" + std::to_string(n)));
    EXPECT_EQ(k->GetThrowBit(0), n - 1);
    EXPECT_TRUE(built.Channel("3!CH" + std::to_string(n))->IsEndpointAllowed());
  }
  EXPECT_EQ(built.Connection("3!KBUS")->GetThrow(0), built.Channel("ABUS1"));
  EXPECT_FALSE(built.Channel("ABUS1")->IsEndpointAllowed());
  EXPECT_EQ(com->GetCharacteristicsIndex(), index.at("signal-300V"));
  EXPECT_EQ(built.driveBits.size(), 39u);
  EXPECT_EQ(built.driveBits.at("KBUS"), 16);
  EXPECT_EQ(built.relayNames.size(), 39u);
  EXPECT_EQ(built.relayNames.front(), "3!K1");
  EXPECT_THAT(SetBits(built.reset), IsEmpty());
  EXPECT_THAT(SetBits(built.polarity), IsEmpty());
  EXPECT_GE(built.reset.BitCapacity(), 17);
}

TEST_F(ModuleFiles, MatrixColumnsSevenAndEightOnlyCarryRoutes) {
  Build("kq5417-7721", 4);
  ASSERT_EQ(built.connections.size(), 32u);
  EXPECT_EQ(built.Channel("4!R2")->GetConnectionCount(), 8);
  EXPECT_EQ(built.Channel("4!C5")->GetConnectionCount(), 4);
  path::BaseConnection* k27 = built.Connection("4!K27");
  EXPECT_EQ(k27->GetCommon(), built.Channel("4!R2"));
  EXPECT_EQ(k27->GetThrow(0), built.Channel("4!C7"));
  // Relay Krc joins row r to column c, and its bit is (r - 1) * 8 + c - 1, so K27 has 8 + 6 = 14.
  // That gives 4 * 8 = 32 relays, 8 on each row and 4 on each column.
  EXPECT_EQ(k27->GetThrowBit(0), 14);
  EXPECT_TRUE(built.Channel("4!C6")->IsEndpointAllowed());
  EXPECT_FALSE(built.Channel("4!C7")->IsEndpointAllowed());
  EXPECT_TRUE(built.Channel("4!C7")->IsScanEndpointAllowed());
  EXPECT_FALSE(built.Channel("4!C8")->IsEndpointAllowed());
  EXPECT_FALSE(built.Channel("4!C8")->IsScanEndpointAllowed());
  EXPECT_GE(built.reset.BitCapacity(), 32);
}

TEST_F(ModuleFiles, GeneralPurposeRelays) {
  Build("kq5417-7740", 5);
  EXPECT_THAT(built.ConnectionNames(),
              ElementsAre("5!K1", "5!K2", "5!K3", "5!K4", "5!K5#0", "5!K5#1", "5!K6#0", "5!K6#1",
                          "5!K7", "5!K8", "5!K9"));
  path::BaseConnection* k1 = built.Connection("5!K1");
  EXPECT_EQ(k1->GetThrowCount(), 2);
  // Closing the NO throw energises the coil, opening the relay releases it: the NC throw agrees.
  BitMask image;
  k1->ApplyThrowToImage(&image, 0, true);
  EXPECT_TRUE(image.TestBit(0));
  k1->ApplyThrowToImage(&image, 1, true);
  EXPECT_FALSE(image.TestBit(0));
  EXPECT_EQ(built.Connection("5!K5#1")->GetSiblingCount(), 2);
  EXPECT_EQ(built.Connection("5!K9")->GetThrowCount(), 1) << "the unwired contact is left out";

  // Form C relays rest at 0; K7's reset coil and K8's complement coil rest at 1.
  EXPECT_THAT(SetBits(built.reset), ElementsAre(9, 11));
  EXPECT_THAT(SetBits(built.latchReset), ElementsAre(9));
  EXPECT_THAT(SetBits(built.polarity), ElementsAre(11));
  EXPECT_EQ(built.driveBits, (BitMap{{"K1", 0},
                                     {"K2", 1},
                                     {"K3", 2},
                                     {"K4", 3},
                                     {"K5", 4},
                                     {"K6", 5},
                                     {"K8", 10},
                                     {"K9", 12}}));
  EXPECT_EQ(built.complementBits, (BitMap{{"K8", 11}}));
  EXPECT_THAT(built.relayNames,
              ElementsAre("5!K1", "5!K2", "5!K3", "5!K4", "5!K5", "5!K6", "5!K8", "5!K9"));
}

TEST_F(ModuleFiles, DigitalIoLinesRestAtTheirInactiveLevel) {
  Build("kq5417-7750", 7);
  // The module has I/O lines and no relays, so the graph stays empty and just the images are
  // filled: 16 lines read back, of which the eight on bits 8 to 15 are inverted and rest at 1.
  EXPECT_TRUE(built.connections.empty());
  std::vector<std::int32_t> port2 = {8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(SetBits(built.reset), port2);
  EXPECT_EQ(SetBits(built.polarity), port2);
  EXPECT_EQ(SetBits(built.readBackInverted), port2);
  EXPECT_EQ(SetBits(built.readBackAvailable).size(), 16u);
  EXPECT_THAT(built.relayNames, IsEmpty());
}

TEST_F(ModuleFiles, AttenuatorPathsAndSelector) {
  Build("kq5417-7760", 8);
  EXPECT_THAT(built.ConnectionNames(), ElementsAre("8!K1", "8!AT1_PATH", "8!AT2_PATH"));
  path::BaseConnection* selector = built.Connection("8!K1");
  EXPECT_EQ(selector->GetCommon(), built.Channel("8!OUT"));
  // AT1_OUT joins the attenuator's path to the selector K1, so it has two connections; it is an
  // inner node and may not end a route.
  EXPECT_EQ(built.Channel("8!AT1_OUT")->GetConnectionCount(), 2);
  EXPECT_TRUE(built.Channel("8!IN1")->IsEndpointAllowed());
  EXPECT_FALSE(built.Channel("8!AT1_OUT")->IsEndpointAllowed());
  // Both attenuators rest at 0 dB (pattern 0); AT2 reads back.
  EXPECT_THAT(SetBits(built.reset), IsEmpty());
  EXPECT_THAT(SetBits(built.readBackAvailable), ElementsAre(8, 9, 10, 11));
  EXPECT_GE(built.reset.BitCapacity(), 17);
  EXPECT_THAT(built.relayNames, ElementsAre("8!K1"));
}

TEST_F(ModuleFiles, TwoWireMultiplexerPairs) {
  Build("kq5417-7718", 6);
  // Eight channels, COM and ABUS make ten. Each relay has two poles but gives one multiwire
  // connection, so COM has 9 of them, from K1 to K8 and KBUS.
  EXPECT_EQ(built.multiwireChannels.size(), 10u);
  ASSERT_NE(built.Multiwire("ABUS"), nullptr);
  EXPECT_EQ(built.Multiwire("ABUS")->GetWires()[0], built.Channel("ABUS1"));
  std::vector<std::string> expected;
  for (int n = 1; n <= 8; ++n) {
    expected.push_back("6!K" + std::to_string(n) + "#0/6!K" + std::to_string(n) + "#1");
  }
  expected.push_back("6!KBUS#0/6!KBUS#1");
  EXPECT_EQ(built.MultiwireConnectionNames(), expected);
  EXPECT_EQ(built.Multiwire("6!COM")->GetConnectionCount(), 9);
  EXPECT_EQ(built.Multiwire("6!CH3")->GetConnectionCount(), 1);
  EXPECT_TRUE(built.Multiwire("6!CH3")->IsEndpointAllowed());
  // BuildMultiwireChannels is not given the characteristics index, so the number can reach the
  // pair just through its wire channels.
  EXPECT_EQ(built.Multiwire("6!CH3")->GetCharacteristicsIndex(), index.at("twowire-300V"));
}

TEST_F(ModuleFiles, TemplateCarrierWithTwoBoards) {
  // Key 0x12 brings four single relays, named SW1_3_1 to SW1_3_4, while 0x13 brings one relay of
  // two poles, named SW1_4#0 and SW1_4#1: the last underscore counts relays, the # counts poles.
  // The 0x00 on the second board is an empty position, so SW2_2 is missing.
  Build("kq5417-7790", 9, {{0x11, 0x11, 0x12, 0x13, 0x14}, {0x13, 0x00, 0x11}});
  EXPECT_THAT(
      built.ConnectionNames(),
      ElementsAre("9!SW1_1", "9!SW1_2", "9!SW1_3_1", "9!SW1_3_2", "9!SW1_3_3", "9!SW1_3_4",
                  "9!SW1_4#0", "9!SW1_4#1", "9!SW1_5", "9!SW2_1#0", "9!SW2_1#1", "9!SW2_3"));
  // Board 1, position 3, second relay: 2 * 8 + 1 = 17. Board 2 starts at 16 * 8 = 128 and its
  // position 3 at 144, and the reset bit of SW1_5 is 4 * 8 + 1 = 33.
  EXPECT_EQ(built.Connection("9!SW1_3_2")->GetThrowBit(0), 17);
  EXPECT_EQ(built.Connection("9!SW1_3_2")->GetCommon(), built.Channel("9!SW1_3_2_COM"));
  EXPECT_EQ(built.Connection("9!SW2_1#1")->GetThrowBit(1), 128);
  EXPECT_EQ(built.Connection("9!SW2_3")->GetThrowBit(0), 144);
  EXPECT_EQ(built.Connection("9!SW1_5")->GetResetBit(), 33);
  path::BaseChannel* nc = built.Channel("9!SW2_1_NC2");
  ASSERT_NE(nc, nullptr);
  EXPECT_TRUE(nc->IsEndpointAllowed());
  EXPECT_EQ(nc->GetCharacteristicsIndex(), index.at("signal-60V"));
  EXPECT_EQ(built.Channel("9!SW1_5_NO")->GetCharacteristicsIndex(), index.at("power-250V"));
  EXPECT_THAT(SetBits(built.reset), ElementsAre(33));
  EXPECT_THAT(SetBits(built.latchReset), ElementsAre(33));
  EXPECT_EQ(built.driveBits.at("SW2_3"), 144);
  EXPECT_EQ(built.driveBits.count("SW1_5"), 0u) << "a latching relay is not switched by name";
}

// The simulated carrier fully fitted with its largest relay definitions expands within the bound.
TEST_F(ModuleFiles, TemplateCarrierFullyFitted) {
  Build("kq5417-7790", 9, testing_support::FullCarrier(0x12));
  // 16 boards * 12 positions * 4 relays of one pole = 768. The last relay sits at position 11 of
  // board 15, counted from 0, so its bit is 251 * 8 + 3 = 2011.
  EXPECT_EQ(built.connections.size(), 768u);
  EXPECT_EQ(built.Connection("9!SW16_12_4")->GetThrowBit(0), (11 + 16 * 15) * 8 + 3);
}

// Several of our modules in one route table and module store, as a session holds them, routed
// through the route table: the topology the builder made carries real routes.
class RoutedModules : public ::testing::Test {
 protected:
  void Load(const std::string& model, std::int32_t slot,
            const std::vector<std::vector<std::int32_t>>& boardKeys = {}) {
    dcf::LocalFolderSource source(ZELK_SOURCE_DIR "/sim/dcf", model);
    dcf::ModuleDefinition definition;
    dcf::ModuleDocuments documents;
    dcf::LoadStatus status = dcf::LoadModuleDefinition(source, definition, &documents);
    ASSERT_TRUE(status.ok()) << status.detail;
    if (documents.isTemplate) {
      ASSERT_TRUE(ExpandRelayDefinitions(definition, boardKeys).ok());
    }
    const std::string prefix = utils::slotPrefix(slot);
    // The same calls as in Built, but into the route table's own containers, so modules loaded one
    // after another share one graph, while SlotImagesOf picks the images of the slot in the store.
    // The relay step again has to come before the multiwire step.
    BuildRelayConnections(table.Channels(), table.Connections(), definition, {}, prefix, slot);
    BuildMultiwireChannels(table.Channels(), table.MultiwireChannels(),
                           table.MultiwireConnections(), definition, prefix);
    std::vector<std::string> names;
    BuildRelayImages(SlotImagesOf(store, slot), definition, names, slot);
    store.AppendRelayNames(names);
    store.CommandedImage(slot);
  }

  std::int32_t Connect(const std::string& first, const std::string& second) {
    // The route's bits are written into the store's commanded images and stay there, so a later
    // check of the same slot also sees the bits of earlier routes that were not disconnected.
    return table.Connect(table.FindChannel(first), table.FindChannel(second),
                         store.CommandedImages());
  }
  std::vector<std::int32_t> Commanded(std::int32_t slot) {
    return SetBits(store.CommandedImage(slot));
  }

  path::RouteTable table;
  SwitchModuleStore store;
};

TEST_F(RoutedModules, RoutesRunThroughMultiplexersMatrixAndRelays) {
  Load("kq5417-7713", 3);
  Load("kq5417-7721", 4);
  Load("kq5417-7740", 5);
  Load("kq5417-7718", 6);

  EXPECT_EQ(Connect("3!CH5", "3!COM"), 0);
  EXPECT_THAT(Commanded(3), ElementsAre(4));

  // Rows join only through the configuration columns, which may not end a route.
  EXPECT_EQ(Connect("4!R1", "4!R2"), 0);
  const std::vector<std::int32_t> viaC7 = {6, 14};
  const std::vector<std::int32_t> viaC8 = {7, 15};
  // The route needs two relays on one column: K17 and K27 give bits 6 and 14, K18 and K28 give 7
  // and 15. Both ways are equally long, so the test takes either. Columns 1 to 6 are no choice,
  // because channels that may end a route do not carry one.
  EXPECT_THAT(Commanded(4), ::testing::AnyOf(viaC7, viaC8));
  EXPECT_EQ(Connect("4!R3", "4!C7"), kErrConfigurationChannelEndpoint);

  // Form C: the normally-closed contact needs no drive, the normally-open one does.
  EXPECT_EQ(Connect("5!K1_COM", "5!K1_NC"), 0);
  // The route is made but the image stays empty, so an empty image does not mean that nothing is
  // connected.
  EXPECT_THAT(Commanded(5), IsEmpty());
  EXPECT_EQ(Connect("5!K2_COM", "5!K2_NO"), 0);
  EXPECT_THAT(Commanded(5), ElementsAre(1));

  // A two-wire channel switches both poles of its relay.
  EXPECT_EQ(Connect("6!CH2", "6!COM"), 0);
  // The two poles of K2 share bit 1, so the route over two wires shows as one bit.
  EXPECT_THAT(Commanded(6), ElementsAre(1));

  EXPECT_THAT(store.GetRelayNames(), ::testing::Contains("5!K9"));
  // K34 is (3 - 1) * 8 + 4 - 1 = 19. The store takes slot and bare name here, while the names in
  // its list carry the prefix.
  EXPECT_EQ(store.FindDriveBit(4, "K34"), 19);
}

// The DMM route channels that scan lists measure through: every multiplexer channel reaches each
// of them; the current-sense fixture shorts its current channel, puts it in series with the
// current inputs, and routes its voltage channels over SBUS once SBUS carries routes.
TEST_F(RoutedModules, DmmRouteChannelsAreReachableForScans) {
  Load("kq5417-7713", 3);
  Load("kq5417-7715", 6);
  for (const char* route : {"DCV", "ACV", "DCI", "ACI", "2WOHM", "4WOHM"}) {
    for (int n = 1; n <= 16; ++n) {
      const std::string channel = "3!CH" + std::to_string(n);
      SCOPED_TRACE(channel + " to " + route);
      ASSERT_EQ(Connect(channel, std::string("3!") + route), 0);
      // The count covers the whole image of the slot, so the route before must be gone: the
      // Disconnect below clears its bits for the next round.
      EXPECT_EQ(Commanded(3).size(), 2u);
      ASSERT_EQ(table.Disconnect(table.FindChannel(channel),
                                 table.FindChannel(std::string("3!") + route),
                                 store.CommandedImages()),
                0);
    }
  }

  EXPECT_EQ(Connect("6!CUR1I", "6!CUR1L"), 0);
  EXPECT_THAT(Commanded(6), ElementsAre(8));
  EXPECT_EQ(Connect("6!CUR1", "6!DCI"), 0);
  EXPECT_THAT(Commanded(6), ElementsAre(8, 9));
  EXPECT_TRUE(table.FindChannel("6!CUR1")->IsCurrentOnly());

  EXPECT_EQ(Connect("6!CH1", "6!DCV"), kErrNoPathFound);  // SBUS ends routes, carries none
  // A channel that may end a route does not carry one through; taking that right away turns SBUS
  // into an inner node. The same request then succeeds with bits 0 and 2, next to 8 and 9 from the
  // current routes.
  table.FindChannel("6!SBUS")->SetEndpointAllowed(false);
  EXPECT_EQ(Connect("6!CH1", "6!DCV"), 0);
  EXPECT_THAT(Commanded(6), ElementsAre(0, 2, 8, 9));
}

}  // namespace
}  // namespace switching
