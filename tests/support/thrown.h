// Library operations throw their failures as ZELKException; tests look at what was thrown.
#pragma once

#include <cstdint>

#include "libzelk/session/zelk_exception.h"

namespace testing_support {

// Runs `call` and returns the code it threw, 0 when it threw nothing; the exception itself is
// copied to `thrown` when one is given.
template <typename Call>
std::int32_t Thrown(Call call, ZELKException* thrown = nullptr) {
  try {
    call();
  } catch (const ZELKException& e) {
    if (thrown != nullptr) *thrown = e;
    return e.GetCode();
  }
  return 0;
}

}  // namespace testing_support
