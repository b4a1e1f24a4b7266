/*
 * Checks what a session's state holds at construction, after ApplyDefaults and after Clear, and
 * the arithmetic that packs mainframe and slot into one number. Both state tests compare against
 * ExpectCleared, and Altered supplies the starting point, so a setting that a reset leaves
 * untouched shows up. A field added to SessionState needs a line in both helpers, or its reset
 * goes unchecked.
 */
#include <gtest/gtest.h>

#include "libzelk/session/lib_session.h"
#include "libzelk/session/slot_number.h"

namespace {

using session::MakeSlotNumber;
using session::NamesSlot;
using session::ResourceIndexOfSlot;
using session::SlotInMainframe;

void ExpectCleared(const SessionState& s) {
  EXPECT_TRUE(s.cache);
  EXPECT_EQ(s.driver_setup, "");
  EXPECT_EQ(s.resource, "");
  EXPECT_FALSE(s.interchange_check);
  EXPECT_FALSE(s.query_instrument_status);
  EXPECT_TRUE(s.range_check);
  EXPECT_FALSE(s.record_coercions);
  EXPECT_FALSE(s.simulate_option);
  EXPECT_FALSE(s.reset);
  EXPECT_FALSE(s.id_query);
  // Minus one names no slot, as the NamesSlot test below confirms.
  EXPECT_EQ(s.single_slot, -1);
  EXPECT_FALSE(s.individual_relay_mode);
  EXPECT_EQ(s.library_type, -1);
}

// Every field away from what Clear gives it.
SessionState Altered() {
  SessionState s;
  s.cache = false;
  s.driver_setup = "slots=(1)";
  s.resource = "TCPIP::a::INSTR";
  s.interchange_check = true;
  s.query_instrument_status = true;
  s.range_check = false;
  s.record_coercions = true;
  s.simulate_option = true;
  s.reset = true;
  s.id_query = true;
  s.single_slot = 101;
  s.individual_relay_mode = true;
  s.library_type = kSwitchModuleType;
  return s;
}

TEST(LibSession, StartsWithFlagsOffAndClearedState) {
  LibSession session;
  EXPECT_FALSE(session.GetSimulate());
  EXPECT_FALSE(session.GetSimulateAtInit());
  EXPECT_FALSE(session.GetDebugPrint());
  EXPECT_FALSE(session.GetDriverLog().IsOpen());
  EXPECT_FALSE(session.GetSelfTestLog().IsOpen());
  EXPECT_EQ(session.GetDriverLog().GetLevel(), 1);
  ExpectCleared(session.GetState());
}

TEST(SessionState, ApplyDefaultsResetsOnlyTheIviSettings) {
  SessionState s = Altered();
  s.ApplyDefaults();
  EXPECT_TRUE(s.cache);
  EXPECT_FALSE(s.interchange_check);
  EXPECT_FALSE(s.query_instrument_status);
  EXPECT_TRUE(s.range_check);
  EXPECT_FALSE(s.record_coercions);
  EXPECT_FALSE(s.simulate_option);
  EXPECT_FALSE(s.individual_relay_mode);
  // The record of the last initialise stays.
  EXPECT_EQ(s.driver_setup, "slots=(1)");
  EXPECT_EQ(s.resource, "TCPIP::a::INSTR");
  EXPECT_TRUE(s.reset);
  EXPECT_TRUE(s.id_query);
  EXPECT_EQ(s.single_slot, 101);
  EXPECT_EQ(s.library_type, kSwitchModuleType);

  // Starts again from Altered because ApplyDefaults has already reset some fields; Clear could
  // skip those and still pass.
  s = Altered();
  s.Clear();
  ExpectCleared(s);
}

TEST(SlotNumber, HundredsNameTheMainframe) {
  EXPECT_EQ(MakeSlotNumber(0, 3), 3);
  EXPECT_EQ(MakeSlotNumber(1, 1), 101);
  // The number is mainframe times 100 plus slot: 203 splits into 2 and 3.
  EXPECT_EQ(ResourceIndexOfSlot(203), 2);
  EXPECT_EQ(SlotInMainframe(203), 3);

  for (int number : {1, 99, 101, 199, 201}) EXPECT_TRUE(NamesSlot(number)) << number;
  // Multiples of 100 leave slot 0, which is no slot; negative numbers are refused even when their
  // last digits are not zero, as in -101.
  for (int number : {0, 100, 200, -1, -101}) EXPECT_FALSE(NamesSlot(number)) << number;
}

}  // namespace
