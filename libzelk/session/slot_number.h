// Slot numbers: 100 x the mainframe's position in the resource list (from 0) + the slot in that
// mainframe, so the first mainframe's slots are 1..99 and the second's 101..199. A number
// divisible by 100 names no slot (it would be a mainframe's own node).
#pragma once

#include <cstdint>

constexpr std::int32_t MakeSlotNumber(std::int32_t resource_index, std::int32_t slot_in_mainframe) {
  return 100 * resource_index + slot_in_mainframe;
}

constexpr bool NamesSlot(std::int32_t slot_number) {
  return slot_number > 0 && slot_number % 100 != 0;
}

// Position in the resource list of the mainframe that holds the slot.
constexpr std::int32_t ResourceIndexOfSlot(std::int32_t slot_number) { return slot_number / 100; }

// The slot's number within its mainframe (its node id on the mainframe's connection).
constexpr std::int32_t SlotInMainframe(std::int32_t slot_number) { return slot_number % 100; }
