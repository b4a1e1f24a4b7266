// The IVI inherent life cycle that every library top object offers: initialise with a resource
// string, an ID-query flag, a reset flag and an option string; ask whether it is initialised;
// close. The operations are the rows of inherent_facades.def, in their order, on which callers in
// other sub-drivers depend.
#pragma once

#include <cstdint>
#include <string_view>

#include "libzelk/session/facade_rows.h"
#include "libzelk/session/inherent_facades.def"

class LibInherent {
 public:
  virtual ~LibInherent() = default;

  ZELK_SESSION_ROWS_LIFE_CYCLE(ZELK_LIB, (ZELK_ROW_VIRTUAL, LibInherent))
};
