// The switch sub-driver as the scanner sees it: the inherent life cycle and the parts of the
// switch, reached through public members in a fixed order.
#pragma once

#include <cstdint>
#include <string_view>

#include "libzelk/session/facade_rows.h"
#include "libzelk/session/inherent_facades.def"
#include "libzelk/session/property_delegate.h"
#include "libzelk/switch/switch_part_facades.def"

ZELK_SWITCH_CHILDREN_SWITCH(ZELK_ROW_CHILD_CLASS)

class LibSwitch {
  ZELK_ROW_INTERFACE_HEAD(LibSwitch)
  // The inherent life cycle, and its delegate Initialized.
  ZELK_SESSION_ROWS_LIFE_CYCLE(ZELK_LIB, (ZELK_ROW_VIRTUAL, LibSwitch))
  ZELK_SESSION_ROWS_LIFE_CYCLE(ZELK_LIB, (ZELK_ROW_DELEGATE, LibSwitch))

  // The parts (switch_part_facades.def), owned by the implementation.
  ZELK_SWITCH_CHILDREN_SWITCH(ZELK_ROW_CHILD)
};
