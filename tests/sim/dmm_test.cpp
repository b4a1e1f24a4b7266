// The simulated DMM: its setting registers with their refusals, its calibration store and its
// platform readings, asked byte by byte over a raw link.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/scan_engine.h"
#include "tests/sim/raw_link.h"
#include "tests/support/sim_harness.h"

namespace sim_test {
namespace {

using testing_support::SimHarness;

constexpr std::uint8_t kDmmNode = 2;  // the DMM of the default chassis
constexpr std::int32_t Status(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

Bytes I32(std::int32_t v) { return sim::Writer().I32(v).bytes(); }
Bytes F64(double v) { return sim::Writer().F64(v).bytes(); }
Bytes Flag(std::uint8_t v) { return sim::Writer().U8(v).bytes(); }
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A reply: the status word and the fields after it.
Bytes Reply(std::int32_t status, const Bytes& fields = {}) { return Join({I32(status), fields}); }

class SimDmm : public ::testing::Test {
 protected:
  Bytes Ask(std::uint32_t code, const Bytes& args = {}) {
    return link_.Ask(kDmmNode, code, args).payload;
  }

  SimHarness harness_;
  RawLink link_{harness_.address()};
};

// Each setting: its power-on value, a value it takes and reads back, and what it refuses.
TEST_F(SimDmm, SettingsReadBackWhatTheyTakeAndKeepTheirValueOnARefusal) {
  const struct {
    const char* name;
    std::uint32_t get;
    Bytes power_on, taken, read_back, refused;
    std::int32_t refusal;
  } cases[] = {
      {"function", 0x00020002, I32(2), I32(1), I32(1), I32(7), Status(0x80028003)},
      // A range between two of the DMM's is kept as put, not coerced to one of them.
      {"range", 0x00020006, F64(10.0), F64(5.0), F64(5.0), F64(0.0), Status(0x80028006)},
      // (the row before left 5.0)
      {"auto range, range above the largest", 0x00020006, F64(5.0), F64(-1.0), F64(-1.0),
       F64(2000.0), Status(0x80028006)},
      {"resolution", 0x00020008, F64(1e-5), F64(1e-6), F64(1e-6), {}, 0},
      {"range change delay", 0x00020021, F64(0.002), F64(-1.0), F64(-1.0), {}, 0},
      {"buffered", 0x00020023, Flag(1), Flag(0xFF), Flag(0xFF), {}, 0},
      {"trigger count", 0x0002004B, I32(2), I32(5), I32(5), I32(0), Status(0x8002800D)},
      {"measurement complete", 0x0002004D, I32(1), I32(-1), I32(-1), {}, 0},
      {"sample count", 0x0002004F, I32(3), I32(50000), I32(50000), I32(50001), Status(0x80028029)},
      {"sample interval", 0x00020051, F64(0.001), F64(0.5), F64(0.5), {}, 0},
      {"sample trigger", 0x00020053, I32(2), I32(1), I32(1), {}, 0},
      {"trigger delay", 0x00020073, F64(0.001), F64(0.25), F64(0.25), {}, 0},
      {"trigger slope", 0x00020075, I32(1), I32(0), I32(0), {}, 0},
      {"trigger source", 0x00020077, I32(1), I32(3), I32(3), {}, 0},
      {"sample delay", 0x0002007B, F64(0.0005), F64(0.125), F64(0.125), {}, 0},
      {"sample trigger slope", 0x00020081, I32(1), I32(0), I32(0), {}, 0},
      {"K2 bypass", 0x0002001E, Flag(0), Flag(0x01), Flag(1), {}, 0},
      {"input", 0x0002008B, I32(1000), I32(1001), I32(1001), I32(1002), Status(0x80028067)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t put = c.get + 1;
    EXPECT_EQ(Ask(c.get), Reply(0, c.power_on));
    EXPECT_EQ(Ask(put, c.taken), Reply(0));
    EXPECT_EQ(Ask(c.get), Reply(0, c.read_back));
    if (c.refusal != 0) {
      EXPECT_EQ(Ask(put, c.refused), Reply(c.refusal));
      EXPECT_EQ(Ask(c.get), Reply(0, c.read_back));
    }
  }
}

// Options and ranges depend on the function in use.
TEST_F(SimDmm, OptionAndRangeFollowTheFunction) {
  constexpr std::uint32_t kPutFunction = 0x00020003, kPutOption = 0x00020005,
                          kPutRange = 0x00020007;
  EXPECT_EQ(Ask(kPutOption, I32(999)), Reply(Status(0x80028016)));
  EXPECT_EQ(Ask(kPutOption, I32(1003)), Reply(Status(0x80028017)));  // probe on AC volts
  EXPECT_EQ(Ask(kPutOption, I32(1002)), Reply(0));                   // AC filter
  EXPECT_EQ(Ask(kPutFunction, I32(1)), Reply(0));
  EXPECT_EQ(Ask(kPutOption, I32(1004)), Reply(0));
  EXPECT_EQ(Ask(kPutOption, I32(1007)), Reply(0));
  EXPECT_EQ(Ask(kPutRange, F64(std::numeric_limits<double>::quiet_NaN())),
            Reply(Status(0x80028006)));
  EXPECT_EQ(Ask(kPutFunction, I32(108)), Reply(0));
  EXPECT_EQ(Ask(kPutRange, F64(10.0)), Reply(Status(0x80028072)));
  EXPECT_EQ(Ask(kPutRange, F64(-3.0)), Reply(0));
}

TEST_F(SimDmm, CalibrationDatesTravelYearMonthDayAndMustBeRealDays) {
  constexpr std::uint32_t kReadDate = 0x00020016, kWriteDate = 0x00020017,
                          kReadDueDate = 0x00020018, kWriteDueDate = 0x00020019;
  const auto date = [](std::int32_t y, std::int32_t m, std::int32_t d) {
    return Join({I32(y), I32(m), I32(d)});
  };
  EXPECT_EQ(Ask(kReadDate), Reply(0, date(2025, 6, 30)));
  EXPECT_EQ(Ask(kReadDueDate), Reply(0, date(2026, 6, 30)));
  EXPECT_EQ(Ask(kWriteDate, date(2028, 2, 29)), Reply(0));
  EXPECT_EQ(Ask(kWriteDueDate, date(2027, 2, 28)), Reply(0));
  for (const Bytes& bad : {date(2027, 2, 29), date(2026, 13, 1), date(2026, 4, 31),
                           date(1999, 1, 1), date(2026, 0, 10)}) {
    EXPECT_EQ(Ask(kWriteDate, bad), Reply(Status(0x8002800C)));
  }
  EXPECT_EQ(Ask(kReadDate), Reply(0, date(2028, 2, 29)));
  EXPECT_EQ(Ask(kReadDueDate), Reply(0, date(2027, 2, 28)));
}

TEST_F(SimDmm, CalibrationDataByKeyAndDataSets) {
  constexpr std::uint32_t kSave = 0x0002001A, kLoad = 0x0002001B, kRead = 0x0002001C,
                          kWrite = 0x0002001D;
  const auto key = [](std::int32_t f, std::int32_t o, std::int32_t i, double r) {
    return Join({I32(f), I32(o), I32(i), F64(r)});
  };
  const auto single = [](float v) { return sim::Writer().F32(v).bytes(); };

  EXPECT_EQ(Ask(kRead, key(1, 1003, 0, 10.0)), Reply(0, single(1.0f)));  // factory gain
  EXPECT_EQ(Ask(kRead, key(1, 1003, 0, 100.0)), Reply(Status(0x80028024)));
  EXPECT_EQ(Ask(kWrite, Join({key(1, 1003, 0, 100.0), single(1.25f)})), Reply(0));
  EXPECT_EQ(Ask(kRead, key(1, 1003, 0, 100.0)), Reply(0, single(1.25f)));
  EXPECT_EQ(Ask(kWrite, Join({key(7, 1003, 0, 10.0), single(1.0f)})), Reply(Status(0x80028024)));
  EXPECT_EQ(Ask(kWrite, Join({key(1, 1003, 0, -1.0), single(1.0f)})), Reply(Status(0x80028024)));

  // Save to set 2, change the value, load set 2 back: the saved value returns.
  EXPECT_EQ(Ask(kSave, I32(2)), Reply(0));
  EXPECT_EQ(Ask(kWrite, Join({key(1, 1003, 0, 100.0), single(2.0f)})), Reply(0));
  EXPECT_EQ(Ask(kLoad, I32(2)), Reply(0));
  EXPECT_EQ(Ask(kRead, key(1, 1003, 0, 100.0)), Reply(0, single(1.25f)));
  // Set 0 still holds the factory calibration.
  EXPECT_EQ(Ask(kLoad, I32(0)), Reply(0));
  EXPECT_EQ(Ask(kRead, key(1, 1003, 0, 100.0)), Reply(Status(0x80028024)));
  for (std::int32_t bad : {-1, 4}) {
    EXPECT_EQ(Ask(kSave, I32(bad)), Reply(Status(0x80028025)));
    EXPECT_EQ(Ask(kLoad, I32(bad)), Reply(Status(0x80028025)));
  }
}

// The three math references share one register pair by selector; another selector is refused.
TEST_F(SimDmm, ReferencesBySelector) {
  constexpr std::uint32_t kGet = 0x00020085, kPut = 0x00020086;
  EXPECT_EQ(Ask(kGet, I32(1001)), Reply(0, F64(2.0)));
  EXPECT_EQ(Ask(kGet, I32(1002)), Reply(0, F64(0.5)));
  EXPECT_EQ(Ask(kPut, Join({I32(1003), F64(600.0)})), Reply(0));
  EXPECT_EQ(Ask(kGet, I32(1003)), Reply(0, F64(600.0)));
  EXPECT_EQ(Ask(kGet, I32(1001)), Reply(0, F64(2.0)));
  EXPECT_EQ(Ask(kGet, I32(1004)), Reply(Status(0x80008003)));
  EXPECT_EQ(Ask(kPut, Join({I32(0), F64(1.0)})), Reply(Status(0x80008003)));
}

// The aperture time is taken in whole steps; its units and the range in use cannot be written.
TEST_F(SimDmm, ApertureTimeIsCoercedAndTheActualRangeFollowsTheRange) {
  EXPECT_EQ(Ask(0x0002000F, F64(0.00001)), Reply(0));
  EXPECT_EQ(Ask(0x0002000E), Reply(0, F64(1e-4)));
  EXPECT_EQ(Ask(0x0002000F, F64(11.0)), Reply(Status(0x80028008)));
  EXPECT_EQ(Ask(0x00020010), Reply(0, I32(0)));
  EXPECT_EQ(Ask(0x00020011), Reply(0, F64(10.0)));   // the power-on range
  EXPECT_EQ(Ask(0x00020007, F64(-1.0)), Reply(0));   // auto range on AC volts
  EXPECT_EQ(Ask(0x00020011), Reply(0, F64(750.0)));  // the function's largest
}

// The reset brings the settings and trigger routes back to power-on, stops the acquisition and
// empties the memory and the scan list; the calibration stays. The self-test answers what a test set.
TEST_F(SimDmm, ResetAndSelfTest) {
  const Bytes factory = Join({I32(1), I32(1003), I32(0), F64(10.0)});
  EXPECT_EQ(Ask(0x0002001D, Join({factory, sim::Writer().F32(1.5f).bytes()})), Reply(0));
  EXPECT_EQ(Ask(0x00020003, I32(1)), Reply(0));
  EXPECT_EQ(Ask(0x00020037, F64(3.5)), Reply(0));  // factor
  // One measurement step: a header-only entry with the first tag.
  const std::uint32_t step[] = {0xF0000160};
  EXPECT_EQ(Ask(0x7FFF0012, sim::Writer().Array4(step).bytes()), Reply(0));
  harness_.sim().Inspect([](const sim::Instrument& instrument) {
    EXPECT_EQ(instrument.nodes[kDmmNode].scan_list.entries().size(), 1u);
  });
  EXPECT_EQ(Ask(0x0002003C), Reply(0));  // initiate
  harness_.sim().Modify([](sim::Instrument& instrument) {
    instrument.nodes[kDmmNode].scan->routes[2] = sim::TriggerRoute{1003, 0};  // a trigger route
  });
  EXPECT_EQ(Ask(0x7FFF000F), Reply(0));
  harness_.sim().Inspect([](const sim::Instrument& instrument) {
    EXPECT_EQ(instrument.nodes[kDmmNode].scan->routes, sim::ScanEngine::kResetRoutes);
  });
  EXPECT_EQ(Ask(0x00020002), Reply(0, I32(2)));
  EXPECT_EQ(Ask(0x00020036), Reply(0, F64(2.0)));
  EXPECT_EQ(Ask(0x00020047), Reply(0, I32(0)));      // the memory is empty
  EXPECT_EQ(Ask(0x00020025), Reply(0, I32(1000)));   // idle
  EXPECT_EQ(Ask(0x0002001C, factory), Reply(0, sim::Writer().F32(1.5f).bytes()));
  harness_.sim().Inspect([](const sim::Instrument& instrument) {
    EXPECT_TRUE(instrument.nodes[kDmmNode].scan_list.entries().empty());
  });

  EXPECT_EQ(Ask(0x7FFF0010),
            Reply(0, Join({I32(0), sim::Writer().Text("DMM self-test passed").bytes()})));
  harness_.sim().Modify([](sim::Instrument& instrument) {
    instrument.nodes[kDmmNode].dmm->self_test_result = 4;
    instrument.nodes[kDmmNode].dmm->self_test_message = "ADC reference low";
  });
  EXPECT_EQ(Ask(0x7FFF0010),
            Reply(0, Join({I32(4), sim::Writer().Text("ADC reference low").bytes()})));
}

TEST_F(SimDmm, PlatformReadingsAndUnsupportedCodes) {
  EXPECT_EQ(Ask(0x00020025), Reply(0, I32(1000)));   // idle
  EXPECT_EQ(Ask(0x00020055), Reply(0, I32(10877)));  // from the serial text "D6500-10877"
  EXPECT_EQ(Ask(0x00020057), Reply(0, F64(31.25)));
  for (std::uint32_t unused : {0x00020001u, 0x00020020u, 0x00020056u, 0x000200FFu}) {
    EXPECT_EQ(Ask(unused), Reply(Status(0xBAADF00D)));
  }
  // DMM requests are the DMM's: a switch module does not answer them.
  EXPECT_EQ(link_.Ask(3, 0x00020002).payload, Reply(Status(0xBAADF00D)));
}

}  // namespace
}  // namespace sim_test
