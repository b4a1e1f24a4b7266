// The definition files that the simulated instrument keeps in its switch modules' flash
// (sim/dcf/), read the way the driver reads them when simulating from a local folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "libzelk/dcf/loader.h"

namespace dcf {
namespace {

using ::testing::ElementsAre;

// These names drive the sweep in EveryModuleLoadsAndEveryIdItNamesIsDefined. A new model added
// here gets only the general checks: it must load, carry the right manufacturer and model, and
// define every id it names. Relay counts, bits and channel flags need a test of their own. Each
// entry must start with the two letters "kq", because the sweep cuts off exactly two characters.
const char* const kModels[] = {"kq5417-7713", "kq5417-7715", "kq5417-7718", "kq5417-7721",
                               "kq5417-7740", "kq5417-7750", "kq5417-7760", "kq5417-7790"};

// Keeps the documents next to the definition because the template flag is held in the documents,
// not in the definition.
struct Loaded {
  ModuleDefinition definition;
  ModuleDocuments documents;
};

// A failed load is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The caller therefore goes on with whatever was filled in, which is why tests check sizes
// with ASSERT before they index.
Loaded Load(const std::string& model) {
  // ZELK_SOURCE_DIR has to be a string literal, as it is joined to the folder name by literal
  // concatenation.
  LocalFolderSource source(ZELK_SOURCE_DIR "/sim/dcf", model);
  Loaded loaded;
  LoadStatus status = LoadModuleDefinition(source, loaded.definition, &loaded.documents);
  EXPECT_TRUE(status.ok()) << model << ": " << status.detail;
  return loaded;
}

// Keeps the order of the definition, so a comparison with ElementsAre checks names, count and
// order at once.
std::vector<std::string> RelayNames(const ModuleDefinition& d) {
  std::vector<std::string> names;
  for (const Relay& relay : d.relays) names.push_back(relay.name);
  return names;
}

// Returns a pointer into the given vector, or nullptr when no channel has the name. It stays valid
// only while that vector lives and does not change, so callers keep the definition in a local
// variable.
const Channel* FindChannel(const std::vector<Channel>& channels, const std::string& name) {
  for (const Channel& channel : channels) {
    if (channel.name == name) return &channel;
  }
  return nullptr;
}

// Every id a module names resolves: a typo in a file would leave channels without
// characteristics, attenuators without settings or board positions without relays.
TEST(ModuleFiles, EveryModuleLoadsAndEveryIdItNamesIsDefined) {
  for (const char* model : kModels) {
    // Adds the model to each failure in this pass of the loop, also to checks that print nothing
    // themselves.
    SCOPED_TRACE(model);
    Loaded loaded = Load(model);
    const ModuleDefinition& d = loaded.definition;
    EXPECT_EQ(d.system.manufacturer, "Zelk Instruments");
    // For "kq5417-7713" the expected start is "KQ5417-7713". Only the start is compared, so a file
    // may add a suffix to the model.
    EXPECT_THAT(d.system.model, ::testing::StartsWith("KQ" + std::string(model).substr(2)));
    for (const std::string& id : d.wantedChannelDefinitions) EXPECT_EQ(d.channelDefinitions.count(id), 1u) << id;
    for (const std::string& id : d.wantedAttenuatorDefinitions) EXPECT_EQ(d.attenuatorDefinitions.count(id), 1u) << id;
    for (const std::string& id : d.wantedRelayDefinitions) EXPECT_EQ(d.relayDefinitions.count(id), 1u) << id;
  }
}

TEST(ModuleFiles, SixteenChannelMultiplexer) {
  // Only the definition is kept; the documents are destroyed at the end of this statement. The
  // checks below rely on the definition owning its data.
  const ModuleDefinition d = Load("kq5417-7713").definition;
  EXPECT_EQ(d.system.numRows, 1);
  EXPECT_EQ(d.system.numColumns, 16);
  EXPECT_THAT(d.libraries, ElementsAre("kq-common.dcf"));
  ASSERT_EQ(d.relays.size(), 39u);  // the channel relays, KBUS, KM1..KM16 and six function relays
  // Channel numbers count from 1, list positions and bits from 0: K16 stands at index 15 and
  // drives bit 15, which leaves index and bit 16 to KBUS.
  for (int n = 1; n <= 16; ++n) {
    const Relay& relay = d.relays[n - 1];
    EXPECT_EQ(relay.name, "K" + std::to_string(n));
    ASSERT_EQ(relay.connections.size(), 1u);
    EXPECT_EQ(relay.connections[0].common, "COM");
    ASSERT_EQ(relay.connections[0].throws.size(), 1u);
    EXPECT_EQ(relay.connections[0].throws[0].channel, "CH" + std::to_string(n));
    EXPECT_EQ(relay.connections[0].throws[0].bitOffset, n - 1);
  }
  EXPECT_EQ(d.relays[16].name, "KBUS");
  EXPECT_EQ(d.relays[16].connections[0].throws[0].channel, "_com_ABUS1");
  EXPECT_EQ(d.relays[16].connections[0].throws[0].bitOffset, 16);
  EXPECT_EQ(d.relays[17].connections[0].common, "MBUS");
  EXPECT_EQ(d.relays[38].name, "K4WOHM");
  EXPECT_EQ(d.relays[38].connections[0].throws[0].bitOffset, 38);
  ASSERT_EQ(d.channels.size(), 23u);  // CH1..CH16, COM and the DMM route channels
  for (const Channel& channel : d.channels) {
    EXPECT_FALSE(channel.isConfiguration) << channel.name;
    EXPECT_EQ(channel.channelDefinitionID, "signal-300V");
  }
  EXPECT_EQ(d.channelDefinitions.at("signal-300V").dcVoltageMax, 300);
  EXPECT_EQ(d.channelDefinitions.at("signal-300V").wireMode, 1);
  // Every channel names the same id, so one definition is expected, although the common library
  // holds others, such as those the carrier module takes from it.
  EXPECT_EQ(d.channelDefinitions.size(), 1u) << "only the named definitions are read";
}

TEST(ModuleFiles, MatrixWithConfigurationColumns) {
  const ModuleDefinition d = Load("kq5417-7721").definition;
  EXPECT_EQ(d.system.numRows, 4);
  EXPECT_EQ(d.system.numColumns, 8);
  ASSERT_EQ(d.relays.size(), 32u);
  // Relays are listed row by row with eight columns each. Row 3, column 4 gives 2 * 8 + 3 = 19,
  // which is also the bit expected below.
  const Relay& k34 = d.relays[2 * 8 + 3];
  EXPECT_EQ(k34.name, "K34");
  EXPECT_EQ(k34.connections.at(0).common, "R3");
  EXPECT_EQ(k34.connections.at(0).throws.at(0).channel, "C4");
  EXPECT_EQ(k34.connections.at(0).throws.at(0).bitOffset, 19);

  // Four rows and eight columns give the 12 channels; the crosspoints themselves are relays, not
  // channels.
  ASSERT_EQ(d.channels.size(), 12u);
  for (const char* endpoint : {"R1", "R4", "C1", "C6"}) {
    ASSERT_NE(FindChannel(d.channels, endpoint), nullptr) << endpoint;
    EXPECT_FALSE(FindChannel(d.channels, endpoint)->isConfiguration) << endpoint;
  }
  const Channel* c7 = FindChannel(d.channels, "C7");
  const Channel* c8 = FindChannel(d.channels, "C8");
  // Stops here if either column is absent, because the next checks dereference both pointers.
  ASSERT_TRUE(c7 && c8);
  EXPECT_TRUE(c7->isConfiguration);
  EXPECT_FALSE(c7->isScanConfiguration);
  // C8 carries both flags, while C7 is a configuration channel only, so the scan flag adds to the
  // configuration flag and does not replace it.
  EXPECT_TRUE(c8->isConfiguration);
  EXPECT_TRUE(c8->isScanConfiguration);
}

TEST(ModuleFiles, GeneralPurposeRelays) {
  const ModuleDefinition d = Load("kq5417-7740").definition;
  // This pins the order that the rest of the test uses: relay Kn is read at index n - 1.
  EXPECT_THAT(RelayNames(d), ElementsAre("K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8", "K9"));

  // Form C: the normally-closed throw closes at drive level 0 on the same bit.
  const Connection& k2 = d.relays[1].connections.at(0);
  EXPECT_EQ(k2.common, "K2_COM");
  ASSERT_EQ(k2.throws.size(), 2u);
  EXPECT_EQ(k2.throws[0].channel, "K2_NO");
  EXPECT_EQ(k2.throws[0].type, kThrowNormallyOpen);
  EXPECT_TRUE(k2.throws[0].activeHigh);
  EXPECT_EQ(k2.throws[1].channel, "K2_NC");
  EXPECT_EQ(k2.throws[1].type, kThrowNormallyClosed);
  EXPECT_FALSE(k2.throws[1].activeHigh);
  EXPECT_EQ(k2.throws[0].bitOffset, 1);
  EXPECT_EQ(k2.throws[1].bitOffset, 1);

  // Two poles on one bit.
  const Relay& k5 = d.relays[4];
  ASSERT_EQ(k5.connections.size(), 2u);
  EXPECT_EQ(k5.connections[0].common, "K5_COM1");
  EXPECT_EQ(k5.connections[1].common, "K5_COM2");
  EXPECT_EQ(k5.connections[1].throws.at(1).channel, "K5_NC2");
  EXPECT_EQ(k5.connections[1].throws.at(1).bitOffset, 4);

  // Latching relays.
  EXPECT_EQ(d.relays[6].resetIndex, 9);
  EXPECT_TRUE(d.relays[6].automaticReset);
  // The two latching relays are wired differently. K7 has a separate reset bit, 9. K8 has no reset
  // bit, so its index stays at -1, and its throw names a complement bit, 11, beside bit 10.
  EXPECT_EQ(d.relays[7].resetIndex, -1);
  EXPECT_EQ(d.relays[7].connections.at(0).throws.at(0).bitOffset, 10);
  EXPECT_EQ(d.relays[7].connections.at(0).throws.at(0).complementOffset, 11);

  // An unwired contact.
  EXPECT_EQ(d.relays[8].connections.at(0).throws.at(1).channel, "OC");
  // The contact still shares the relay's bit, but its name has no entry among the channels, so a
  // lookup of a throw's channel can come back empty.
  EXPECT_EQ(d.relays[8].connections.at(0).throws.at(1).bitOffset, 12);
  EXPECT_EQ(FindChannel(d.channels, "OC"), nullptr);
  EXPECT_EQ(d.channels.size(), 31u);
  EXPECT_EQ(d.channelDefinitions.at("power-250V").dcCurrentSwitchingMax, 2);
}

TEST(ModuleFiles, DigitalIoOnHardBoards) {
  const ModuleDefinition d = Load("kq5417-7750").definition;
  EXPECT_TRUE(d.relays.empty());
  ASSERT_EQ(d.parallelios.size(), 4u);
  const Pio& port1 = d.parallelios[0];
  EXPECT_EQ(port1.name, "PORT1");
  EXPECT_EQ(port1.type, kPioHard);
  EXPECT_EQ(port1.boardNumber, 0);
  EXPECT_THAT(port1.bitOffsets, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
  EXPECT_TRUE(port1.readBackAvailable);
  EXPECT_FALSE(port1.invertOutput);

  const Pio& port2 = d.parallelios[1];
  EXPECT_TRUE(port2.invertOutput);
  EXPECT_TRUE(port2.readBackInverted);
  // The second port continues on the same word where the first one ends, after bits 0 to 7.
  EXPECT_EQ(port2.bitOffsets.front(), 8);
  EXPECT_EQ(port2.errorMask, 0);

  EXPECT_EQ(d.parallelios[2].boardNumber, 1);
  EXPECT_FALSE(d.parallelios[2].readBackAvailable);

  const Pio& status = d.parallelios[3];
  EXPECT_EQ(status.name, "STATUS");
  EXPECT_THAT(status.bitOffsets, ElementsAre(24, 25));
  // The error values count within the port, not within the board: mask 3 covers two bits, as many
  // as the port has, though these lie at board bits 24 and 25. Set value 2 and clear value 1 both
  // fit in the mask.
  EXPECT_EQ(status.errorSetValue, 2);
  EXPECT_EQ(status.errorClearValue, 1);
  EXPECT_EQ(status.errorMask, 3);
}

TEST(ModuleFiles, ProgrammableAttenuator) {
  const ModuleDefinition d = Load("kq5417-7760").definition;
  ASSERT_EQ(d.attenuators.size(), 2u);
  EXPECT_EQ(d.attenuators[0].name, "AT1");
  EXPECT_THAT(d.attenuators[0].bits, ElementsAre(0, 1, 2));
  EXPECT_EQ(d.attenuators[1].attenuatorDefinitionID, "att-11dB");
  EXPECT_THAT(d.attenuators[1].bits, ElementsAre(8, 9, 10, 11));
  EXPECT_TRUE(d.attenuators[1].readBackAvailable);

  // The selector relay stands inside AT1; the signal paths are passive devices.
  EXPECT_THAT(RelayNames(d), ElementsAre("K1", "AT1_PATH", "AT2_PATH"));
  EXPECT_EQ(d.relays[1].relayClass, "internal");
  // A passive path has no drive bit, and -1 says so; 0 could not, since it is a real bit.
  EXPECT_EQ(d.relays[1].connections.at(0).throws.at(0).bitOffset, -1);

  const AttenuatorDefinition& at1 = d.attenuatorDefinitions.at("att-70dB");
  EXPECT_EQ(at1.step, 10);
  EXPECT_EQ(at1.width, 3);
  // Three bits give eight patterns, 0 to 7. With a step of 10, pattern 7 stands for 70 dB.
  ASSERT_EQ(at1.settings.size(), 8u);
  EXPECT_EQ(at1.settings[7].db, 70);
  EXPECT_EQ(at1.settings[7].pattern, 7);
  const AttenuatorDefinition& at2 = d.attenuatorDefinitions.at("att-11dB");
  // Four bits could give 16 patterns, but only 12 are listed, 0 to 11 dB, so the last setting has
  // pattern 0xB.
  ASSERT_EQ(at2.settings.size(), 12u);
  EXPECT_EQ(at2.settings[11].pattern, 0xB);
  EXPECT_EQ(d.channelDefinitions.at("rf-50ohm").impedance, 50);
  EXPECT_EQ(d.channelDefinitions.at("rf-50ohm").bandwidth, 3e9);
}

TEST(ModuleFiles, TwoWireMultiplexer) {
  const ModuleDefinition d = Load("kq5417-7718").definition;
  ASSERT_EQ(d.relays.size(), 9u);
  for (const Relay& relay : d.relays) {
    ASSERT_EQ(relay.connections.size(), 2u) << relay.name;
    EXPECT_EQ(relay.connections[0].throws.at(0).bitOffset,
              relay.connections[1].throws.at(0).bitOffset)
        << relay.name << ": both poles on one bit";
  }
  // The second connection is the low side of the pair, and index 2 is the third channel, hence
  // CH3_L.
  EXPECT_EQ(d.relays[2].connections[1].common, "COM_L");
  EXPECT_EQ(d.relays[2].connections[1].throws[0].channel, "CH3_L");

  ASSERT_EQ(d.multiwireChannels.size(), 10u);
  const Multiwire& ch8 = d.multiwireChannels[7];
  EXPECT_EQ(ch8.name, "CH8");
  EXPECT_FALSE(ch8.isCurrentChannel);
  ASSERT_EQ(ch8.wires.size(), 2u);
  EXPECT_EQ(ch8.wires[0].name, "CH8_H");
  // Wire types are held as numbers: 0 for the high wire here and 1 for the low one.
  EXPECT_EQ(ch8.wires[0].type, 0);
  EXPECT_EQ(ch8.wires[1].name, "CH8_L");
  EXPECT_EQ(ch8.wires[1].type, 1);
  EXPECT_EQ(d.multiwireChannels[9].name, "_com_ABUS");
  EXPECT_EQ(d.channelDefinitions.at("twowire-300V").wireMode, 2);
}

TEST(ModuleFiles, TemplateCarrierTakesItsRelaysFromTheBoardLibrary) {
  const Loaded loaded = Load("kq5417-7790");
  const ModuleDefinition& d = loaded.definition;
  EXPECT_TRUE(loaded.documents.isTemplate);
  EXPECT_TRUE(d.relays.empty()) << "a template module's relays come from its boards";
  // Library names are kept in byte order, so the board library comes before the common one because
  // of its name.
  EXPECT_THAT(d.libraries, ElementsAre("kq-boards.dcf", "kq-common.dcf"));
  EXPECT_EQ(d.relayDefinitionRemaps,
            (std::map<int32_t, std::string>{
                {0x11, "formC"}, {0x12, "spst-x4"}, {0x13, "dpdt"}, {0x14, "latching-formC"}}));
  ASSERT_EQ(d.relayDefinitions.size(), 4u);

  const RelayDefinition& spst = d.relayDefinitions.at("spst-x4");
  ASSERT_EQ(spst.relays.size(), 4u);
  // Bits in a relay definition count from the start of that definition, so the fourth relay sits
  // on bit 3.
  EXPECT_EQ(spst.relays[3].connections.at(0).throws.at(0).bitOffset, 3);
  ASSERT_EQ(spst.channels.size(), 2u);
  EXPECT_EQ(spst.channels[0].name, "COM");

  const RelayDefinition& latching = d.relayDefinitions.at("latching-formC");
  EXPECT_EQ(latching.relays.at(0).resetIndex, 1);
  EXPECT_EQ(d.relayDefinitions.at("dpdt").relays.at(0).connections.size(), 2u);

  // Wanted through the board library's channels, read from the library that follows it.
  EXPECT_THAT(d.wantedChannelDefinitions, ElementsAre("power-250V", "signal-60V"));
  EXPECT_EQ(d.channelDefinitions.size(), 2u);
}

}  // namespace
}  // namespace dcf
