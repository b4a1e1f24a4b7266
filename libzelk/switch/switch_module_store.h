// The bit-level model of every switch slot: the commanded relay image the driver wants on the
// hardware, the reset image, the masks that qualify bits, the maps from relay names to their bits
// and the list of relay names. Every per-slot list is indexed by the session's slot index and grows
// on demand, holding empty elements for slots that have none.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/utils/bit_mask.h"

class SwitchModuleStore {
 public:
  // Relay name (without slot prefix) to bit offset, in name order.
  using BitMap = std::map<std::string, std::int32_t, std::less<>>;

  // The whole lists (the route search writes the commanded images by slot index).
  std::vector<BitMask>& CommandedImages() { return commandedImages_; }
  std::vector<BitMask>& LatchResetMasks() { return latchResetMasks_; }
  const std::vector<BitMask>& CommandedImages() const { return commandedImages_; }
  const std::vector<BitMask>& ResetImages() const { return resetImages_; }

  // A slot's element; the list first grows with empty elements up to slot. Every caller passes a
  // slot of 0 or more; a negative slot gets a detached empty element that nothing keeps.
  BitMask& CommandedImage(std::int32_t slot) { return Grow(commandedImages_, slot); }
  BitMask& ResetImage(std::int32_t slot) { return Grow(resetImages_, slot); }
  BitMask& LatchResetMask(std::int32_t slot) { return Grow(latchResetMasks_, slot); }
  BitMask& PolarityMask(std::int32_t slot) { return Grow(polarityMasks_, slot); }
  BitMask& ReadBackAvailableMask(std::int32_t slot) { return Grow(readBackAvailableMasks_, slot); }
  BitMask& ReadBackInvertedMask(std::int32_t slot) { return Grow(readBackInvertedMasks_, slot); }
  BitMap& DriveBitMap(std::int32_t slot) { return Grow(driveBitMaps_, slot); }
  BitMap& ComplementBitMap(std::int32_t slot) { return Grow(complementBitMaps_, slot); }

  // The relay's bit offset; -1 for an unknown slot or name. The lists do not grow.
  std::int32_t FindDriveBit(std::int32_t slot, std::string_view name) const;
  std::int32_t FindComplementBit(std::int32_t slot, std::string_view name) const;

  std::vector<std::string> GetRelayNames() const { return relayNames_; }
  void AppendRelayNames(std::span<const std::string> names);

  // Empties the image and mask lists; the relay-name maps and list stay.
  void ClearImages();
  // Every commanded image becomes a copy of its slot's reset image, changed-word range included.
  void ResetCommandedImages() { commandedImages_ = resetImages_; }

 private:
  BitMask& Grow(std::vector<BitMask>& list, std::int32_t slot);
  BitMap& Grow(std::vector<BitMap>& list, std::int32_t slot);

  std::vector<BitMap> driveBitMaps_;
  std::vector<BitMap> complementBitMaps_;
  std::vector<BitMask> commandedImages_;
  std::vector<BitMask> resetImages_;
  std::vector<BitMask> latchResetMasks_;
  std::vector<BitMask> polarityMasks_;
  std::vector<BitMask> readBackAvailableMasks_;
  std::vector<BitMask> readBackInvertedMasks_;
  std::vector<std::string> relayNames_;
  BitMask detached_mask_;
  BitMap detached_map_;
};
