/*
 * Checks how XML definition texts become a ModuleDefinition, including how malformed, repeated and
 * oversized values are treated. Most tests pass a small text to ReadModule, which parses it, runs
 * the module reader and then the library reader on the same definition, and returns the result for
 * comparison. Ids that records name are collected as wanted, and definitions are stored only for
 * wanted ids, so both readers work through one shared definition. The tests for the root element
 * and the hex attribute call the reader functions directly. Each test builds its own documents, so
 * no state passes between tests.
 */
#include "libzelk/dcf/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace dcf {
namespace {

using ::testing::ElementsAre;

// Parses a document and runs both readers on it, as the loader does for a module document.
ModuleDefinition ReadModule(const std::string& text) {
  // The document is local and dies on return, so the definition handed back must hold its own
  // copies of all names and ids.
  Document document;
  document.Parse(text.c_str());
  // EXPECT is used because the function returns a value; after a parse error the readers still run
  // and their own checks report too.
  EXPECT_FALSE(document.Error()) << document.ErrorStr();
  ModuleDefinition definition;
  EXPECT_TRUE(ReadModuleDefinition(document, definition));
  EXPECT_TRUE(ReadLibraryDefinition(document, definition));
  return definition;
}

// One relay with deliberately odd values shows which text forms count, and an empty relay element
// shows the defaults. Numbers, flags and type names each follow their own rule, so a change to one
// reading helper should fail only the checks for that form.
TEST(DefinitionReader, RelayRecordKeepsEveryFieldInItsOwnValueForm) {
  ModuleDefinition d = ReadModule(R"(
    <wyqSwitch>
      <relays>
        <relay name="K1" class="gp">
          <throwsAreMutuallyExclusive>false</throwsAreMutuallyExclusive>
          <latchingReset bitOffset="12" automaticReset="true"/>
          <connection>
            <common>COM</common>
            <common> </common>
            <throw bitOffset="3" complementOffset="0x10" activeHigh="False" type="NC"
                   readBackAvailable="true" readBackInverted="TRUE">NC1 trailing</throw>
            <throw bitOffset="12abc" activeHigh="false" type="nc">NO1</throw>
            <throw>OC</throw>
            <unknown/>
          </connection>
        </relay>
        <relay/>
      </relays>
    </wyqSwitch>)");

  ASSERT_EQ(d.relays.size(), 2u);
  const Relay& k1 = d.relays[0];
  EXPECT_EQ(k1.name, "K1");
  EXPECT_EQ(k1.relayClass, "gp");
  EXPECT_FALSE(k1.throwsAreMutuallyExclusive);
  EXPECT_TRUE(k1.automaticReset);
  EXPECT_EQ(k1.resetIndex, 12);
  ASSERT_EQ(k1.connections.size(), 1u);
  const Connection& c = k1.connections[0];
  EXPECT_EQ(c.common, "COM") << "an empty common does not replace a readable one";
  // The unknown element inside the connection adds no throw, and it does not make the reader give
  // up on the connection.
  ASSERT_EQ(c.throws.size(), 3u);

  // A channel name ends at the first white space, so "NC1 trailing" gives "NC1".
  EXPECT_EQ(c.throws[0].channel, "NC1");
  EXPECT_EQ(c.throws[0].bitOffset, 3);
  // Reading stops at the "x", and the 0 before it counts as a number. The field therefore becomes
  // 0 and does not keep its default of -1.
  EXPECT_EQ(c.throws[0].complementOffset, 0) << "decimal: 0x10 reads 0";
  EXPECT_TRUE(c.throws[0].activeHigh) << "only exactly \"false\" clears a false-flag";
  EXPECT_EQ(c.throws[0].type, kThrowNormallyClosed);
  EXPECT_TRUE(c.throws[0].readBackAvailable);
  EXPECT_FALSE(c.throws[0].readBackInverted) << "only exactly \"true\" sets a true-flag";

  // Trailing letters do not spoil a number: "12abc" gives 12.
  EXPECT_EQ(c.throws[1].bitOffset, 12);
  EXPECT_FALSE(c.throws[1].activeHigh);
  EXPECT_EQ(c.throws[1].type, kThrowNormallyOpen) << "type names are case-sensitive";

  EXPECT_EQ(c.throws[2].channel, "OC");
  // With no attribute the offset stays at -1, which cannot be mistaken for bit 0.
  EXPECT_EQ(c.throws[2].bitOffset, -1);
  EXPECT_EQ(c.throws[2].complementOffset, -1);
  EXPECT_EQ(c.throws[2].type, kThrowNormallyOpen);

  // An element without name or content still makes a record, so later relays keep their positions.
  const Relay& bare = d.relays[1];
  EXPECT_TRUE(bare.name.empty());
  EXPECT_TRUE(bare.throwsAreMutuallyExclusive);
  EXPECT_FALSE(bare.automaticReset);
  EXPECT_EQ(bare.resetIndex, -1);
}

// Relays and passive devices may stand in either container, and a relay inside an attenuator is
// taken at the place where it stands. C therefore comes between B and D, and the second relays
// container adds F at the end without replacing the first.
TEST(DefinitionReader, RelaysComeFromRelaysPassiveDevicesAndAttenuatorsInDocumentOrder) {
  ModuleDefinition d = ReadModule(R"(
    <wyqSwitch>
      <relays><relay name="A"/><passiveDevice name="B"/></relays>
      <attenuators>
        <attenuator name="AT1"><relay name="C"/><maskBit physicalBitOffset="4">0</maskBit></attenuator>
      </attenuators>
      <passiveDevices><relay name="D"/><passiveDevice name="E"/><channel>X</channel></passiveDevices>
      <relays><relay name="F"/></relays>
    </wyqSwitch>)");
  std::vector<std::string> names;
  for (const Relay& r : d.relays) names.push_back(r.name);
  EXPECT_THAT(names, ElementsAre("A", "B", "C", "D", "E", "F"));
  EXPECT_TRUE(d.channels.empty()) << "channels count only inside <channels>";
}

// A channel counts as a configuration channel unless the file says exactly "false". The other
// three flags start as false and need exactly "true". The uppercase "FALSE" on CH3 therefore
// changes nothing.
TEST(DefinitionReader, ChannelFlagsDefaultToConfigurationChannel) {
  ModuleDefinition d = ReadModule(R"(
    <wyqSwitch><channels>
      <channel>CH1</channel>
      <channel isConfiguration="false" isScanConfiguration="true" isSource="true"
               neverIsInUse="true" channelDefinitionID="sig">CH2</channel>
      <channel isConfiguration="FALSE" channelDefinitionID="">  CH3 x</channel>
    </channels></wyqSwitch>)");
  ASSERT_EQ(d.channels.size(), 3u);
  EXPECT_EQ(d.channels[0].name, "CH1");
  EXPECT_TRUE(d.channels[0].isConfiguration);
  EXPECT_FALSE(d.channels[0].isScanConfiguration);
  EXPECT_FALSE(d.channels[0].isSource);
  EXPECT_FALSE(d.channels[0].neverIsInUse);

  EXPECT_FALSE(d.channels[1].isConfiguration);
  EXPECT_TRUE(d.channels[1].isScanConfiguration);
  EXPECT_TRUE(d.channels[1].isSource);
  EXPECT_TRUE(d.channels[1].neverIsInUse);
  EXPECT_EQ(d.channels[1].channelDefinitionID, "sig");

  // Leading blanks are skipped and the name stops at the next one, so "  CH3 x" gives "CH3".
  EXPECT_EQ(d.channels[2].name, "CH3");
  EXPECT_TRUE(d.channels[2].isConfiguration);
  // A present but empty id is wanted too.
  EXPECT_THAT(d.wantedChannelDefinitions, ElementsAre("", "sig"));
}

TEST(DefinitionReader, ParallelIoTypesHexValuesAndBitOffsets) {
  ModuleDefinition d = ReadModule(R"(
    <wyqSwitch><parallelios>
      <parallelio name="P1" type="hard" invertOutput="true" readBackAvailable="true"
                  errorSetValue="1" errorClearValue="0x2" errorMask="80000000">
        <bitOffset>10</bitOffset><bitOffset>x</bitOffset><bitOffset> 11</bitOffset>
        <boardNumber>2</boardNumber>
      </parallelio>
      <parallelio name="P2" errorMask="ff"/>
      <parallelio name="P3" type="Hard"/>
    </parallelios></wyqSwitch>)");
  ASSERT_EQ(d.parallelios.size(), 3u);
  const Pio& p1 = d.parallelios[0];
  EXPECT_EQ(p1.type, kPioHard);
  EXPECT_TRUE(p1.invertOutput);
  EXPECT_TRUE(p1.readBackAvailable);
  EXPECT_FALSE(p1.readBackInverted);
  EXPECT_EQ(p1.errorSetValue, 1);
  // Error values are read as hex with or without the 0x prefix: "0x2" gives 2, and "ff" on P2
  // gives 255.
  EXPECT_EQ(p1.errorClearValue, 2);
  // 0x80000000 is 2147483648, one more than a signed 32-bit value can hold.
  EXPECT_EQ(p1.errorMask, 0) << "80000000 is outside the signed range and stays at 0";
  // The unreadable entry is left out without a gap, so 11 moves up to position 1.
  EXPECT_THAT(p1.bitOffsets, ElementsAre(10, 11));
  EXPECT_EQ(p1.boardNumber, 2);

  EXPECT_EQ(d.parallelios[1].type, kPioSoft);
  EXPECT_EQ(d.parallelios[1].errorMask, 0xff);
  EXPECT_EQ(d.parallelios[1].boardNumber, -1);
  // Only the exact word "hard" selects the hard type. A missing type and "Hard" both give the soft
  // one.
  EXPECT_EQ(d.parallelios[2].type, kPioSoft);
}

// The text of a mask bit is its index in the list, and the attribute is the bit stored there. The
// order in the file does not matter, except that a later entry for the same index wins.
TEST(DefinitionReader, AttenuatorMaskBitsAreIndexedByMaskBitNumber) {
  ModuleDefinition d = ReadModule(R"(
    <wyqSwitch><attenuators>
      <attenuator name="AT1" attenuatorDefinitionID="att70" invertOutput="true">
        <maskBit physicalBitOffset="30">3</maskBit>
        <maskBit physicalBitOffset="10">1</maskBit>
        <maskBit physicalBitOffset="11">1</maskBit>
        <maskBit physicalBitOffset="99">-1</maskBit>
        <maskBit>0</maskBit>
        <maskBit physicalBitOffset="5">none</maskBit>
      </attenuator>
      <attenuator name="AT2"/>
    </attenuators></wyqSwitch>)");
  ASSERT_EQ(d.attenuators.size(), 2u);
  EXPECT_EQ(d.attenuators[0].name, "AT1");
  EXPECT_TRUE(d.attenuators[0].invertOutput);
  // The highest index is 3, so the list has four places. Index 1 is given twice and keeps 11,
  // index 2 is never given, and index 0 has no physical bit, so both of these hold -1. The entries
  // with index -1 and "none" are dropped.
  EXPECT_THAT(d.attenuators[0].bits, ElementsAre(-1, 11, -1, 30));
  EXPECT_TRUE(d.attenuators[1].bits.empty());
  EXPECT_THAT(d.wantedAttenuatorDefinitions, ElementsAre("att70"));
  // A negative index is skipped without a note; notes are kept for values above a limit.
  EXPECT_TRUE(d.outOfRange.empty());
}

// A wire without a type is left out on its own, but a wire with an unknown type removes its whole
// channel. BAD is lost because of "h2", although its first wire is readable. CH2 has no wires and
// is still kept.
TEST(DefinitionReader, MultiwireChannelsSkipUntypedWiresAndDropUnknownTypes) {
  ModuleDefinition d = ReadModule(R"(
    <wyqSwitch><multiWireChannels>
      <multiWireChannel name="CH1" isCurrentChannel="true">
        <subname type="H1">CH1H</subname><subname>ignored</subname><subname type="L4">CH1L</subname>
      </multiWireChannel>
      <multiWireChannel name="BAD"><subname type="H1">A</subname><subname type="h2">B</subname></multiWireChannel>
      <multiWireChannel name="CH2"/>
    </multiWireChannels></wyqSwitch>)");
  ASSERT_EQ(d.multiwireChannels.size(), 2u);
  const Multiwire& ch1 = d.multiwireChannels[0];
  EXPECT_EQ(ch1.name, "CH1");
  EXPECT_TRUE(ch1.isCurrentChannel);
  ASSERT_EQ(ch1.wires.size(), 2u);
  EXPECT_EQ(ch1.wires[0].name, "CH1H");
  EXPECT_EQ(ch1.wires[0].type, 0);
  EXPECT_EQ(ch1.wires[1].name, "CH1L");
  // The type name is stored as a number, with H1 as 0 and L4 as 7.
  EXPECT_EQ(ch1.wires[1].type, 7);
  EXPECT_EQ(d.multiwireChannels[1].name, "CH2");
}

// A remap needs both a readable key and an id. The entry with key "zz" and the one without an id
// leave no trace, neither in the map nor among the wanted ids.
TEST(DefinitionReader, RemapsReadHexKeysAndKeepTheLastEntry) {
  ModuleDefinition d = ReadModule(R"(
    <wyqSwitch>
      <relayDefinitionRemaps>
        <relayDefinitionRemap key="A" relayDefinitionID="formC"/>
        <relayDefinitionRemap key="11" relayDefinitionID="dpdt"/>
        <relayDefinitionRemap key="11" relayDefinitionID="spst"/>
        <relayDefinitionRemap key="zz" relayDefinitionID="never"/>
        <relayDefinitionRemap key="12"/>
      </relayDefinitionRemaps>
      <portRemaps>
        <portRemap from="0" to="5"/><portRemap from="1" to="b"/><portRemap from="1" to="2"/>
        <portRemap from="3"/><portRemap from="q" to="1"/>
      </portRemaps>
    </wyqSwitch>)");
  // Keys are hex: "A" is 10 and "11" is 17. Key 17 appears twice, and the later "spst" replaces
  // "dpdt".
  EXPECT_EQ(d.relayDefinitionRemaps, (std::map<int32_t, std::string>{{10, "formC"}, {17, "spst"}}));
  // Every readable remap makes its id wanted, also one a later remap replaces.
  EXPECT_THAT(d.wantedRelayDefinitions, ElementsAre("dpdt", "formC", "spst"));
  // Entries without a target or with an unreadable source add nothing, and source 1 ends with the
  // target of its last entry, 2.
  EXPECT_EQ(d.portRemaps, (std::map<int32_t, int32_t>{{0, 5}, {1, 2}}));
}

TEST(DefinitionReader, SystemLibrariesAndUnknownContainers) {
  ModuleDefinition d = ReadModule(R"(
    <wyqSwitch>
      <system>
        <manufacturer>
          Zelk  &amp;
  Co </manufacturer><model>KQ</model>
        <numColumns>8</numColumns><numRows>four</numRows>
      </system>
      <libraries>
        <library name="relays.dcf"/><library name="Common.dcf"/><library name="relays.dcf"/>
        <library/><notALibrary name="x.dcf"/>
      </libraries>
      <Relays><relay name="wrongCase"/></Relays>
      <somethingNew><relay name="ignored"/></somethingNew>
    </wyqSwitch>)");
  // Unlike channel names, system texts keep all their words: the line breaks and the double blank
  // shrink to single blanks, the ends are trimmed, and the entity becomes "&".
  EXPECT_EQ(d.system.manufacturer, "Zelk & Co") << "white space collapses";
  EXPECT_EQ(d.system.model, "KQ");
  EXPECT_EQ(d.system.numColumns, 8);
  // A count that is not a number keeps the default of -1.
  EXPECT_EQ(d.system.numRows, -1);
  // Uppercase letters sort before lowercase ones, so "Common.dcf" comes first although the file
  // names it second. The element without a name and the one with another tag add nothing.
  EXPECT_THAT(d.libraries, ElementsAre("Common.dcf", "relays.dcf")) << "byte order, each once";
  // Container names are case-sensitive, and an unknown container is skipped together with the
  // relays inside it.
  EXPECT_TRUE(d.relays.empty());
}

TEST(DefinitionReader, RootElementDecidesWhetherADocumentIsRead) {
  // Each case pairs a text with two separate answers, because a document can be readable without
  // being a template. A template needs both the right root name and the exact type "template", so
  // neither "Template" nor the foreign root passes.
  struct {
    const char* text;
    bool readable;
    bool isTemplate;
  } const cases[] = {
      {"<wyqSwitch/>", true, false},
      {"<?xml version=\"1.0\"?><!-- note --><wyqSwitch type=\"template\"/>", true, true},
      {"<wyqSwitch type=\"Template\"/>", true, false},
      {"<WyqSwitch><relays><relay name=\"K1\"/></relays></WyqSwitch>", false, false},
      {"<other type=\"template\"/>", false, false},
  };
  for (const auto& c : cases) {
    Document document;
    document.Parse(c.text);
    // A new definition for each case keeps the check for empty relays from seeing records of an
    // earlier case.
    ModuleDefinition definition;
    EXPECT_EQ(ReadModuleDefinition(document, definition), c.readable) << c.text;
    EXPECT_EQ(ReadLibraryDefinition(document, definition), c.readable) << c.text;
    EXPECT_EQ(IsTemplateDefinition(document), c.isTemplate) << c.text;
    EXPECT_TRUE(definition.relays.empty()) << c.text;
  }
  // This document was never parsed and has no root element; the functions must return false and
  // not follow a null pointer.
  Document empty;
  ModuleDefinition definition;
  EXPECT_FALSE(ReadModuleDefinition(empty, definition));
  EXPECT_FALSE(IsTemplateDefinition(empty));
}

TEST(DefinitionReader, HexAttributeReportsWhetherItWroteTheValue) {
  Document document;
  // The document owns the element it creates, so the test must not delete it.
  tinyxml2::XMLElement* element = document.NewElement("e");
  document.InsertEndChild(element);
  element->SetAttribute("good", "1f");
  element->SetAttribute("bad", "FFFFFFFF");
  // The start value differs from the 0x1f expected below, so a call that reported success without
  // writing would show.
  int32_t value = 7;
  EXPECT_EQ(ReadHexAttribute(element, "good", value), 0);
  EXPECT_EQ(value, 0x1f);
  // Return value 0 means written and 1 means left alone. "FFFFFFFF" does not fit a signed 32-bit
  // value, so it is refused like an absent attribute or a null element, and the value stays at
  // 0x1f through all three calls.
  EXPECT_EQ(ReadHexAttribute(element, "bad", value), 1);
  EXPECT_EQ(ReadHexAttribute(element, "absent", value), 1);
  EXPECT_EQ(ReadHexAttribute(nullptr, "good", value), 1);
  EXPECT_EQ(value, 0x1f);
}

// The text puts definitions before, after and next to the records that ask for them, and repeats
// ids with different content, so order and duplicates are checked together.
TEST(DefinitionReader, DefinitionsAreReadOnlyWhenWantedAndTheFirstOfAnIdStays) {
  ModuleDefinition d = ReadModule(R"(
    <wyqSwitch>
      <channelDefinitions>
        <channelDefinition id="late"><bandwidth>1</bandwidth></channelDefinition>
        <channelDefinition id="unnamed"><bandwidth>1</bandwidth></channelDefinition>
      </channelDefinitions>
      <relayDefinitionRemaps><relayDefinitionRemap key="1" relayDefinitionID="formC"/></relayDefinitionRemaps>
      <relayDefinitions>
        <relayDefinition id="formC">
          <channel channelDefinitionID="late">COM</channel>
          <relay name="K"><connection><common>COM</common><throw bitOffset="0">NO</throw></connection></relay>
          <passiveDevice name="R"/>
        </relayDefinition>
        <relayDefinition id="formC"><relay name="second"/></relayDefinition>
        <relayDefinition id="notWanted"><relay name="X"/></relayDefinition>
        <relayDefinition><relay name="noId"/></relayDefinition>
      </relayDefinitions>
      <attenuators><attenuator name="A" attenuatorDefinitionID="att"/></attenuators>
      <attenuatorDefinitions>
        <attenuatorDefinition id="att">
          <linearSetting step="10" offset="0.5" width="3"/>
          <linearSetting step="x" width="4"/>
          <dbSetting value="7">70</dbSetting>
          <dbSetting value="zz">10</dbSetting>
          <dbSetting value="1">ten</dbSetting>
          <dbSetting value="0x0"> 0 </dbSetting>
        </attenuatorDefinition>
        <attenuatorDefinition id="att"><dbSetting value="1">5</dbSetting></attenuatorDefinition>
      </attenuatorDefinitions>
    </wyqSwitch>)");
  // Only the first formC is stored. The second has an id already taken, "notWanted" is named by no
  // remap, and the last one has no id.
  ASSERT_EQ(d.relayDefinitions.size(), 1u);
  const RelayDefinition& formC = d.relayDefinitions.at("formC");
  ASSERT_EQ(formC.relays.size(), 2u);
  EXPECT_EQ(formC.relays[0].name, "K");
  EXPECT_EQ(formC.relays[1].name, "R");
  ASSERT_EQ(formC.channels.size(), 1u);
  EXPECT_EQ(formC.channels[0].name, "COM");
  EXPECT_TRUE(d.relays.empty()) << "definition relays are not module relays";

  // Relay definitions are read first, so "late" is wanted although it stands earlier.
  EXPECT_EQ(d.channelDefinitions.size(), 1u);
  EXPECT_EQ(d.channelDefinitions.at("late").bandwidth, 1.0);

  const AttenuatorDefinition& att = d.attenuatorDefinitions.at("att");
  // Repeated linearSetting elements are merged field by field. The second has an unreadable step
  // and no offset, so 10 and 0.5 stay from the first, while its width of 4 replaces 3.
  EXPECT_EQ(att.step, 10.0);
  EXPECT_EQ(att.offset, 0.5);
  EXPECT_EQ(att.width, 4);
  // A setting is kept only when both the pattern and the dB text can be read. That leaves 70 dB
  // with pattern 7 and 0 dB with pattern 0. The second definition with the same id would have
  // added 5 dB.
  ASSERT_EQ(att.settings.size(), 2u);
  EXPECT_EQ(att.settings[0].db, 70.0);
  EXPECT_EQ(att.settings[0].pattern, 7);
  EXPECT_EQ(att.settings[1].db, 0.0);
  EXPECT_EQ(att.settings[1].pattern, 0);
}

// Every field has a different value, so two fields swapped in the reader would fail here. A new
// field should get a value not yet used.
TEST(DefinitionReader, ChannelDefinitionReadsAllFourteenFields) {
  ModuleDefinition d = ReadModule(R"(
    <wyqSwitch>
      <channels><channel channelDefinitionID="sig">CH1</channel></channels>
      <channelDefinitions><channelDefinition id="sig">
        <acCurrentCarryMax>1</acCurrentCarryMax><acCurrentSwitchingMax>2</acCurrentSwitchingMax>
        <acPowerCarryMax>3</acPowerCarryMax><acPowerSwitchingMax>4</acPowerSwitchingMax>
        <acVoltageMax>5</acVoltageMax><bandwidth>6e6</bandwidth><impedance>50</impedance>
        <dcCurrentCarryMax>8</dcCurrentCarryMax><dcCurrentSwitchingMax>9</dcCurrentSwitchingMax>
        <dcPowerCarryMax>10</dcPowerCarryMax><dcPowerSwitchingMax>11</dcPowerSwitchingMax>
        <dcVoltageMax>12</dcVoltageMax><settlingTime>0.005</settlingTime>
        <wireMode>2</wireMode><wireMode>x</wireMode><impedanceTypo>1</impedanceTypo>
      </channelDefinition></channelDefinitions>
    </wyqSwitch>)");
  const ChannelDefinition& c = d.channelDefinitions.at("sig");
  EXPECT_EQ(c.acCurrentCarryMax, 1);
  EXPECT_EQ(c.acCurrentSwitchingMax, 2);
  EXPECT_EQ(c.acPowerCarryMax, 3);
  EXPECT_EQ(c.acPowerSwitchingMax, 4);
  EXPECT_EQ(c.acVoltageMax, 5);
  EXPECT_EQ(c.bandwidth, 6e6);
  // The unknown impedanceTypo element holds 1 and must not reach this field; element names are
  // compared in full.
  EXPECT_EQ(c.impedance, 50);
  EXPECT_EQ(c.dcCurrentCarryMax, 8);
  EXPECT_EQ(c.dcCurrentSwitchingMax, 9);
  EXPECT_EQ(c.dcPowerCarryMax, 10);
  EXPECT_EQ(c.dcPowerSwitchingMax, 11);
  EXPECT_EQ(c.dcVoltageMax, 12);
  EXPECT_EQ(c.settlingTime, 0.005);
  EXPECT_EQ(c.wireMode, 2) << "an unreadable repeat keeps the last readable value";
}

// Numbers that size a relay image or a bit list are refused beyond their limits, noted with the
// line, and not stored.
TEST(DefinitionReader, ValuesThatWouldGrowImagesBeyondTheLimitsAreRefused) {
  // Each body breaks exactly one limit, and the note is the whole text expected in outOfRange.
  // There are two limits: 65535 for bit offsets and 255 for a mask bit index, which would
  // otherwise set the length of the list.
  struct {
    const char* body;
    const char* note;
  } const cases[] = {
      {R"(<relays><relay><connection><throw bitOffset="65536">A</throw></connection></relay></relays>)",
       "line 2: throw bitOffset 65536 is beyond 65535"},
      {R"(<relays><relay><connection><throw complementOffset="99999999999">A</throw></connection></relay></relays>)",
       "line 2: throw complementOffset 99999999999 is beyond 65535"},
      {R"(<relays><relay><latchingReset bitOffset="2000000000"/></relay></relays>)",
       "line 2: latchingReset bitOffset 2000000000 is beyond 65535"},
      {R"(<parallelios><parallelio><bitOffset>70000</bitOffset></parallelio></parallelios>)",
       "line 2: bitOffset value 70000 is beyond 65535"},
      {R"(<attenuators><attenuator><maskBit physicalBitOffset="1">2147483647</maskBit></attenuator></attenuators>)",
       "line 2: maskBit index 2147483647 is beyond 255"},
      {R"(<attenuators><attenuator><maskBit physicalBitOffset="123456">0</maskBit></attenuator></attenuators>)",
       "line 2: maskBit physicalBitOffset 123456 is beyond 65535"},
  };
  for (const auto& c : cases) {
    // The line break after the root tag puts each body on the second line of the text, which is
    // the line the notes name.
    ModuleDefinition d = ReadModule(std::string("<wyqSwitch>\n") + c.body + "</wyqSwitch>");
    // The note must quote the number as written, also 99999999999, which is too large for 32 bits,
    // so the limit has to be checked before the value is narrowed.
    EXPECT_EQ(d.outOfRange, c.note);
    for (const Relay& relay : d.relays) {
      // A refused number leaves the default in place, as if the attribute were absent. The relay
      // and its throw are still stored, so the loops do find them.
      EXPECT_EQ(relay.resetIndex, -1);
      for (const Connection& connection : relay.connections) {
        EXPECT_EQ(connection.throws.at(0).bitOffset, -1);
        EXPECT_EQ(connection.throws.at(0).complementOffset, -1);
      }
    }
    for (const Pio& pio : d.parallelios) EXPECT_TRUE(pio.bitOffsets.empty());
    // In the last case the index 0 is valid and only the physical bit is too large; the list must
    // still stay empty.
    for (const Attenuator& attenuator : d.attenuators) EXPECT_TRUE(attenuator.bits.empty());
  }
  // The largest bit is accepted.
  ModuleDefinition d = ReadModule(
      R"(<wyqSwitch><relays><relay><connection><throw bitOffset="65535">A</throw></connection></relay></relays></wyqSwitch>)");
  EXPECT_TRUE(d.outOfRange.empty());
  // Together with the refused 65536 in the first case, this fixes the limit as inclusive.
  EXPECT_EQ(d.relays.at(0).connections.at(0).throws.at(0).bitOffset, 65535);
}

}  // namespace
}  // namespace dcf
