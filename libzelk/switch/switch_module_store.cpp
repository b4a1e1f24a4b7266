/*
 * Looks up relay bits and hands out per-slot elements; a look-up leaves the lists unchanged, while
 * asking for an element may enlarge its list.
 */
#include "libzelk/switch/switch_module_store.h"

namespace {

std::int32_t FindBit(const std::vector<SwitchModuleStore::BitMap>& maps, std::int32_t slot,
                     std::string_view name) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= maps.size()) return -1;
  const auto& map = maps[static_cast<std::size_t>(slot)];
  const auto it = map.find(name);
  return it == map.end() ? -1 : it->second;
}

template <typename T>
T& GrowList(std::vector<T>& list, std::int32_t slot, T& detached) {
  // The shared detached element is emptied on each such call, so nothing written by an earlier
  // caller shows up in it.
  if (slot < 0) {
    detached = T{};
    return detached;
  }
  // Asking for slot 3 of a one-element list makes it four long, with slots 1 to 3 empty. Growth
  // can move the elements, so references taken earlier from the same list may no longer be valid.
  if (static_cast<std::size_t>(slot) >= list.size())
    list.resize(static_cast<std::size_t>(slot) + 1);
  return list[static_cast<std::size_t>(slot)];
}

}  // namespace

BitMask& SwitchModuleStore::Grow(std::vector<BitMask>& list, std::int32_t slot) {
  return GrowList(list, slot, detached_mask_);
}

SwitchModuleStore::BitMap& SwitchModuleStore::Grow(std::vector<BitMap>& list, std::int32_t slot) {
  return GrowList(list, slot, detached_map_);
}

std::int32_t SwitchModuleStore::FindDriveBit(std::int32_t slot, std::string_view name) const {
  return FindBit(driveBitMaps_, slot, name);
}

std::int32_t SwitchModuleStore::FindComplementBit(std::int32_t slot, std::string_view name) const {
  return FindBit(complementBitMaps_, slot, name);
}

void SwitchModuleStore::AppendRelayNames(std::span<const std::string> names) {
  relayNames_.insert(relayNames_.end(), names.begin(), names.end());
}

// Later access by slot grows these lists again from empty elements.
void SwitchModuleStore::ClearImages() {
  commandedImages_.clear();
  resetImages_.clear();
  latchResetMasks_.clear();
  polarityMasks_.clear();
  readBackAvailableMasks_.clear();
  readBackInvertedMasks_.clear();
}
