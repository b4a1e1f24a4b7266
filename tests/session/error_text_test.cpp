#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "libzelk/session/error_text.h"
#include "libzelk/session/status_codes.h"

namespace {

struct LookupCase {
  std::uint32_t code;
  const char* text;
};

TEST(LookupErrorText, FindsTheTemplateOfEitherTable) {
  const LookupCase cases[] = {
      // Listed twice in the driver table: the first row wins.
      {0x80047012, "Attribute not supported."},
      {0x00000000, "Success."},
      {0xBAAD002C, "Operation arguments do not match expected."},
      {0xFFFF402A, "The instrument address in the resource string is too long."},
      // Texts stay exactly as issued: double blanks, trailing blank, no final period.
      {0x80047001, "Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
      {0x80098019, "Counter signal input type & mode are in invalid state. "},
      {0x800B8006, "Trigger source is not set to software"},
      // In neither table; -1 is the terminator's code but the terminator is never compared.
      {0x12345678, "(undefined error)"},
      {0xFFFFFFFF, "(undefined error)"},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(LookupErrorText(ToStatus(c.code)), c.text) << std::hex << c.code;
  }
}

TEST(LookupDriverErrorText, SeesOnlyTheDriverTable) {
  EXPECT_EQ(LookupDriverErrorText(ToStatus(0x80047012)), "Attribute not supported.");
  EXPECT_EQ(LookupDriverErrorText(ToStatus(0xBAAD002C)), "(undefined error)");
  EXPECT_EQ(LookupDriverErrorText(-1), "(undefined error)");

  EXPECT_TRUE(IsDriverErrorCode(0));
  EXPECT_TRUE(IsDriverErrorCode(kErrNullPointer));
  EXPECT_FALSE(IsDriverErrorCode(kErrLogNotOpen));
  EXPECT_FALSE(IsDriverErrorCode(-1));
}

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
