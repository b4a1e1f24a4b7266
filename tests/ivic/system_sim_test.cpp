// The LXI system through IVI-C against a simulated instrument: the name, log, time and
// DisableAll functions, the system attributes, and the attributes of one repeated-capability
// instance named by its selector.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/ivic/ZELKScanner.h"
#include "tests/ivic/sim_session.h"

namespace {

using ivic_test::At;
using ivic_test::AttributeRow;
using ivic_test::CheckAttribute;
using ivic_test::kText;
using ivic_test::Readable;
using ivic_test::TakeError;

// Exercises system-level calls through the C entry points on a live session that the base fixture
// opens with a reset on its own simulated instrument for each test and closes afterwards. One test
// calls the functions directly; the other two build tables of rows and hand each to
// CheckAttribute, which picks the setter and getter from the type held in the row. The rows of a
// table share one session and run in order, so a later row can depend on a value an earlier one
// left behind.
class SystemSimTest : public ivic_test::SimSession {};

TEST_F(SystemSimTest, SystemFunctions) {
  // The name functions count from 1 and hand the name by the buffer rule.
  struct NameCase {
    // Only labels the trace of a failing case; it is not passed to the driver.
    const char* name;
    // The arguments are the session, the index counted from 1, the buffer size in bytes and the
    // buffer.
    ViStatus (*call)(ViSession, ViInt32, ViInt32, ViChar[]);
    const char* first;  // the name at index 1; nullptr: any
  };
  // Rows with nullptr still have the size, success and index checks applied; only the comparison
  // of the text is skipped.
  const NameCase names[] = {
      {"switch channel", ZELKScanner_GetSwitchChannelName, nullptr},
      {"event", ZELKScanner_GetEventName, "LXI0"},
      {"trigger alarm", ZELKScanner_GetTriggerAlarmName, "ALARM0"},
      {"trigger source", ZELKScanner_GetTriggerSourceName, nullptr},
      {"arm alarm", ZELKScanner_GetArmAlarmName, "ALARM0"},
      {"arm source", ZELKScanner_GetArmSourceName, nullptr},
  };
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.name);
    char name[64] = "untouched";
    // With size 0 the call returns the bytes needed, including the NUL, as a positive status and
    // must leave the buffer alone.
    const ViStatus needed = c.call(vi_, 1, 0, name);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(c.call(vi_, 1, sizeof name, name), VI_SUCCESS) << TakeError(vi_).second;
    // This can be compared only after the second call has filled in the name: "LXI0" has 4
    // characters, so the first call must have returned 5.
    EXPECT_EQ(needed, static_cast<ViStatus>(std::strlen(name) + 1));
    if (c.first != nullptr) {
      EXPECT_STREQ(name, c.first);
    }
    // Index 0 lies just below the first valid one, so it is refused rather than taken as the first
    // item.
    EXPECT_EQ(c.call(vi_, 0, sizeof name, name), ZELKSCANNER_ERROR_INVALID_VALUE);
    // The refusal must also be recorded on the session, not just returned.
    EXPECT_EQ(TakeError(vi_).first, ZELKSCANNER_ERROR_INVALID_VALUE);
  }
  // All four take only the session, so their addresses share one pointer type and can stand in a
  // single braced list.
  for (auto disable :
       {ZELKScanner_SystemEventsDisableAll, ZELKScanner_SystemArmAlarmsDisableAll,
        ZELKScanner_SystemArmSourcesDisableAll, ZELKScanner_SystemTriggerAlarmsDisableAll}) {
    EXPECT_EQ(disable(vi_), VI_SUCCESS) << TakeError(vi_).second;
  }
  // The log is cleared first so that the read below meets an empty log, which gives success and an
  // empty text, not an error.
  EXPECT_EQ(ZELKScanner_SystemEventLogClear(vi_), VI_SUCCESS) << TakeError(vi_).second;
  // The filler makes the empty text below prove that the call wrote to the buffer.
  char entry[64] = "untouched";
  EXPECT_EQ(ZELKScanner_SystemEventLogGetNextEntry(vi_, sizeof entry, entry), VI_SUCCESS)
      << TakeError(vi_).second;
  EXPECT_STREQ(entry, "");
  // Both start at -1, which fails the checks below, so a call that succeeds without writing its
  // outputs is caught.
  ViReal64 seconds = -1, fraction = -1;
  EXPECT_EQ(ZELKScanner_SystemTimeGetSystemTime(vi_, &seconds, &fraction), VI_SUCCESS)
      << TakeError(vi_).second;
  EXPECT_GT(seconds, 0);
  // The fraction stays in [0, 1), since whole seconds belong to the other output.
  EXPECT_GE(fraction, 0);
  EXPECT_LT(fraction, 1);
}

TEST_F(SystemSimTest, SystemAttributesByIdAndType) {
  constexpr ViStatus kNotSupported = ZELKSCANNER_ERROR_FUNCTION_NOT_SUPPORTED;
  // A row gives the id, the value to set, the value expected back, then the set and get statuses.
  // An empty {} as the set value skips the set but still compares, as with the 16 events, while
  // Readable checks only the status and uses its value just to choose the getter. The trigger
  // source is set as "software" and reads back as "Software". Where the get is expected to fail,
  // the expected value is not compared.
  const AttributeRow rows[] = {
      {ZELKSCANNER_ATTR_SYSTEM_LXI_DOMAIN, ViInt32{44}, ViInt32{44}},
      {ZELKSCANNER_ATTR_EVENTS_WIRED_OR_BIAS_MODE, ViInt32{254}, ViInt32{254}},
      {ZELKSCANNER_ATTR_SYSTEM_ARM_COUNT, ViInt32{3}, ViInt32{3}},
      {ZELKSCANNER_ATTR_SYSTEM_TRIGGER_COUNT, ViInt32{2}, ViInt32{}, kNotSupported, kNotSupported},
      {ZELKSCANNER_ATTR_SYSTEM_TRIGGER_SOURCE, std::string("software"), std::string("Software")},
      {ZELKSCANNER_ATTR_EVENT_LOG_ENABLED, ViBoolean{1}, ViBoolean{1}},
      Readable(ZELKSCANNER_ATTR_EVENT_LOG_ENTRY_COUNT, ViInt32{}),
      {ZELKSCANNER_ATTR_EVENT_LOG_OVERFLOW_MODE,
       ViInt32{ZELKSCANNER_VAL_SYSTEM_EVENT_LOG_OVERFLOW_OVERRIDE},
       ViInt32{ZELKSCANNER_VAL_SYSTEM_EVENT_LOG_OVERFLOW_OVERRIDE}},
      Readable(ZELKSCANNER_ATTR_SYSTEM_TIME_IS_MASTER, ViBoolean{}),
      Readable(ZELKSCANNER_ATTR_SYSTEM_TIME_IS_SYNCHRONIZED, ViBoolean{}),
      Readable(ZELKSCANNER_ATTR_SYSTEM_INVENTORY, kText),
      {ZELKSCANNER_ATTR_ARM_SOURCES_OR_ENABLED, ViBoolean{1}, ViBoolean{1}},
      Readable(ZELKSCANNER_ATTR_SWITCH_CHANNELS_COUNT, ViInt32{}),
      {ZELKSCANNER_ATTR_EVENTS_COUNT, {}, ViInt32{16}},
      {ZELKSCANNER_ATTR_TRIGGER_ALARMS_COUNT, {}, ViInt32{1}},
      Readable(ZELKSCANNER_ATTR_TRIGGER_SOURCES_COUNT, ViInt32{}),
      {ZELKSCANNER_ATTR_ARM_ALARMS_COUNT, {}, ViInt32{1}},
      {ZELKSCANNER_ATTR_ARM_SOURCES_COUNT, {}, ViInt32{18}},
  };
  // CheckAttribute uses non-fatal expectations and traces the id and selector, so one failing row
  // does not hide the rest.
  for (const AttributeRow& row : rows) CheckAttribute(vi_, row);
}

// The attributes of one instance, named by the selector; the empty selector names the only
// instance of a collection that has one.
TEST_F(SystemSimTest, RepeatedCapabilityAttributesByInstance) {
  constexpr ViStatus kNotSupported = ZELKSCANNER_ERROR_FUNCTION_NOT_SUPPORTED;
  // Expected both for a name that matches nothing and for an empty selector on a collection with
  // several instances.
  constexpr ViStatus kUnknownName = ZELKSCANNER_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER;
  // Order matters here: the refused "BPL3" row expects the source set by the first row, and the
  // trigger alarm period reads the 0.25 written through the arm alarm. Selectors match without
  // regard to case, as "lxi0" and "alarm0" show.
  const AttributeRow rows[] = {
      At("LXI0", {ZELKSCANNER_ATTR_EVENT_SOURCE, std::string("ScanListComplete"),
                  std::string("ScanListComplete")}),
      At("lxi0", {ZELKSCANNER_ATTR_EVENT_DRIVE_MODE,
                  ViInt32{ZELKSCANNER_VAL_SYSTEM_EVENT_DRIVE_MODE_WIRED_OR},
                  ViInt32{ZELKSCANNER_VAL_SYSTEM_EVENT_DRIVE_MODE_WIRED_OR}}),
      At("LXI1", Readable(ZELKSCANNER_ATTR_EVENT_SLOPE, ViInt32{})),
      At("LXI1", Readable(ZELKSCANNER_ATTR_EVENT_DESTINATION_PATH, kText)),
      // A backplane source is the system driver's: refused, the event keeps its own.
      At("LXI0", {ZELKSCANNER_ATTR_EVENT_SOURCE, std::string("BPL3"),
                  std::string("ScanListComplete"), ZELKSCANNER_ERROR_DRIVER_SPECIFIC}),
      At("", {ZELKSCANNER_ATTR_ARM_ALARM_PERIOD, ViReal64{0.25}, ViReal64{0.25}}),
      At("ALARM0", {ZELKSCANNER_ATTR_ARM_ALARM_ENABLED, ViBoolean{0}, ViBoolean{0}}),
      At("ALARM0", {ZELKSCANNER_ATTR_ARM_ALARM_TIME_SECONDS, ViReal64{5.0}, ViReal64{5.0}}),
      At("ALARM0", {ZELKSCANNER_ATTR_ARM_ALARM_TIME_FRACTION, ViReal64{0.5}, ViReal64{0.5}}),
      At("ALARM0", {ZELKSCANNER_ATTR_ARM_ALARM_REPEAT_COUNT, ViInt32{4}, ViInt32{4}}),
      // The arm and trigger alarm of one name are one alarm of the chassis.
      At("alarm0", {ZELKSCANNER_ATTR_TRIGGER_ALARM_PERIOD, {}, ViReal64{0.25}}),
      At("", {ZELKSCANNER_ATTR_TRIGGER_ALARM_REPEAT_COUNT, ViInt32{6}, ViInt32{6}}),
      At("", {ZELKSCANNER_ATTR_TRIGGER_ALARM_ENABLED, ViBoolean{0}, ViBoolean{0}}),
      At("", {ZELKSCANNER_ATTR_TRIGGER_ALARM_TIME_SECONDS, ViReal64{7.0}, ViReal64{7.0}}),
      At("", {ZELKSCANNER_ATTR_TRIGGER_ALARM_TIME_FRACTION, ViReal64{0.125}, ViReal64{0.125}}),
      At("Immediate", Readable(ZELKSCANNER_ATTR_ARM_SOURCE_ENABLED, ViBoolean{})),
      At("Immediate", Readable(ZELKSCANNER_ATTR_ARM_SOURCE_DETECTION, ViInt32{}, kNotSupported)),
      At("LXI2", {ZELKSCANNER_ATTR_ARM_SOURCE_FILTER, std::string("abc"), std::string("abc")}),
      At("LXI2", Readable(ZELKSCANNER_ATTR_ARM_SOURCE_EVENT_ID, kText)),
      At("LAN1", {ZELKSCANNER_ATTR_TRIGGER_SOURCE_FILTER, std::string("xyz"), std::string("xyz")}),
      At("LAN1", Readable(ZELKSCANNER_ATTR_TRIGGER_SOURCE_EVENT_ID, kText)),
      At("LAN1", Readable(ZELKSCANNER_ATTR_TRIGGER_SOURCE_DELAY, ViReal64{}, kNotSupported)),
      At("LAN1", Readable(ZELKSCANNER_ATTR_TRIGGER_SOURCE_DETECTION, ViInt32{}, kNotSupported)),
      At("3!CH1",
         {ZELKSCANNER_ATTR_SWITCH_CHANNEL_IS_CONFIGURATION_CHANNEL, ViBoolean{1}, ViBoolean{1}}),
      At("3!CH2", {ZELKSCANNER_ATTR_SWITCH_CHANNEL_IS_SOURCE_CHANNEL, ViBoolean{1}, ViBoolean{1}}),
      At("3!CH1", Readable(ZELKSCANNER_ATTR_SWITCH_CHANNEL_CHARACTERISTICS_WIRE_MODE, ViInt32{})),
      // A name no instance bears, and no name where there are several.
      At("LXI99",
         {ZELKSCANNER_ATTR_EVENT_SLOPE, ViInt32{1}, ViInt32{}, kUnknownName, kUnknownName}),
      At("", Readable(ZELKSCANNER_ATTR_EVENT_SLOPE, ViInt32{}, kUnknownName)),
  };
  for (const AttributeRow& row : rows) CheckAttribute(vi_, row);
  // Every characteristic of a channel reads.
  for (ViAttr id = ZELKSCANNER_ATTR_SWITCH_CHANNEL_CHARACTERISTICS_AC_CURRENT_CARRY_MAX;
       id <= ZELKSCANNER_ATTR_SWITCH_CHANNEL_CHARACTERISTICS_SETTLING_TIME; ++id) {
    // The loop relies on the ids between its bounds being consecutive and all of type ViReal64; an
    // id of another type placed among them would be read by the wrong getter.
    CheckAttribute(vi_, At("3!CH1", Readable(id, ViReal64{})));
  }
  CheckAttribute(
      vi_, At("3!CH1", Readable(ZELKSCANNER_ATTR_SWITCH_CHANNEL_CHARACTERISTICS_DC_VOLTAGE_MAX,
                                ViReal64{})));
}

}  // namespace
