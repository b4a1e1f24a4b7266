/*
 * Copies the parsed XML tree of a definition document into a ModuleDefinition. Module content is
 * read first and records which relay, attenuator and channel definitions it refers to; the
 * definition readers then keep just the elements whose id was recorded. All state shared between
 * these steps lives in the ModuleDefinition, so separate calls on several documents build up one
 * result. Unreadable numbers mostly leave a field at its default, while bounded numbers above
 * their limit are noted in outOfRange for the caller to check.
 */
#include "libzelk/dcf/reader.h"

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "libzelk/dcf/value_forms.h"

namespace dcf {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;
using tinyxml2::XMLText;

// For an element, Value() is its tag name; the comparison is exact and case-sensitive.
bool NameIs(const XMLElement* element, const char* name) {
  return std::strcmp(element->Value(), name) == 0;
}

// The element when the node is an element of that name, else null.
const XMLElement* Accept(const XMLNode* node, const char* name) {
  // ToElement() is null for text and comment nodes, so readers can be given any child node and
  // need no check of their own.
  const XMLElement* element = node != nullptr ? node->ToElement() : nullptr;
  return element != nullptr && NameIs(element, name) ? element : nullptr;
}

const XMLElement* RootElement(const XMLDocument& document) {
  // Taking the first child element skips an XML declaration or comments ahead of the root.
  const XMLElement* root = document.FirstChildElement();
  return root != nullptr && NameIs(root, "wyqSwitch") ? root : nullptr;
}

// The element's direct text children joined in order.
std::string ElementText(const XMLElement* element) {
  std::string text;
  // Joining the parts matters when a comment splits the text: "1", a comment and "2" read as "12".
  // Text inside nested elements is not included.
  for (const XMLNode* child = element->FirstChild(); child; child = child->NextSibling()) {
    if (const XMLText* part = child->ToText()) text += part->Value();
  }
  return text;
}

// Calls visit(child) for every child node of the element, elements or not, in document order.
template <typename Visit>
void ForEachChild(const XMLElement* element, Visit visit) {
  for (const XMLNode* child = element->FirstChild(); child; child = child->NextSibling()) {
    visit(child);
  }
}

// Like ForEachChild but for elements alone, so visit may use the child without a null or type
// check. A return inside visit ends the visit of that one child, not the loop.
template <typename Visit>
void ForEachChildElement(const XMLElement* element, Visit visit) {
  for (const XMLElement* child = element->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    visit(child);
  }
}

// A missing attribute leaves the field as it was, so the default set by its type survives; an
// attribute that is present but empty replaces it with an empty string.
void ReadText(const XMLElement* element, const char* attribute, std::string& field) {
  if (const char* value = element->Attribute(attribute)) field = value;
}

// Both a missing attribute and a text that ParseDecimal cannot read keep the field's present
// value.
void ReadDecimal(const XMLElement* element, const char* attribute, int32_t& field) {
  if (const char* value = element->Attribute(attribute)) {
    if (auto number = ParseDecimal(value)) field = *number;
  }
}

// Follows the same rule as ReadDecimal: the field changes only when a number was read.
void ReadReal(const XMLElement* element, const char* attribute, double& field) {
  if (const char* value = element->Attribute(attribute)) {
    if (auto number = ParseReal(value)) field = *number;
  }
}

// The readers of one document set, sharing the definition they fill.
class Reader {
 public:
  // Keeps a reference, so the definition must outlive the reader. Nothing else is stored, which is
  // why a fresh Reader for each document continues where the last one stopped.
  explicit Reader(ModuleDefinition& definition) : definition_(definition) {}

  void ReadModuleContent(const XMLElement* root);
  void ReadDefinitions(const XMLElement* root);

 private:
  // The readers below return false for a node they do not take, which lets callers offer them
  // every child. ReadMultiwireChannel also returns false for an element it drops, and the
  // definition readers for an id that is not wanted. The callers in this class ignore the result.
  bool ReadLibrary(const XMLNode* node);
  bool ReadParallelIo(const XMLNode* node);
  bool ReadAttenuator(const XMLNode* node);
  bool ReadRelay(const XMLNode* node, std::vector<Relay>& relays);
  bool ReadConnection(const XMLNode* node, std::vector<Connection>& connections);
  bool ReadThrow(const XMLNode* node, std::vector<Throw>& throws);
  bool ReadChannel(const XMLNode* node, std::vector<Channel>& channels);
  bool ReadMultiwireChannel(const XMLNode* node);
  bool ReadPortRemap(const XMLNode* node);
  bool ReadRelayDefinitionRemap(const XMLNode* node);
  bool ReadSystem(const XMLNode* node);
  bool ReadRelayDefinition(const XMLNode* node);
  bool ReadAttenuatorDefinition(const XMLNode* node);
  bool ReadChannelDefinition(const XMLNode* node);

  // A number that sizes an image or a list: stored when readable and within [.., limit]; a
  // readable value above the limit is refused and noted instead.
  std::optional<int32_t> Bounded(const XMLElement* element, const char* what,
                                 std::optional<int64_t> value, int32_t limit);
  void ReadBitAttribute(const XMLElement* element, const char* attribute, int32_t& field);

  ModuleDefinition& definition_;
};

std::optional<int32_t> Reader::Bounded(const XMLElement* element, const char* what,
                                       std::optional<int64_t> value, int32_t limit) {
  // Only the upper side is reported. A missing value or one below the int32_t range is dropped
  // silently, and other negative values pass, so a caller that uses the result as an index must
  // test the sign itself.
  if (!value || *value < std::numeric_limits<int32_t>::min()) return std::nullopt;
  if (*value > limit) {
    // The first excess stays: later ones are refused as well but do not overwrite the note, so the
    // message points to the earliest place in reading order.
    if (definition_.outOfRange.empty()) {
      definition_.outOfRange = "line " + std::to_string(element->GetLineNum()) + ": " +
                               element->Value() + " " + what + " " + std::to_string(*value) +
                               " is beyond " + std::to_string(limit);
    }
    return std::nullopt;
  }
  return static_cast<int32_t>(*value);
}

void Reader::ReadBitAttribute(const XMLElement* element, const char* attribute,
                              int32_t& field) {
  const char* text = element->Attribute(attribute);
  if (text == nullptr) return;
  // The wide parse is needed so that a number such as 3000000000, which int32_t cannot hold, still
  // reaches the comparison with the limit and is reported there.
  if (auto bit = Bounded(element, attribute, ParseDecimalWide(text), kMaxBitOffset)) field = *bit;
}

// Dispatches each container under the root by its tag name. Containers may come in any order and
// may repeat, since their readers append to or insert into the definition. Relays and passive
// devices end up in the same list.
void Reader::ReadModuleContent(const XMLElement* root) {
  ForEachChildElement(root, [&](const XMLElement* container) {
    std::string_view name = container->Value();
    auto each = [&](auto read) { ForEachChild(container, read); };
    if (name == "libraries") {
      each([&](const XMLNode* n) { ReadLibrary(n); });
    } else if (name == "parallelios") {
      each([&](const XMLNode* n) { ReadParallelIo(n); });
    } else if (name == "attenuators") {
      each([&](const XMLNode* n) { ReadAttenuator(n); });
    } else if (name == "relays" || name == "passiveDevices") {
      each([&](const XMLNode* n) { ReadRelay(n, definition_.relays); });
    } else if (name == "relayDefinitionRemaps") {
      each([&](const XMLNode* n) { ReadRelayDefinitionRemap(n); });
    } else if (name == "portRemaps") {
      each([&](const XMLNode* n) { ReadPortRemap(n); });
    } else if (name == "channels") {
      each([&](const XMLNode* n) { ReadChannel(n, definition_.channels); });
    } else if (name == "multiWireChannels") {
      each([&](const XMLNode* n) { ReadMultiwireChannel(n); });
    } else {
      // No container of its own: the system element sits directly under the root, so the container
      // itself is passed. Elements with other names are turned away by ReadSystem.
      ReadSystem(container);
    }
  });
}

// Relay definitions need a pass of their own ahead of the others, because the channels inside them
// register further channel definition ids as wanted.
void Reader::ReadDefinitions(const XMLElement* root) {
  ForEachChildElement(root, [&](const XMLElement* container) {
    if (NameIs(container, "relayDefinitions")) {
      ForEachChild(container, [&](const XMLNode* n) { ReadRelayDefinition(n); });
    }
  });
  // By now the wanted channel ids are complete for this document. With a single pass, a
  // channelDefinitions container placed before relayDefinitions would be skipped for ids that only
  // a relay definition refers to.
  ForEachChildElement(root, [&](const XMLElement* container) {
    if (NameIs(container, "attenuatorDefinitions")) {
      ForEachChild(container, [&](const XMLNode* n) { ReadAttenuatorDefinition(n); });
    } else if (NameIs(container, "channelDefinitions")) {
      ForEachChild(container, [&](const XMLNode* n) { ReadChannelDefinition(n); });
    }
  });
}

bool Reader::ReadLibrary(const XMLNode* node) {
  const XMLElement* element = Accept(node, "library");
  if (element == nullptr) return false;
  // The loader later fetches these names as documents. A library element without a name adds
  // nothing.
  if (const char* name = element->Attribute("name")) definition_.libraries.insert(name);
  return true;
}

bool Reader::ReadParallelIo(const XMLNode* node) {
  const XMLElement* element = Accept(node, "parallelio");
  if (element == nullptr) return false;
  Pio pio;
  ReadText(element, "name", pio.name);
  // Attribute() gives null for a missing attribute and is passed on unchecked, so the flag helpers
  // have to accept null.
  pio.readBackAvailable = TrueFlag(element->Attribute("readBackAvailable"));
  pio.readBackInverted = TrueFlag(element->Attribute("readBackInverted"));
  pio.invertOutput = TrueFlag(element->Attribute("invertOutput"));
  // The results are not checked: ReadHexAttribute leaves its target alone on failure, so the
  // defaults of Pio remain.
  ReadHexAttribute(element, "errorSetValue", pio.errorSetValue);
  ReadHexAttribute(element, "errorClearValue", pio.errorClearValue);
  ReadHexAttribute(element, "errorMask", pio.errorMask);
  // A type other than these two words keeps the default type.
  if (const char* type = element->Attribute("type")) {
    if (std::strcmp(type, "hard") == 0) pio.type = kPioHard;
    if (std::strcmp(type, "soft") == 0) pio.type = kPioSoft;
  }
  ForEachChildElement(element, [&](const XMLElement* child) {
    if (NameIs(child, "bitOffset")) {
      // Offsets are appended in document order. One that is unreadable or beyond the limit adds no
      // entry, so the list's positions count accepted offsets only.
      auto bit = Bounded(child, "value", ParseDecimalWide(ElementText(child)), kMaxBitOffset);
      if (bit) pio.bitOffsets.push_back(*bit);
    } else if (NameIs(child, "boardNumber")) {
      if (auto number = ParseDecimal(ElementText(child))) pio.boardNumber = *number;
    }
  });
  definition_.parallelios.push_back(std::move(pio));
  return true;
}

bool Reader::ReadAttenuator(const XMLNode* node) {
  const XMLElement* element = Accept(node, "attenuator");
  if (element == nullptr) return false;
  Attenuator attenuator;
  ReadText(element, "name", attenuator.name);
  if (const char* id = element->Attribute("attenuatorDefinitionID")) {
    attenuator.attenuatorDefinitionID = id;
    // Registering the id here is what makes ReadAttenuatorDefinition keep the matching definition
    // later.
    definition_.wantedAttenuatorDefinitions.insert(id);
  }
  attenuator.readBackAvailable = TrueFlag(element->Attribute("readBackAvailable"));
  attenuator.readBackInverted = TrueFlag(element->Attribute("readBackInverted"));
  attenuator.invertOutput = TrueFlag(element->Attribute("invertOutput"));
  // Children are either mask bits or relays. A relay nested here joins the module's common relay
  // list instead of being stored in the attenuator.
  ForEachChild(element, [&](const XMLNode* child) {
    const XMLElement* maskBit = Accept(child, "maskBit");
    if (maskBit == nullptr) {
      ReadRelay(child, definition_.relays);
      return;
    }
    const char* physical = maskBit->Attribute("physicalBitOffset");
    if (physical == nullptr) return;
    auto offset = Bounded(maskBit, "physicalBitOffset", ParseDecimalWide(physical), kMaxBitOffset);
    // The element's text is the position in the mask and the attribute is the physical bit. The
    // limit on the index also bounds how far the vector below can grow.
    auto index = Bounded(maskBit, "index", ParseDecimalWide(ElementText(maskBit)), kMaxMaskBit);
    // The sign test must come before the cast to size_t, which would turn a negative index into a
    // huge one.
    if (!offset || !index || *index < 0) return;
    // Mask bits may come in any order, and gaps are filled with -1: index 0 with offset 8 followed
    // by index 3 with offset 11 gives 8, -1, -1, 11. A repeated index takes the later offset.
    if (attenuator.bits.size() <= static_cast<size_t>(*index)) attenuator.bits.resize(*index + 1, -1);
    attenuator.bits[*index] = *offset;
  });
  definition_.attenuators.push_back(std::move(attenuator));
  return true;
}

// Serves the module's relays, those nested in attenuators and those of relay definitions; the
// caller picks the list that receives the result.
bool Reader::ReadRelay(const XMLNode* node, std::vector<Relay>& relays) {
  const XMLElement* element = Accept(node, "relay");
  if (element == nullptr) element = Accept(node, "passiveDevice");
  if (element == nullptr) return false;
  Relay relay;
  ReadText(element, "name", relay.name);
  ReadText(element, "class", relay.relayClass);
  ForEachChild(element, [&](const XMLNode* child) {
    if (const XMLElement* exclusive = Accept(child, "throwsAreMutuallyExclusive")) {
      // Only the exact text "false" clears the flag; an element that is empty or holds other text
      // sets it.
      relay.throwsAreMutuallyExclusive = ElementText(exclusive) != "false";
    } else if (const XMLElement* reset = Accept(child, "latchingReset")) {
      ReadBitAttribute(reset, "bitOffset", relay.resetIndex);
      // Tested for presence first, so that a latchingReset without this attribute keeps the
      // default instead of what TrueFlag makes of null.
      if (const char* automatic = reset->Attribute("automaticReset")) {
        relay.automaticReset = TrueFlag(automatic);
      }
    } else {
      ReadConnection(child, relay.connections);
    }
  });
  relays.push_back(std::move(relay));
  return true;
}

bool Reader::ReadConnection(const XMLNode* node, std::vector<Connection>& connections) {
  const XMLElement* element = Accept(node, "connection");
  if (element == nullptr) return false;
  Connection connection;
  ForEachChild(element, [&](const XMLNode* child) {
    if (const XMLElement* common = Accept(child, "common")) {
      std::string word = FirstWord(ElementText(common));
      // An empty common element does not erase the default name.
      if (!word.empty()) connection.common = std::move(word);
    } else {
      // Any other child is offered as a throw; ReadThrow ignores what is not one.
      ReadThrow(child, connection.throws);
    }
  });
  connections.push_back(std::move(connection));
  return true;
}

bool Reader::ReadThrow(const XMLNode* node, std::vector<Throw>& throws) {
  const XMLElement* element = Accept(node, "throw");
  if (element == nullptr) return false;
  Throw position;
  position.channel = FirstWord(ElementText(element));
  // An offset that is missing, unreadable or beyond the limit leaves the default in place, and the
  // throw is still added.
  ReadBitAttribute(element, "bitOffset", position.bitOffset);
  ReadBitAttribute(element, "complementOffset", position.complementOffset);
  position.activeHigh = FalseFlag(element->Attribute("activeHigh"));
  position.readBackAvailable = TrueFlag(element->Attribute("readBackAvailable"));
  position.readBackInverted = TrueFlag(element->Attribute("readBackInverted"));
  // Unknown type words fall through both comparisons and keep the default of Throw.
  if (const char* type = element->Attribute("type")) {
    if (std::strcmp(type, "NC") == 0) position.type = kThrowNormallyClosed;
    if (std::strcmp(type, "NO") == 0) position.type = kThrowNormallyOpen;
  }
  throws.push_back(std::move(position));
  return true;
}

// Used for the module's own channels and for those inside relay definitions. In both cases the
// channel definition id is recorded as wanted, which is why channel definitions have to be read
// last.
bool Reader::ReadChannel(const XMLNode* node, std::vector<Channel>& channels) {
  const XMLElement* element = Accept(node, "channel");
  if (element == nullptr) return false;
  Channel channel;
  channel.name = FirstWord(ElementText(element));
  if (const char* id = element->Attribute("channelDefinitionID")) {
    channel.channelDefinitionID = id;
    definition_.wantedChannelDefinitions.insert(id);
  }
  channel.isConfiguration = FalseFlag(element->Attribute("isConfiguration"));
  channel.isScanConfiguration = TrueFlag(element->Attribute("isScanConfiguration"));
  channel.isSource = TrueFlag(element->Attribute("isSource"));
  channel.neverIsInUse = TrueFlag(element->Attribute("neverIsInUse"));
  channels.push_back(std::move(channel));
  return true;
}

// Wire type of a subname's type attribute, or -1.
int WireType(const char* type) {
  static constexpr std::array<const char*, kWireTypeCount> kTypes = {"H1", "L1", "H2", "L2",
                                                                     "H3", "L3", "H4", "L4"};
  // The position in the table is the wire type itself, so "H2" gives 2 and "L4" gives 7;
  // reordering the table would change the stored values.
  for (int i = 0; i < kWireTypeCount; ++i) {
    if (std::strcmp(type, kTypes[i]) == 0) return i;
  }
  return -1;
}

bool Reader::ReadMultiwireChannel(const XMLNode* node) {
  const XMLElement* element = Accept(node, "multiWireChannel");
  if (element == nullptr) return false;
  Multiwire multiwire;
  ReadText(element, "name", multiwire.name);
  multiwire.isCurrentChannel = TrueFlag(element->Attribute("isCurrentChannel"));
  // A plain loop instead of ForEachChildElement, because an unknown wire type must leave the whole
  // method, and a return inside a visitor would end only one visit.
  for (const XMLElement* child = element->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    if (!NameIs(child, "subname")) continue;
    const char* type = child->Attribute("type");
    // A subname without a type is skipped alone, unlike one with an unknown type.
    if (type == nullptr) continue;
    int wireType = WireType(type);
    if (wireType < 0) return false;  // an unknown wire type drops the whole channel
    multiwire.wires.push_back(Wire{FirstWord(ElementText(child)), wireType});
  }
  // Reached only when every type given was known, so no partly read channel is ever stored.
  definition_.multiwireChannels.push_back(std::move(multiwire));
  return true;
}

bool Reader::ReadPortRemap(const XMLNode* node) {
  const XMLElement* element = Accept(node, "portRemap");
  if (element == nullptr) return false;
  int32_t from = 0;
  int32_t to = 0;
  // ReadHexAttribute returns 0 on success. Both ends must be readable, otherwise no entry is made;
  // a repeated "from" takes the later "to".
  if (ReadHexAttribute(element, "from", from) == 0 && ReadHexAttribute(element, "to", to) == 0) {
    definition_.portRemaps[from] = to;
  }
  return true;
}

bool Reader::ReadRelayDefinitionRemap(const XMLNode* node) {
  const XMLElement* element = Accept(node, "relayDefinitionRemap");
  if (element == nullptr) return false;
  const char* id = element->Attribute("relayDefinitionID");
  int32_t key = 0;
  // The id becomes wanted only together with a readable key. Several keys may share one id, and a
  // repeated key takes the later id, while the earlier id stays wanted.
  if (id != nullptr && ReadHexAttribute(element, "key", key) == 0) {
    definition_.wantedRelayDefinitions.insert(id);
    definition_.relayDefinitionRemaps[key] = id;
  }
  return true;
}

bool Reader::ReadSystem(const XMLNode* node) {
  const XMLElement* element = Accept(node, "system");
  if (element == nullptr) return false;
  SystemInfo& system = definition_.system;
  // Reset before reading, so -1 marks a count that this element does not give or that cannot be
  // read, even if an earlier system element set one.
  system.numColumns = -1;
  system.numRows = -1;
  ForEachChildElement(element, [&](const XMLElement* child) {
    if (NameIs(child, "manufacturer")) {
      system.manufacturer = ElementText(child);
    } else if (NameIs(child, "model")) {
      system.model = ElementText(child);
    } else if (NameIs(child, "numColumns")) {
      if (auto number = ParseDecimal(ElementText(child))) system.numColumns = *number;
    } else if (NameIs(child, "numRows")) {
      if (auto number = ParseDecimal(ElementText(child))) system.numRows = *number;
    }
  });
  return true;
}

// The definition's id when the element has one that the definition set wants, else null.
const char* WantedId(const XMLElement* element, const std::set<std::string>& wanted) {
  // The set is filled by the readers of the module content and, for channels, of relay
  // definitions; an id registered after this test does not bring the element back.
  const char* id = element->Attribute("id");
  return id != nullptr && wanted.count(id) != 0 ? id : nullptr;
}

bool Reader::ReadRelayDefinition(const XMLNode* node) {
  const XMLElement* element = Accept(node, "relayDefinition");
  if (element == nullptr) return false;
  const char* id = WantedId(element, definition_.wantedRelayDefinitions);
  if (id == nullptr) return false;
  RelayDefinition relayDefinition;
  // Channels and relays may be mixed here; each goes to its own list in document order.
  ForEachChild(element, [&](const XMLNode* child) {
    if (Accept(child, "channel") != nullptr) {
      ReadChannel(child, relayDefinition.channels);
    } else {
      ReadRelay(child, relayDefinition.relays);
    }
  });
  // try_emplace keeps the first definition of an id. A later one with the same id is read and then
  // discarded, though the channel definition ids it named remain wanted.
  definition_.relayDefinitions.try_emplace(id, std::move(relayDefinition));
  return true;
}

bool Reader::ReadAttenuatorDefinition(const XMLNode* node) {
  const XMLElement* element = Accept(node, "attenuatorDefinition");
  if (element == nullptr) return false;
  const char* id = WantedId(element, definition_.wantedAttenuatorDefinitions);
  if (id == nullptr) return false;
  AttenuatorDefinition attenuatorDefinition;
  ForEachChildElement(element, [&](const XMLElement* child) {
    if (NameIs(child, "linearSetting")) {
      // Each attribute is independent: one that is missing or unreadable keeps its default while
      // the others are still taken.
      ReadReal(child, "step", attenuatorDefinition.step);
      ReadReal(child, "offset", attenuatorDefinition.offset);
      ReadDecimal(child, "width", attenuatorDefinition.width);
    } else if (NameIs(child, "dbSetting")) {
      int32_t pattern = 0;
      // A setting needs both its pattern and its dB value; without either, only this child is
      // skipped and the remaining settings are still read.
      if (ReadHexAttribute(child, "value", pattern) != 0) return;
      if (auto db = ParseReal(ElementText(child))) {
        attenuatorDefinition.settings.push_back(DbSetting{*db, pattern});
      }
    }
  });
  definition_.attenuatorDefinitions.try_emplace(id, std::move(attenuatorDefinition));
  return true;
}

bool Reader::ReadChannelDefinition(const XMLNode* node) {
  const XMLElement* element = Accept(node, "channelDefinition");
  if (element == nullptr) return false;
  const char* id = WantedId(element, definition_.wantedChannelDefinitions);
  if (id == nullptr) return false;
  ChannelDefinition channelDefinition;
  // Pairs each element name with the member it fills, so one loop handles them all. The count has
  // to match the entries: with too few, the remaining names would be null and reach strcmp in
  // NameIs.
  const std::array<std::pair<const char*, double ChannelDefinition::*>, 13> reals = {{
      {"acCurrentCarryMax", &ChannelDefinition::acCurrentCarryMax},
      {"acCurrentSwitchingMax", &ChannelDefinition::acCurrentSwitchingMax},
      {"acPowerCarryMax", &ChannelDefinition::acPowerCarryMax},
      {"acPowerSwitchingMax", &ChannelDefinition::acPowerSwitchingMax},
      {"acVoltageMax", &ChannelDefinition::acVoltageMax},
      {"bandwidth", &ChannelDefinition::bandwidth},
      {"impedance", &ChannelDefinition::impedance},
      {"dcCurrentCarryMax", &ChannelDefinition::dcCurrentCarryMax},
      {"dcCurrentSwitchingMax", &ChannelDefinition::dcCurrentSwitchingMax},
      {"dcPowerCarryMax", &ChannelDefinition::dcPowerCarryMax},
      {"dcPowerSwitchingMax", &ChannelDefinition::dcPowerSwitchingMax},
      {"dcVoltageMax", &ChannelDefinition::dcVoltageMax},
      {"settlingTime", &ChannelDefinition::settlingTime},
  }};
  ForEachChildElement(element, [&](const XMLElement* child) {
    if (NameIs(child, "wireMode")) {
      if (auto number = ParseDecimal(ElementText(child))) channelDefinition.wireMode = *number;
      return;
    }
    for (const auto& [name, field] : reals) {
      if (NameIs(child, name)) {
        if (auto number = ParseReal(ElementText(child))) channelDefinition.*field = *number;
        // The name has matched, so the search ends even when the number was unreadable and the
        // default stays.
        return;
      }
    }
  });
  definition_.channelDefinitions.try_emplace(id, channelDefinition);
  return true;
}

}  // namespace

// Returns false only for a wrong or missing root, before the definition is touched; problems
// deeper in the document do not change the result.
bool ReadModuleDefinition(const XMLDocument& document, ModuleDefinition& definition) {
  const XMLElement* root = RootElement(document);
  if (root == nullptr) return false;
  Reader(definition).ReadModuleContent(root);
  return true;
}

// Expects the wanted ids to be in the definition already, so for a module document it must follow
// ReadModuleDefinition. On a definition without wanted ids it stores nothing.
bool ReadLibraryDefinition(const XMLDocument& document, ModuleDefinition& definition) {
  const XMLElement* root = RootElement(document);
  if (root == nullptr) return false;
  Reader(definition).ReadDefinitions(root);
  return true;
}

// A document with the wrong root or without a type attribute counts as not being a template.
bool IsTemplateDefinition(const XMLDocument& document) {
  const XMLElement* root = RootElement(document);
  if (root == nullptr) return false;
  const char* type = root->Attribute("type");
  return type != nullptr && std::strcmp(type, "template") == 0;
}

// Returns 0 when the value was stored and 1 when the element is null, the attribute is missing or
// its text is not readable by ParseHex. On 1 the value is untouched, so callers can preset a
// default and ignore the result.
int ReadHexAttribute(const XMLElement* element, const char* attribute, int32_t& value) {
  const char* text = element != nullptr ? element->Attribute(attribute) : nullptr;
  if (text == nullptr) return 1;
  std::optional<int32_t> number = ParseHex(text);
  if (!number) return 1;
  value = *number;
  return 0;
}

}  // namespace dcf
