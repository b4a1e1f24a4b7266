#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "libzelk/session/error_text.h"
#include "libzelk/status/status.h"

namespace {

struct FormatCase {
  std::uint32_t code;
  ErrorParameters parameters;
  const char* message;
};

TEST(FormatErrorMessage, DriverCodesAreBareAndOthersWrapped) {
  const FormatCase cases[] = {
      {0x80047010,
       {"7", "Initialize", "optionsString"},
       "Invalid value (7) for method Initialize, parameter optionsString."},
      {0x00000000, {}, "Success."},
      // Lower-case hex of the 32-bit pattern, no leading zeros.
      {0xBAAD001A, {}, "Driver error code 0xbaad001a : Network timeout."},
      {0x00012345, {}, "Driver error code 0x12345 : (undefined error)"},
      {0xFFFF4028,
       {},
       "Driver error code 0xffff4028 : Driver error queue reached maximum size. Some errors "
       "after this point may have gone unrecorded."},
      {0xFFFF400B,
       {"No slots to connect to"},
       "Driver error code 0xffff400b : Unable to connect to the specified instrument.  Error "
       "'No slots to connect to'"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatErrorMessage(ToStatus(c.code), c.parameters), c.message) << std::hex << c.code;
  }
}

TEST(FormatErrorMessage, InsertsAreTakenVerbatim) {
  // Conversions inside an insert must never be interpreted, neither when the template is filled
  // nor when the filled text goes into the "Driver error code" wrapper.
  EXPECT_EQ(FormatErrorMessage(kErrNullPointer, {"Imp::%s", "%d%n%%"}),
            "Null pointer passed for method Imp::%s, parameter %d%n%%.");
  EXPECT_EQ(FormatErrorMessage(kErrIo, {"%s and %s"}),
            "Driver error code 0xffff401e : IO error: %s and %s.");
}

TEST(FormatErrorMessage, ParametersFillPlaceholdersInOrder) {
  // Parameters beyond the placeholders are ignored; missing ones leave the place empty.
  EXPECT_EQ(FormatErrorMessage(kErrMethodNotSupported, {"A", "B", "C", "D", "E"}),
            "Does not support this class-compliant feature: method A.");
  EXPECT_EQ(FormatErrorMessage(kErrInvalidValue, {"x"}), "Invalid value (x) for method , parameter .");
}

}  // namespace
