// Records of a switch module's definition documents (XML, root element "wyqSwitch").
//
// The readers in reader.h fill these from parsed documents; the topology builder turns them into
// the routing graph and the relay images, and the module loader takes the parallel I/O,
// attenuator, channel definition and system records from them. Integers are signed 32-bit, reals
// double precision, texts byte strings. Defaults are the values a field keeps when the document
// does not give it or gives it in a form that cannot be read.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dcf {

// Limits on the numbers a document may give for things that allocate: a relay image grows to hold
// its highest bit, and an attenuator's bit list grows to hold its highest mask bit. A document
// asking for more is refused as malformed rather than trusted with hundreds of megabytes.
//
// 65536 bits is 8 KiB of relay image per slot, far more than any module has: a template module's
// sixteen boards of sixteen one-byte positions use 2048 bits. Template expansion adds at most
// (11 + 16 * 15) * 8 = 2008 to a relay definition's offsets, which stays well bounded.
inline constexpr int32_t kMaxBitOffset = 65535;
// An attenuator's setting is a 32-bit pattern; mask bits beyond it rest at 0. 256 leaves room for
// any real attenuator while keeping the bit list small.
inline constexpr int32_t kMaxMaskBit = 255;

// Throw types.
inline constexpr int32_t kThrowNormallyClosed = 0;
inline constexpr int32_t kThrowNormallyOpen = 1;

// Parallel I/O types.
inline constexpr int32_t kPioHard = 0;
inline constexpr int32_t kPioSoft = 1;

// Element `system`.
struct SystemInfo {
  std::string manufacturer;
  std::string model;
  int32_t numColumns = -1;
  int32_t numRows = -1;
};

// Element `parallelio`.
struct Pio {
  std::string name;
  bool readBackAvailable = false;
  bool readBackInverted = false;
  bool invertOutput = false;
  int32_t errorSetValue = 0;
  int32_t errorClearValue = 0;
  int32_t errorMask = 0;
  int32_t type = kPioSoft;
  std::vector<int32_t> bitOffsets;
  int32_t boardNumber = -1;
};

// Element `attenuator`.
struct Attenuator {
  std::string name;
  std::string attenuatorDefinitionID;
  bool readBackAvailable = false;
  bool readBackInverted = false;
  bool invertOutput = false;
  // Entry m is the physical bit offset of mask bit m, -1 where no maskBit gives one.
  std::vector<int32_t> bits;
};

// One `dbSetting` of an attenuator definition.
struct DbSetting {
  double db = 0;
  int32_t pattern = 0;
};

// Element `attenuatorDefinition`, kept under its id.
struct AttenuatorDefinition {
  double step = 0;
  double offset = 0;
  int32_t width = 0;
  std::vector<DbSetting> settings;
};

// Element `throw`: one switched position of a relay connection.
struct Throw {
  std::string channel;
  int32_t bitOffset = -1;         // -1: no drive bit
  int32_t complementOffset = -1;  // -1: no complement bit
  bool activeHigh = true;
  bool readBackAvailable = false;
  bool readBackInverted = false;
  int32_t type = kThrowNormallyOpen;
};

// Element `connection`: one pole of a relay.
struct Connection {
  std::string common;
  std::vector<Throw> throws;
};

// Element `relay` or `passiveDevice`.
struct Relay {
  std::string name;
  // "internal" keeps the relay out of the relay images; an empty class makes its drive bits
  // candidates for the module's relay name list.
  std::string relayClass;
  bool throwsAreMutuallyExclusive = true;
  bool automaticReset = false;
  int32_t resetIndex = -1;  // -1: not latching
  std::vector<Connection> connections;
};

// Element `channel`.
struct Channel {
  std::string name;
  std::string channelDefinitionID;
  // A configuration channel may carry a route but not end one; channels are configuration
  // channels unless they say isConfiguration="false".
  bool isConfiguration = true;
  bool isScanConfiguration = false;
  bool isSource = false;
  bool neverIsInUse = false;
};

// Element `channelDefinition`, kept under its id: the characteristics of the channels naming it.
struct ChannelDefinition {
  double acCurrentCarryMax = 0;
  double acCurrentSwitchingMax = 0;
  double acPowerCarryMax = 0;
  double acPowerSwitchingMax = 0;
  double acVoltageMax = 0;
  double bandwidth = 0;
  double impedance = 0;
  double dcCurrentCarryMax = 0;
  double dcCurrentSwitchingMax = 0;
  double dcPowerCarryMax = 0;
  double dcPowerSwitchingMax = 0;
  double dcVoltageMax = 0;
  double settlingTime = 0;
  int32_t wireMode = 0;
};

// Element `subname`: one wire of a multiwire channel. Types 0..7 are H1 L1 H2 L2 H3 L3 H4 L4.
struct Wire {
  std::string name;
  int32_t type = 0;
};
inline constexpr int kWireTypeCount = 8;

// Element `multiWireChannel`.
struct Multiwire {
  std::string name;
  bool isCurrentChannel = false;
  std::vector<Wire> wires;
};

// Element `relayDefinition`, kept under its id: the relays a template module's board position
// carries, with channel records for their connection ends.
struct RelayDefinition {
  std::vector<Channel> channels;
  std::vector<Relay> relays;
};

// What the readers gather for one module from its module document and its library documents.
struct ModuleDefinition {
  SystemInfo system;
  std::set<std::string> libraries;
  std::vector<Pio> parallelios;
  std::vector<Attenuator> attenuators;
  std::vector<Relay> relays;
  std::vector<Channel> channels;
  std::vector<Multiwire> multiwireChannels;
  std::map<int32_t, std::string> relayDefinitionRemaps;  // board key -> relay definition id
  std::map<int32_t, int32_t> portRemaps;                  // board position -> named position
  std::set<std::string> wantedRelayDefinitions;
  std::set<std::string> wantedAttenuatorDefinitions;
  std::set<std::string> wantedChannelDefinitions;
  std::map<std::string, RelayDefinition> relayDefinitions;
  std::map<std::string, AttenuatorDefinition> attenuatorDefinitions;
  std::map<std::string, ChannelDefinition> channelDefinitions;

  // The first value the readers refused because it lies beyond the limits above ("line 12:
  // throw bitOffset 99999999 is beyond 65535"); empty when none. The refused value was not
  // stored. The loader turns a non-empty note into a malformed-document failure.
  std::string outOfRange;
};

}  // namespace dcf
