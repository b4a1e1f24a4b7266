// A small switch module document for the channel and relay tests. Relays join COM to CH1 to CH4:
// K1 (bit 0) reads back, K2 (bit 1) reads back inverted, K3 drives bit 2 with complement bit 3,
// K4 drives bit 4 alone; two-pole KP (bit 8) joins W1_H and W1_L to PH and PL. Channel CH1 has the
// characteristics "fast" (1 to 13 in field order), W1_L "slow" (101 to 113); CH2 names a
// definition that no document gives; CH3 is a source, CH4 a scan configuration channel, COM and
// W1_L are configuration channels; W1 is a current-only two-wire channel.
#pragma once

#include <string>

namespace switch_test {

inline std::string Characteristics(const char* id, int first) {
  static const char* const kFields[] = {
      "acCurrentCarryMax",   "acCurrentSwitchingMax", "acPowerCarryMax",
      "acPowerSwitchingMax", "acVoltageMax",          "bandwidth",
      "impedance",           "dcCurrentCarryMax",     "dcCurrentSwitchingMax",
      "dcPowerCarryMax",     "dcPowerSwitchingMax",   "dcVoltageMax",
      "settlingTime"};
  std::string text = std::string("<channelDefinition id=\"") + id + "\">";
  int value = first;
  for (const char* field : kFields) {
    text += std::string("<") + field + ">" + std::to_string(value++) + "</" + field + ">";
  }
  return text + "<wireMode>7</wireMode></channelDefinition>";
}

inline std::string TestModuleDocument() {
  return R"(<wyqSwitch>
  <system><manufacturer>Test Co</manufacturer><model>T1</model>
    <numColumns>3</numColumns><numRows>2</numRows></system>
  <relays>
    <relay name="K1"><connection><common>COM</common><throw bitOffset="0" readBackAvailable="true">CH1</throw></connection></relay>
    <relay name="K2"><connection><common>COM</common><throw bitOffset="1" readBackAvailable="true" readBackInverted="true">CH2</throw></connection></relay>
    <relay name="K3"><connection><common>COM</common><throw bitOffset="2" complementOffset="3">CH3</throw></connection></relay>
    <relay name="K4"><connection><common>COM</common><throw bitOffset="4">CH4</throw></connection></relay>
    <relay name="KP"><connection><common>PH</common><throw bitOffset="8">W1_H</throw></connection>
      <connection><common>PL</common><throw bitOffset="8">W1_L</throw></connection></relay>
  </relays>
  <channels>
    <channel isConfiguration="false" channelDefinitionID="fast">CH1</channel>
    <channel isConfiguration="false" channelDefinitionID="nowhere">CH2</channel>
    <channel isConfiguration="false" isSource="true">CH3</channel>
    <channel isConfiguration="false" isScanConfiguration="true">CH4</channel>
    <channel>COM</channel>
    <channel isConfiguration="false">W1_H</channel>
    <channel channelDefinitionID="slow">W1_L</channel>
  </channels>
  <multiWireChannels>
    <multiWireChannel name="W1" isCurrentChannel="true"><subname type="H1">W1_H</subname><subname type="L1">W1_L</subname></multiWireChannel>
  </multiWireChannels>
  <channelDefinitions>)" +
         Characteristics("fast", 1) + Characteristics("slow", 101) +
         R"(</channelDefinitions>
</wyqSwitch>)";
}

}  // namespace switch_test
