// Slot numbers: 100 x the mainframe's position in the resource list (from 0) + the slot in that
// mainframe, so the first mainframe's slots are 1..99 and the second's 101..199. A number
// divisible by 100 names no slot (it would be a mainframe's own node).
#pragma once

#include <cstdint>

namespace session {

// The step between the slot numbers of one mainframe and those of the next.
inline constexpr std::int32_t kSlotNumbersPerMainframe = 100;

constexpr std::int32_t MakeSlotNumber(std::int32_t resource_index, std::int32_t slot_in_mainframe) {
  return kSlotNumbersPerMainframe * resource_index + slot_in_mainframe;
}

// Position in the resource list of the mainframe that holds the slot.
constexpr std::int32_t ResourceIndexOfSlot(std::int32_t slot_number) {
  return slot_number / kSlotNumbersPerMainframe;
}

// The slot's number within its mainframe (its node id on the mainframe's connection).
constexpr std::int32_t SlotInMainframe(std::int32_t slot_number) {
  return slot_number % kSlotNumbersPerMainframe;
}

constexpr bool NamesSlot(std::int32_t slot_number) {
  return slot_number > 0 && SlotInMainframe(slot_number) != 0;
}

}  // namespace session
