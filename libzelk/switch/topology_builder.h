// The switch topology builder: turns the definition records of one switch module into the routing
// graph (channels and relay connections, multiwire channels and their connections) and into the
// slot's relay images and relay name tables.
//
// All switch modules of a session share one graph, so every routing name carries its module's slot
// prefix ("3!K1") and relays of different modules meet where their channel names resolve to the
// same channel ("_com_ABUS" in every slot, "_next_X" of slot 3 and "_prev_X" of slot 4). The
// builder keeps no state and reports nothing but a template expansion beyond its bound
// (kMaxExpansion): what it cannot build it leaves out.
//
// A module is built by calling, in this order: ExpandRelayDefinitions (template modules only),
// BuildRelayConnections, BuildMultiwireChannels, BuildRelayImages.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/dcf/definition.h"
#include "libzelk/dcf/document_source.h"
#include "libzelk/path/channel.h"
#include "libzelk/path/connection.h"
#include "libzelk/path/route_table.h"
#include "libzelk/switch/switch_module_store.h"
#include "libzelk/utils/bit_mask.h"

namespace switching {

// The graph containers the builder fills: the route table's channels by full name and the
// connections it owns.
using ChannelMap = path::RouteTable::ChannelMap;
using ConnectionList = path::RouteTable::ConnectionList;
using MultiwireChannelMap = path::RouteTable::MultiwireChannelMap;
using MultiwireConnectionList = path::RouteTable::MultiwireConnectionList;
// Relay name (without slot prefix) to bit offset.
using BitMap = SwitchModuleStore::BitMap;
// Channel definition id to its index in the switch state's channel characteristics.
using CharacteristicsIndex = std::map<std::string, std::int32_t, std::less<>>;

// Kinds of channel reference.
enum ReferenceKind : int { kLocalReference = 0, kPreviousSlot = 1, kNextSlot = 2, kCommonToAll = 3 };

// "_com_X" is 3, "_prev_X" 1, "_next_X" 2, anything else 0.
int ClassifyChannelReference(std::string_view name);
// The text after the kind's keyword; the name unchanged when it does not hold the keyword.
std::string StripReferencePrefix(std::string_view name, int kind);
// The text with its first run of decimal digits replaced by that number plus delta ("103!" and -1
// give "102!"); the empty text when there is no digit.
std::string OffsetFirstNumber(std::string_view text, std::int32_t delta);
// The routing name of a definition's channel name in the slot with that prefix: prefix + name;
// "_com_X" gives X for every slot; "_prev_X" and "_next_X" give X in the slot before or after.
std::string ResolveChannelReference(std::string_view prefix, std::string_view name);
// False for the names of open contacts: "OC" and the empty name.
bool IsConnectedName(std::string_view name);
bool IsInternalRelay(const dcf::Relay& relay);

// A template module's boards hold sixteen one-byte positions each, of which positions 0 to 11
// carry relays; the carrier takes at most sixteen boards.
inline constexpr std::int32_t kTemplatePositions = 12;
inline constexpr std::int32_t kTemplateBoards = 16;
// The first bit of a board position, (position + 16 * board) * 8; -1 for a position or board the
// carrier does not have.
std::int32_t TemplateRelayBitOffset(std::int32_t board, std::int32_t position);

// What a template module's boards expand into: the relay copies, their poles (connection
// records) and throws, the channel records copied for their connection ends, and the bytes of
// the texts these copies take from the relay definitions (relay classes, connection ends, channel
// record names and channel definition ids).
struct ExpansionSize {
  std::uint64_t relays = 0;
  std::uint64_t poles = 0;
  std::uint64_t throws = 0;
  std::uint64_t records = 0;
  std::uint64_t text_bytes = 0;
};

// What a template module may expand into. The document limits (libzelk/dcf) bound what a module
// declares, not how often its boards copy it: every fitted board position carries a copy of its
// relay definition, and a full carrier has 16 boards of 12 positions. ExpandRelayDefinitions
// measures the expansion before it copies anything and refuses one that passes a limit.
//
// Sized on real modules: a position drives one byte, so eight coils; four form C poles on each
// coil make 32 poles, 64 throws and 96 channel records (COM, NO and NC of each pole). The limits
// are that at every position of a full carrier, with as many relays as poles, and 1 MiB of texts
// (about 5 KiB a position). The simulated carrier fitted with four SPST relays at every position
// makes 768 relays, poles and throws, 1,536 channel records and 23 KB of texts. A module that
// reaches every limit opens, documents read and graph built, in about 13 ms and 12 MB; the
// costliest refused one costs what reading its documents costs (bench/definition_cost.cpp measures
// both).
inline constexpr ExpansionSize kMaxExpansion = {
    .relays = 6144, .poles = 6144, .throws = 12288, .records = 18432, .text_bytes = 1024 * 1024};

// What ExpandRelayDefinitions makes of the board keys, counted without copying anything.
ExpansionSize MeasureRelayExpansion(const dcf::ModuleDefinition& definition,
                                    const std::vector<std::vector<std::int32_t>>& boardKeys);

// Template modules: appends to the definition's relays and channels the relays of the relay
// definitions that the boards report, one key list per board (entry p: the key of position p).
// Relays are named "SW" + [board + 1 + "_", with two or more boards] + (remapped position + 1)
// [+ "_" + running number, when the position carries more than one relay]; their channels are
// the relay name + "_" + the definition's channel name, and their bits start at the position's
// first bit. Each relay copy takes a copy of every channel record of its definition that one of
// its connection ends names, once however many ends name it.
//
// An expansion beyond kMaxExpansion is refused before anything is copied: kErrConfigFileMalformed,
// with a detail that names the limit, and the definition unchanged.
[[nodiscard]] dcf::LoadStatus ExpandRelayDefinitions(
    dcf::ModuleDefinition& definition, const std::vector<std::vector<std::int32_t>>& boardKeys);

// One relay pole per connection of the module's relays, joined to channels found or created by
// routing name, the poles of a relay holding one list of them all as their siblings; then the
// module's channel records set the flags and characteristics of their channels. Every channel's
// connection list is finalized as built.
void BuildRelayConnections(ChannelMap& channels, ConnectionList& connections,
                           const dcf::ModuleDefinition& definition,
                           const CharacteristicsIndex& characteristics,
                           const std::string& slotPrefix, std::int32_t slotIndex);

// The module's multiwire channels over existing single channels, each joined to the multiwire
// channels built before it wherever their wires are joined pole by pole by one relay.
void BuildMultiwireChannels(const ChannelMap& channels, MultiwireChannelMap& multiwireChannels,
                            MultiwireConnectionList& multiwireConnections,
                            const dcf::ModuleDefinition& definition, const std::string& slotPrefix);

// The slot's entries of the switch module store that BuildRelayImages fills.
struct SlotImages {
  BitMap& driveBits;
  BitMap& complementBits;
  BitMask& resetImage;
  BitMask& latchResetMask;
  BitMask& polarityMask;
  BitMask& readBackAvailableMask;
  BitMask& readBackInvertedMask;
};

// The entries of the module store for the slot index.
SlotImages SlotImagesOf(SwitchModuleStore& store, std::int32_t slotIndex);

// Lays out the slot's relay images and name tables from the module's relays, parallel I/Os and
// attenuators, and appends to relayNames ("<slot>!<relay>", each once) the relays with an empty
// class whose drive bit is their own. A slot number of -1 lists the names without prefix.
void BuildRelayImages(const SlotImages& images, const dcf::ModuleDefinition& definition,
                      std::vector<std::string>& relayNames, std::int32_t slotNumber);

}  // namespace switching
