/*
 * Checks how status codes are turned into texts, names and families. LookupErrorText searches two
 * tables, LookupDriverErrorText just the driver table, and both answer "(undefined error)" for a
 * code they do not find. The status namespace offers the same codes as rows, through Find, HasRow
 * and Rows, and a row's family decides which of the two tables its code belongs to. The tests hold
 * these views against one another, so a code added to one of them but not the others shows up as a
 * failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "libzelk/status/status.h"

namespace {

using status::Family;

// The code is unsigned so that it can be written as a hex literal; ToStatus turns it into the
// signed status the lookups take.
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

// 0xBAAD002C has a text in LookupErrorText but lies outside the driver table, so the narrower
// lookup must not find it. Success, code 0, does count as a driver code.
TEST(LookupDriverErrorText, SeesOnlyTheDriverTable) {
  EXPECT_EQ(LookupDriverErrorText(ToStatus(0x80047012)), "Attribute not supported.");
  EXPECT_EQ(LookupDriverErrorText(ToStatus(0xBAAD002C)), "(undefined error)");
  EXPECT_EQ(LookupDriverErrorText(-1), "(undefined error)");

  EXPECT_TRUE(IsDriverErrorCode(0));
  EXPECT_TRUE(IsDriverErrorCode(kErrNullPointer));
  EXPECT_FALSE(IsDriverErrorCode(kErrLogNotOpen));
  EXPECT_FALSE(IsDriverErrorCode(-1));
}

// An empty name stands for a row that has a text but no named constant.
struct FamilyCase {
  std::int32_t code;
  std::string_view name;
  Family family;
};

TEST(StatusTable, NamedCodesCarryTheirNameFamilyAndText) {
  const FamilyCase cases[] = {
      {kSuccess, "kSuccess", Family::kIvi},
      {kErrNullPointer, "kErrNullPointer", Family::kIvi},
      {kErrNoPathFound, "kErrNoPathFound", Family::kSwitchClass},
      {kErrExcludeListViolated, "kErrExcludeListViolated", Family::kSwitch},
      {kErrSimulationEnvMissing, "kErrSimulationEnvMissing", Family::kLibrary},
      {kNetTimeout, "kNetTimeout", Family::kTransport},
      {kNetOperationNotSupported, "kNetOperationNotSupported", Family::kTransport},
  };
  for (const FamilyCase& c : cases) {
    const status::Row* row = status::Find(c.code);
    // A missing row ends the test here, before the checks below would dereference a null pointer.
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->name, c.name);
    EXPECT_EQ(row->family, c.family) << c.name;
    // Ties the row to the text lookup: both must give the same text for the code.
    EXPECT_EQ(row->text, LookupErrorText(c.code)) << c.name;
  }
}

TEST(StatusTable, CodesKnownOnlyByTextHaveNoName) {
  const FamilyCase cases[] = {
      {ToStatus(0x80074001), "", Family::kScanner},
      {ToStatus(0x80098001), "", Family::kInstrument},
      {ToStatus(0x80020002), "", Family::kDmmClass},
      {ToStatus(0x80030001), "", Family::kSystemClass},
  };
  for (const FamilyCase& c : cases) {
    const status::Row* row = status::Find(c.code);
    ASSERT_NE(row, nullptr) << std::hex << c.code;
    EXPECT_TRUE(row->name.empty()) << row->name;
    EXPECT_EQ(row->family, c.family) << std::hex << c.code;
  }
}

// Runs over the whole table, so a new row whose family does not fit its lookup table fails without
// a case of its own.
TEST(StatusTable, FamilyDecidesTheLookupTable) {
  // Every code is reported bare exactly when its family belongs to the driver table.
  for (const status::Row& row : status::Rows()) {
    EXPECT_EQ(IsDriverErrorCode(row.code), status::InDriverTable(row.family))
        << std::hex << row.code;
    // Compares codes and not row addresses, because for a code listed twice Find returns the first
    // row even when the loop stands at the second.
    EXPECT_EQ(status::Find(row.code)->code, row.code);
  }
}

TEST(StatusTable, DriverOnlyCodesAreNamedButNoRow) {
  // The driver reports these with its own messages; to the library they stay undefined.
  const FamilyCase cases[] = {
      {kErrDriverSpecific, "kErrDriverSpecific", Family::kIvi},
      {kErrPersonalityNotActive, "kErrPersonalityNotActive", Family::kIvi},
      {kErrPersonalityNotInstalled, "kErrPersonalityNotInstalled", Family::kIvi},
      {kErrIoGeneral, "kErrIoGeneral", Family::kIvi},
      {kErrIoTimeout, "kErrIoTimeout", Family::kIvi},
      {kErrModelNotSupported, "kErrModelNotSupported", Family::kIvi},
      {kErrWrappedDriverError, "kErrWrappedDriverError", Family::kIvi},
  };
  for (const FamilyCase& c : cases) {
    EXPECT_FALSE(status::HasRow(c.code)) << c.name;
    EXPECT_EQ(status::Find(c.code), nullptr) << c.name;
    EXPECT_FALSE(IsDriverErrorCode(c.code)) << c.name;
    EXPECT_EQ(LookupErrorText(c.code), "(undefined error)") << c.name;
  }
  // Pins the number behind the constant, which the cases above use by name alone.
  EXPECT_EQ(kErrIoTimeout, ToStatus(0x80044215));
}

TEST(StatusTable, HasRowKnowsEveryRowAndNoOtherCode) {
  // Evaluated while compiling, so HasRow has to stay usable in constant expressions; the loop
  // below covers the full table at run time.
  static_assert(status::HasRow(kErrNullPointer) && status::HasRow(ToStatus(0x80098001)));
  static_assert(!status::HasRow(kErrIoGeneral));
  for (const status::Row& row : status::Rows()) EXPECT_TRUE(status::HasRow(row.code)) << row.code;
  EXPECT_FALSE(status::HasRow(ToStatus(0x12345678)));
  EXPECT_FALSE(status::HasRow(-1));
}

// The order of rows matters where a code is listed twice: putting the other row first would change
// the text that Find gives.
TEST(StatusTable, FindTakesTheFirstRowAndKnowsNoOther) {
  // Listed twice: the first row answers.
  EXPECT_EQ(status::Find(ToStatus(0x80047012))->text, "Attribute not supported.");
  EXPECT_EQ(status::Find(ToStatus(0x12345678)), nullptr);
  // -1 ends each lookup table but is no code.
  EXPECT_EQ(status::Find(-1), nullptr);
}

}  // namespace
