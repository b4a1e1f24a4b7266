#include "libzelk/switch/topology_builder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "libzelk/status/status.h"
#include "libzelk/utils/string_utils.h"

namespace switching {
namespace {

constexpr std::array<std::string_view, 4> kKeywords = {"", "_prev_", "_next_", "_com_"};

path::BaseChannel* GetOrCreateChannel(ChannelMap& channels, const std::string& name) {
  auto found = channels.find(name);
  if (found != channels.end()) return found->second.get();
  auto channel = std::make_unique<path::BaseChannel>(name);
  path::BaseChannel* created = channel.get();
  channels.emplace(name, std::move(channel));
  return created;
}

path::BaseChannel* FindChannel(const ChannelMap& channels, const std::string& name) {
  auto found = channels.find(name);
  return found != channels.end() ? found->second.get() : nullptr;
}

// Template expansion of one connection end: the new name for a connected definition name. Open
// contacts stay open.
std::string InstantiateEnd(const std::string& definitionName, const std::string& relayName) {
  if (!IsConnectedName(definitionName)) return definitionName;
  return relayName + "_" + definitionName;
}

// The relay definition a board key names, when both the remap and the definition exist.
const dcf::RelayDefinition* DefinitionForKey(const dcf::ModuleDefinition& definition,
                                             std::int32_t key) {
  auto remap = definition.relayDefinitionRemaps.find(key);
  if (remap == definition.relayDefinitionRemaps.end()) return nullptr;
  auto found = definition.relayDefinitions.find(remap->second);
  return found != definition.relayDefinitions.end() ? &found->second : nullptr;
}

// What one relay definition gives each position that carries it: per relay, the channel records
// its copy takes (those named by a connected end of the relay, each once, in the order of the
// first end that names it, records of one name in the definition's order), and its size.
struct DefinitionCopies {
  std::vector<std::vector<const dcf::Channel*>> records;  // per relay
  ExpansionSize size;
};

DefinitionCopies CopiesOf(const dcf::RelayDefinition& relayDefinition) {
  std::unordered_map<std::string_view, std::vector<const dcf::Channel*>> byName;
  for (const dcf::Channel& record : relayDefinition.channels) {
    byName[record.name].push_back(&record);
  }
  DefinitionCopies copies;
  ExpansionSize& size = copies.size;
  size.relays = relayDefinition.relays.size();
  for (const dcf::Relay& relay : relayDefinition.relays) {
    std::vector<const dcf::Channel*>& records = copies.records.emplace_back();
    std::unordered_set<std::string_view> named;
    auto name = [&](const std::string& end) {
      size.text_bytes += end.size();
      if (!IsConnectedName(end) || !named.insert(end).second) return;
      auto found = byName.find(end);
      if (found != byName.end()) {
        records.insert(records.end(), found->second.begin(), found->second.end());
      }
    };
    size.text_bytes += relay.relayClass.size();
    for (const dcf::Connection& connection : relay.connections) {
      name(connection.common);
      for (const dcf::Throw& position : connection.throws) name(position.channel);
      size.throws += connection.throws.size();
    }
    size.poles += relay.connections.size();
    size.records += records.size();
    for (const dcf::Channel* record : records) {
      size.text_bytes += record->name.size() + record->channelDefinitionID.size();
    }
  }
  return copies;
}

// The copies of each relay definition that a fitted position carries, worked out once each.
class DefinitionCopiesCache {
 public:
  const DefinitionCopies& Of(const dcf::RelayDefinition& relayDefinition) {
    auto [entry, added] = copies_.try_emplace(&relayDefinition);
    if (added) entry->second = CopiesOf(relayDefinition);
    return entry->second;
  }

 private:
  std::unordered_map<const dcf::RelayDefinition*, DefinitionCopies> copies_;
};

// What the boards expand into: each position that gets relays adds its definition's copies.
ExpansionSize MeasureExpansion(const dcf::ModuleDefinition& definition,
                               const std::vector<std::vector<std::int32_t>>& boardKeys,
                               DefinitionCopiesCache& cache) {
  ExpansionSize total;
  for (size_t board = 0; board < boardKeys.size(); ++board) {
    const std::vector<std::int32_t>& keys = boardKeys[board];
    for (size_t p = 0; p < keys.size(); ++p) {
      const auto position = static_cast<std::int32_t>(p);
      if (TemplateRelayBitOffset(static_cast<std::int32_t>(board), position) < 0) break;
      const dcf::RelayDefinition* relayDefinition = DefinitionForKey(definition, keys[p]);
      if (relayDefinition == nullptr) continue;
      const ExpansionSize& size = cache.Of(*relayDefinition).size;
      total.relays += size.relays;
      total.poles += size.poles;
      total.throws += size.throws;
      total.records += size.records;
      total.text_bytes += size.text_bytes;
    }
  }
  return total;
}

// The detail of a refused expansion: the first limit the size passes; empty within them all.
std::string ExpansionBeyondLimits(const ExpansionSize& size) {
  struct Limit {
    std::uint64_t ExpansionSize::*count;
    const char* what;
  };
  static constexpr Limit kLimits[] = {{&ExpansionSize::relays, "relays"},
                                      {&ExpansionSize::poles, "relay poles"},
                                      {&ExpansionSize::throws, "throws"},
                                      {&ExpansionSize::records, "channel records"},
                                      {&ExpansionSize::text_bytes, "bytes of names and texts"}};
  for (const Limit& limit : kLimits) {
    if (size.*limit.count > kMaxExpansion.*limit.count) {
      return "the relay definitions of the boards expand into more than " +
             std::to_string(kMaxExpansion.*limit.count) + " " + limit.what;
    }
  }
  return {};
}

// The throw index by which the connection joins X and Y directly (one is its common, the other a
// throw); -1 when it does not.
std::int32_t ThrowIndexBetween(const path::Connection* connection, const path::Channel* x,
                               const path::Channel* y) {
  if (connection->IsCommon(x)) return connection->GetThrowIndex(y);
  if (connection->IsCommon(y)) return connection->GetThrowIndex(x);
  return -1;
}

std::unique_ptr<path::MetaChannel> BuildMetaChannel(const dcf::Multiwire& record,
                                                    const ChannelMap& channels,
                                                    const std::string& prefix) {
  std::vector<path::BaseChannel*> wires(path::MetaChannel::kWireSlots, nullptr);
  for (const dcf::Wire& wire : record.wires) {
    path::BaseChannel* channel = FindChannel(channels, ResolveChannelReference(prefix, wire.name));
    if (channel == nullptr || wire.type < 0 || wire.type >= path::MetaChannel::kWireSlots) {
      return nullptr;
    }
    wires[static_cast<size_t>(wire.type)] = channel;
  }
  auto meta = std::make_unique<path::MetaChannel>(std::move(wires));
  meta->SetCurrentOnly(record.isCurrentChannel);
  return meta;
}

path::MetaConnection* AddMetaConnection(MultiwireConnectionList& metaConnections,
                                        path::MetaChannel* a, path::MetaChannel* b,
                                        std::vector<path::BaseConnection*> wireConnections,
                                        std::vector<std::int32_t> throwIndexes) {
  std::string name;
  for (size_t i = 0; i < wireConnections.size(); ++i) {
    if (i > 0) name += "/";
    name += wireConnections[i] != nullptr ? wireConnections[i]->Name() : std::string("-");
  }
  std::vector<std::vector<std::int32_t>> throwTable;  // one meta throw
  throwTable.push_back(std::move(throwIndexes));
  auto meta = std::make_unique<path::MetaConnection>(std::move(wireConnections),
                                                     std::move(throwTable));
  meta->SetCommon(a);
  meta->SetThrow(0, b);
  meta->SetName(std::move(name));
  path::MetaConnection* added = meta.get();
  metaConnections.push_back(std::move(meta));
  return added;
}

// What pairing multiwire channels asks of the single channels and of the multiwire channels built
// so far, each answered by a lookup. Every relay pole is in the connection list of its common and
// of each of its throws, so the partners of a wire are found from its own list.
class MultiwirePairing {
 public:
  explicit MultiwirePairing(const MultiwireChannelMap& built) {
    for (const auto& [name, channel] : built) Enter(channel.get());
  }

  // The first connection in the wire's connection list that joins it directly to the partner
  // (one of the two its common, the other a throw); null when none does.
  path::BaseConnection* DirectConnection(const path::BaseChannel* wire,
                                         const path::BaseChannel* partner) {
    const Partners& partners = PartnersOf(wire);
    const auto found = partners.find(partner);
    return found != partners.end() ? found->second : nullptr;
  }

  // The multiwire channels that BuildMetaConnection may join to the new channel, in name order:
  // those holding, in one slot where the new channel has a wire, that wire or a direct partner
  // of it. The slot chosen is the one with the fewest such channels.
  std::vector<path::MetaChannel*> Candidates(const path::MetaChannel& channel) {
    const auto wires = channel.GetWires();
    std::vector<std::int32_t> slots;
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(wires.size()); ++slot) {
      if (wires[slot] != nullptr) slots.push_back(slot);
    }
    if (slots.empty()) return {};  // without a wire it differs from no channel it can pair with
    std::ranges::sort(slots, {}, [&](std::int32_t slot) { return PartnersOf(wires[slot]).size(); });
    std::int32_t best = -1;
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (std::int32_t slot : slots) {
      const std::size_t count = CountHolders(slot, wires[slot], fewest);
      if (count < fewest) {
        best = slot;
        fewest = count;
      }
    }
    std::vector<path::MetaChannel*> candidates = unindexed_;
    auto add = [&](const path::Channel* wire) {
      const auto found = holders_[best].find(wire);
      if (found != holders_[best].end()) {
        candidates.insert(candidates.end(), found->second.begin(), found->second.end());
      }
    };
    add(wires[best]);
    for (const auto& [partner, connection] : PartnersOf(wires[best])) add(partner);
    std::ranges::sort(candidates, {}, &path::MetaChannel::Name);
    return candidates;
  }

  void Enter(path::MetaChannel* channel) {
    const auto wires = channel->GetWires();
    if (wires.size() < holders_.size()) {
      unindexed_.push_back(channel);  // pairs over fewer slots: always a candidate
      return;
    }
    for (size_t slot = 0; slot < holders_.size(); ++slot) {
      if (wires[slot] != nullptr) holders_[slot][wires[slot]].push_back(channel);
    }
  }

 private:
  using Partners = std::unordered_map<const path::Channel*, path::BaseConnection*>;

  const Partners& PartnersOf(const path::BaseChannel* wire) {
    auto [entry, added] = partners_.try_emplace(wire);
    if (!added) return entry->second;
    Partners& partners = entry->second;
    for (path::Connection* candidate : wire->GetConnections()) {
      auto* pole = dynamic_cast<path::BaseConnection*>(candidate);
      if (pole == nullptr) continue;
      auto note = [&](const path::Channel* partner) {
        if (partner != nullptr && partner != wire && !partners.contains(partner) &&
            ThrowIndexBetween(pole, wire, partner) >= 0) {
          partners.emplace(partner, pole);
        }
      };
      if (pole->IsCommon(wire)) {
        for (std::int32_t i = 0; i < pole->GetThrowCount(); ++i) note(pole->GetThrow(i));
      } else {
        note(pole->GetCommon());
      }
    }
    return partners;
  }

  // The multiwire channels holding the wire or one of its partners in the slot; counting stops
  // at the limit.
  std::size_t CountHolders(std::int32_t slot, const path::BaseChannel* wire, std::size_t limit) {
    auto holders = [&](const path::Channel* held) -> std::size_t {
      const auto found = holders_[slot].find(held);
      return found != holders_[slot].end() ? found->second.size() : 0;
    };
    std::size_t count = holders(wire);
    for (const auto& [partner, connection] : PartnersOf(wire)) {
      if (count >= limit) break;
      count += holders(partner);
    }
    return count;
  }

  std::unordered_map<const path::BaseChannel*, Partners> partners_;
  std::array<std::unordered_map<const path::Channel*, std::vector<path::MetaChannel*>>,
             path::MetaChannel::kWireSlots>
      holders_;
  std::vector<path::MetaChannel*> unindexed_;
};

// The multiwire connection joining A and B wire by wire, when every wire that differs between them
// is joined directly by one relay's poles; null otherwise.
path::MetaConnection* BuildMetaConnection(MultiwireConnectionList& metaConnections,
                                          MultiwirePairing& pairing, path::MetaChannel* a,
                                          path::MetaChannel* b) {
  const std::int32_t count = std::min(a->CompareWires(*b), path::MetaChannel::kWireSlots);
  if (count <= 0) return nullptr;
  const auto wiresA = a->GetWires();
  const auto wiresB = b->GetWires();
  auto differs = [&](std::int32_t slot) { return wiresA[slot] != wiresB[slot]; };

  std::vector<path::BaseConnection*> wireConnections(static_cast<size_t>(count), nullptr);
  std::vector<std::int32_t> throwIndexes(static_cast<size_t>(count), -1);
  for (std::int32_t i = 0; i < count; ++i) {
    if (!differs(i) || wireConnections[i] != nullptr) continue;
    path::BaseConnection* pole = pairing.DirectConnection(wiresA[i], wiresB[i]);
    if (pole == nullptr) return nullptr;
    wireConnections[i] = pole;
    throwIndexes[i] = ThrowIndexBetween(pole, wiresA[i], wiresB[i]);
    // The relay's other poles serve the other wires.
    for (std::int32_t j = 0; j < count; ++j) {
      if (!differs(j)) continue;
      for (path::Connection* sibling : pole->GetSiblings()) {
        auto* siblingPole = dynamic_cast<path::BaseConnection*>(sibling);
        if (siblingPole == nullptr || siblingPole == pole) continue;
        const std::int32_t siblingThrow = ThrowIndexBetween(siblingPole, wiresA[j], wiresB[j]);
        if (siblingThrow < 0) continue;
        wireConnections[j] = siblingPole;
        throwIndexes[j] = siblingThrow;
      }
    }
  }
  return AddMetaConnection(metaConnections, a, b, std::move(wireConnections),
                           std::move(throwIndexes));
}

// Rest level of a drive bit: the level at which the relay is not energised (1 for inverted drive).
bool OpenLevel(const dcf::Throw& position) {
  const bool normallyClosed = position.type == dcf::kThrowNormallyClosed;
  return normallyClosed == position.activeHigh;
}

// The polarity and read-back masks of one output bit.
void QualifyBit(const SlotImages& images, std::int32_t bit, bool inverted, bool readBackAvailable,
                bool readBackInverted) {
  if (inverted) images.polarityMask.SetBit(bit);
  if (readBackAvailable) {
    images.readBackAvailableMask.SetBit(bit);
    images.readBackInvertedMask.WriteBit(bit, readBackInverted);
  }
}

// An output bit that rests at restLevel: a rest level of 1 is an inverted bit.
void MarkBit(const SlotImages& images, std::int32_t bit, bool restLevel, bool readBackAvailable,
             bool readBackInverted) {
  QualifyBit(images, bit, restLevel, readBackAvailable, readBackInverted);
  images.resetImage.WriteBit(bit, restLevel);
}

// The bit pattern of the definition's smallest dB setting (the first of equal ones); -1 for none.
std::int64_t RestPattern(const dcf::AttenuatorDefinition& definition) {
  const dcf::DbSetting* smallest = nullptr;
  for (const dcf::DbSetting& setting : definition.settings) {
    if (smallest == nullptr || setting.db < smallest->db) smallest = &setting;
  }
  return smallest != nullptr ? smallest->pattern : -1;
}

// One relay's bits in the images: the rest level, polarity and read-back of each of its drive and
// complement bits (an internal relay's are left alone), its name when one bit of its own drives
// it, its latch-reset bit. Raises highestBit to its highest bit and appends the drive bits of a
// relay with an empty class to candidateBits.
void MarkRelay(const SlotImages& images, const dcf::Relay& relay, std::int32_t& highestBit,
               std::vector<std::int32_t>& candidateBits) {
  const bool internal = IsInternalRelay(relay);
  std::int32_t firstDrive = -1;
  std::int32_t firstComplement = -1;
  bool mixed = false;
  auto note = [&](std::int32_t bit, std::int32_t& first) {
    highestBit = std::max(highestBit, bit);
    if (first < 0) {
      first = bit;
    } else if (bit != first) {
      mixed = true;
    }
  };
  for (const dcf::Connection& connection : relay.connections) {
    for (const dcf::Throw& position : connection.throws) {
      if (position.bitOffset >= 0) note(position.bitOffset, firstDrive);
      if (position.complementOffset >= 0) note(position.complementOffset, firstComplement);
      if (!internal) {
        const bool restLevel = OpenLevel(position);
        if (position.bitOffset >= 0) {
          MarkBit(images, position.bitOffset, restLevel, position.readBackAvailable,
                  position.readBackInverted);
        }
        if (position.complementOffset >= 0) {
          MarkBit(images, position.complementOffset, !restLevel, position.readBackAvailable,
                  position.readBackInverted);
        }
      }
      if (relay.relayClass.empty()) candidateBits.push_back(position.bitOffset);
    }
  }
  if (relay.resetIndex < 0) {
    // Only a relay driven by one bit of its own can be switched by name.
    if (!mixed && !relay.name.empty()) {
      if (firstDrive >= 0) images.driveBits.emplace(relay.name, firstDrive);
      if (firstComplement >= 0) images.complementBits.emplace(relay.name, firstComplement);
    }
  } else if (!internal) {
    images.resetImage.SetBit(relay.resetIndex);
    images.latchResetMask.SetBit(relay.resetIndex);
  }
}

// The relay names of the candidate bits: the first name in name order that owns each bit, with
// the slot's prefix, each once.
void ListRelayNames(const SlotImages& images, const std::vector<std::int32_t>& candidateBits,
                    std::vector<std::string>& relayNames, std::int32_t slotNumber) {
  std::unordered_map<std::int32_t, const std::string*> nameOfBit;
  for (const auto& [name, bit] : images.driveBits) nameOfBit.emplace(bit, &name);
  std::set<std::string, std::less<>> listed(relayNames.begin(), relayNames.end());
  const std::string prefix = slotNumber == -1 ? "" : utils::slotPrefix(slotNumber);
  for (std::int32_t bit : candidateBits) {
    auto found = nameOfBit.find(bit);
    if (found == nameOfBit.end()) continue;
    std::string text = prefix + *found->second;
    if (listed.insert(text).second) relayNames.push_back(std::move(text));
  }
}

// Parallel I/O lines rest at their inactive level.
void MarkParallelIOs(const SlotImages& images, const dcf::ModuleDefinition& definition) {
  for (const dcf::Pio& pio : definition.parallelios) {
    for (std::int32_t bit : pio.bitOffsets) {
      if (bit >= 0) {
        MarkBit(images, bit, pio.invertOutput, pio.readBackAvailable, pio.readBackInverted);
      }
    }
  }
}

// An attenuator's bits rest at its smallest dB setting's pattern.
void MarkAttenuators(const SlotImages& images, const dcf::ModuleDefinition& definition) {
  for (const dcf::Attenuator& attenuator : definition.attenuators) {
    auto found = definition.attenuatorDefinitions.find(attenuator.attenuatorDefinitionID);
    if (found == definition.attenuatorDefinitions.end()) continue;
    const std::int64_t pattern = RestPattern(found->second);
    std::int32_t i = 0;
    for (std::int32_t bit : attenuator.bits) {
      if (bit < 0) continue;
      QualifyBit(images, bit, attenuator.invertOutput, attenuator.readBackAvailable,
                 attenuator.readBackInverted);
      if (pattern >= 0) images.resetImage.WriteBit(bit, i < 32 && ((pattern >> i) & 1) != 0);
      ++i;
    }
  }
}

}  // namespace

int ClassifyChannelReference(std::string_view name) {
  if (!name.starts_with("_")) return kLocalReference;
  if (name.starts_with(kKeywords[kCommonToAll])) return kCommonToAll;
  if (name.starts_with(kKeywords[kPreviousSlot])) return kPreviousSlot;
  if (name.starts_with(kKeywords[kNextSlot])) return kNextSlot;
  return kLocalReference;
}

std::string StripReferencePrefix(std::string_view name, int kind) {
  if (kind <= kLocalReference || kind > kCommonToAll) return std::string(name);
  const std::string_view keyword = kKeywords[static_cast<size_t>(kind)];
  const size_t at = name.find(keyword);
  if (at == std::string_view::npos) return std::string(name);
  return std::string(name.substr(at + keyword.size()));
}

std::string OffsetFirstNumber(std::string_view text, std::int32_t delta) {
  const size_t begin = text.find_first_of("0123456789");
  if (begin == std::string_view::npos) return {};
  size_t end = begin;
  std::int64_t value = 0;
  constexpr std::int64_t kCap = std::int64_t{1} << 40;  // more than any slot number
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
    value = std::min(value * 10 + (text[end] - '0'), kCap);
    ++end;
  }
  return std::string(text.substr(0, begin)) + std::to_string(value + delta) +
         std::string(text.substr(end));
}

std::string ResolveChannelReference(std::string_view prefix, std::string_view name) {
  const int kind = ClassifyChannelReference(name);
  if (kind == kLocalReference) return std::string(prefix) + std::string(name);
  const std::string rest = StripReferencePrefix(name, kind);
  if (kind == kCommonToAll) return rest;
  if (prefix.empty()) return std::string(name);
  const std::string neighbour = OffsetFirstNumber(prefix, kind == kPreviousSlot ? -1 : +1);
  if (neighbour.empty()) return std::string(prefix) + std::string(name);
  return neighbour + rest;
}

bool IsConnectedName(std::string_view name) { return !name.empty() && name != "OC"; }

bool IsInternalRelay(const dcf::Relay& relay) { return relay.relayClass == "internal"; }

std::int32_t TemplateRelayBitOffset(std::int32_t board, std::int32_t position) {
  if (position < 0 || position >= kTemplatePositions || board < 0 || board >= kTemplateBoards) {
    return -1;
  }
  return (position + 16 * board) * 8;
}

ExpansionSize MeasureRelayExpansion(const dcf::ModuleDefinition& definition,
                                    const std::vector<std::vector<std::int32_t>>& boardKeys) {
  DefinitionCopiesCache cache;
  return MeasureExpansion(definition, boardKeys, cache);
}

dcf::LoadStatus ExpandRelayDefinitions(dcf::ModuleDefinition& definition,
                                       const std::vector<std::vector<std::int32_t>>& boardKeys) {
  DefinitionCopiesCache cache;
  std::string beyond = ExpansionBeyondLimits(MeasureExpansion(definition, boardKeys, cache));
  if (!beyond.empty()) return {kErrConfigFileMalformed, std::move(beyond)};

  const bool namesCarryBoard = boardKeys.size() >= 2;
  auto namedPosition = [&](std::int32_t position) -> std::int64_t {
    auto remap = definition.portRemaps.find(position);
    return remap != definition.portRemaps.end() ? remap->second : position;
  };

  for (size_t board = 0; board < boardKeys.size(); ++board) {
    const std::vector<std::int32_t>& keys = boardKeys[board];
    const auto n = static_cast<std::int64_t>(keys.size());
    auto onBoard = [n](std::int64_t u) { return u >= 0 && u < n; };

    // Running numbers per named position: below 0 while a single relay lands there.
    std::vector<std::int32_t> counters(keys.size(), -2);
    for (std::int32_t p = 0; p < n; ++p) {
      const dcf::RelayDefinition* relayDefinition = DefinitionForKey(definition, keys[p]);
      if (relayDefinition == nullptr) continue;
      const std::int64_t u = namedPosition(p);
      if (!onBoard(u) || counters[u] >= 0) continue;
      if (relayDefinition->relays.size() < 2) {
        ++counters[u];
      } else {
        counters[u] = 0;
      }
    }

    for (std::int32_t p = 0; p < n; ++p) {
      const dcf::RelayDefinition* relayDefinition = DefinitionForKey(definition, keys[p]);
      const std::int32_t base = TemplateRelayBitOffset(static_cast<std::int32_t>(board), p);
      if (relayDefinition == nullptr || base < 0) continue;
      const DefinitionCopies& copies = cache.Of(*relayDefinition);
      // The bits follow the physical position, the name the remapped one.
      const std::int64_t u = namedPosition(p);
      const std::string baseName = "SW" +
                                   (namesCarryBoard ? std::to_string(board + 1) + "_" : "") +
                                   std::to_string(u + 1);
      std::int32_t g = onBoard(u) ? counters[u] : -1;
      for (size_t r = 0; r < relayDefinition->relays.size(); ++r) {
        dcf::Relay copy = relayDefinition->relays[r];
        copy.name = g < 0 ? baseName : baseName + "_" + std::to_string(++g);
        for (dcf::Connection& connection : copy.connections) {
          connection.common = InstantiateEnd(connection.common, copy.name);
          for (dcf::Throw& position : connection.throws) {
            position.channel = InstantiateEnd(position.channel, copy.name);
            if (position.bitOffset >= 0) position.bitOffset += base;
            if (position.complementOffset >= 0) position.complementOffset += base;
          }
        }
        if (copy.resetIndex >= 0) copy.resetIndex += base;
        for (const dcf::Channel* record : copies.records[r]) {
          dcf::Channel& channel = definition.channels.emplace_back(*record);
          channel.name = InstantiateEnd(record->name, copy.name);
        }
        definition.relays.push_back(std::move(copy));
      }
      // A second definition on the same named position goes on numbering.
      if (onBoard(u)) counters[u] = g;
    }
  }
  return {};
}

void BuildRelayConnections(ChannelMap& channels, ConnectionList& connections,
                           const dcf::ModuleDefinition& definition,
                           const CharacteristicsIndex& characteristics,
                           const std::string& slotPrefix, std::int32_t slotIndex) {
  for (const dcf::Relay& relay : definition.relays) {
    const std::string relayName = slotPrefix + (relay.name.empty() ? "?" : relay.name);
    std::vector<path::Connection*> poles;
    for (const dcf::Connection& record : relay.connections) {
      const bool hasCommon = IsConnectedName(record.common);
      if (relay.throwsAreMutuallyExclusive && !hasCommon) continue;
      std::vector<const dcf::Throw*> wired;
      for (const dcf::Throw& position : record.throws) {
        if (IsConnectedName(position.channel)) wired.push_back(&position);
      }
      if (wired.empty()) continue;

      auto pole = std::make_unique<path::BaseConnection>(static_cast<std::int32_t>(wired.size()));
      pole->SetThrowsCombinable(!relay.throwsAreMutuallyExclusive);
      pole->SetModuleIndex(slotIndex);
      pole->SetName(relayName);
      if (hasCommon) {
        path::BaseChannel* common =
            GetOrCreateChannel(channels, ResolveChannelReference(slotPrefix, record.common));
        common->AddConnection(pole.get());
        pole->SetCommon(common);
      }
      for (size_t i = 0; i < wired.size(); ++i) {
        const dcf::Throw& position = *wired[i];
        const auto index = static_cast<std::int32_t>(i);
        path::BaseChannel* channel =
            GetOrCreateChannel(channels, ResolveChannelReference(slotPrefix, position.channel));
        channel->AddConnection(pole.get());
        pole->SetThrow(index, channel);
        pole->SetThrowBits(index, position.bitOffset, position.activeHigh,
                           position.type == dcf::kThrowNormallyClosed);
        if (position.complementOffset >= 0) pole->SetComplementBit(index, position.complementOffset);
      }
      if (relay.resetIndex >= 0) pole->SetResetBit(relay.resetIndex, relay.automaticReset);
      poles.push_back(pole.get());
      connections.push_back(std::move(pole));
    }
    if (poles.size() >= 2) {
      for (size_t i = 0; i < poles.size(); ++i) {
        poles[i]->SetName(relayName + "#" + std::to_string(i));
      }
    }
    // One list of the relay's poles, which all of them hold.
    if (!poles.empty()) {
      auto* first = static_cast<path::BaseConnection*>(poles.front());
      first->SetSiblings(poles);
      for (path::Connection* pole : poles) {
        static_cast<path::BaseConnection*>(pole)->ShareSiblings(*first);
      }
    }
  }

  for (auto& [name, channel] : channels) channel->FinalizeConnections(true);

  for (const dcf::Channel& record : definition.channels) {
    path::BaseChannel* channel =
        FindChannel(channels, ResolveChannelReference(slotPrefix, record.name));
    if (channel == nullptr) continue;
    channel->SetNeverInUse(record.neverIsInUse);
    channel->InitEndpointAllowed(!record.isConfiguration);
    channel->SetScanEndpointAllowed(!record.isScanConfiguration);
    channel->InitSource(record.isSource);
    auto index = characteristics.find(record.channelDefinitionID);
    if (index != characteristics.end()) channel->SetCharacteristicsIndex(index->second);
  }
}

void BuildMultiwireChannels(const ChannelMap& channels, MultiwireChannelMap& multiwireChannels,
                            MultiwireConnectionList& multiwireConnections,
                            const dcf::ModuleDefinition& definition,
                            const std::string& slotPrefix) {
  MultiwirePairing pairing(multiwireChannels);
  for (const dcf::Multiwire& record : definition.multiwireChannels) {
    std::string name = ResolveChannelReference(slotPrefix, record.name);
    if (multiwireChannels.count(name) != 0) continue;
    std::unique_ptr<path::MetaChannel> channel = BuildMetaChannel(record, channels, slotPrefix);
    if (channel == nullptr) continue;
    for (path::MetaChannel* other : pairing.Candidates(*channel)) {
      path::MetaConnection* joined =
          BuildMetaConnection(multiwireConnections, pairing, channel.get(), other);
      if (joined == nullptr) continue;
      channel->AddConnection(joined);
      other->AddConnection(joined);
    }
    channel->SetName(name);
    pairing.Enter(channel.get());
    multiwireChannels.emplace(std::move(name), std::move(channel));
  }
  for (auto& [name, channel] : multiwireChannels) channel->FinalizeConnections(true);
}

SlotImages SlotImagesOf(SwitchModuleStore& store, std::int32_t slotIndex) {
  return {store.DriveBitMap(slotIndex),           store.ComplementBitMap(slotIndex),
          store.ResetImage(slotIndex),            store.LatchResetMask(slotIndex),
          store.PolarityMask(slotIndex),          store.ReadBackAvailableMask(slotIndex),
          store.ReadBackInvertedMask(slotIndex)};
}

void BuildRelayImages(const SlotImages& images, const dcf::ModuleDefinition& definition,
                      std::vector<std::string>& relayNames, std::int32_t slotNumber) {
  std::int32_t highestBit = -1;
  std::vector<std::int32_t> candidateBits;
  for (const dcf::Relay& relay : definition.relays) {
    MarkRelay(images, relay, highestBit, candidateBits);
  }
  ListRelayNames(images, candidateBits, relayNames, slotNumber);
  MarkParallelIOs(images, definition);
  MarkAttenuators(images, definition);

  // The image covers every relay bit, also one that rests at 0.
  if (highestBit >= 0 && images.resetImage.BitCapacity() <= highestBit) {
    images.resetImage.ClearBit(highestBit);
  }
}

}  // namespace switching
