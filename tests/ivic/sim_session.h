// A session on a simulated instrument for the IVI-C tests, and attributes checked by rows: each
// row sets a value by the accessor of its type, if it has one, and reads it back.
//
//   class MyTest : public ivic_test::SimSession {};
//   TEST_F(MyTest, X) { CheckAttribute(vi_, {ZELKSCANNER_ATTR_DMM_RANGE, ViReal64{10},
//   ViReal64{10}}); }
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/dmm_configurations.h"
#include "sim/mainframe.h"
#include "sim/scan_engine.h"
#include "sim/scan_list.h"
#include "sim/wire.h"
#include "tests/support/sim_harness.h"

namespace ivic_test {

inline constexpr int kDmmNode = 2;  // the DMM of the default chassis
inline constexpr std::uint32_t kFifoChunk = 0x0002003E;

inline std::pair<ViStatus, std::string> TakeError(ViSession vi) {
  ViStatus code = 1;
  char text[1024] = "untouched";
  EXPECT_EQ(ZELKScanner_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
  return {code, text};
}

// The codes the error query gives until it gives 0 (ten at the most).
inline std::vector<ViInt32> QueuedErrors(ViSession vi) {
  std::vector<ViInt32> codes;
  for (int i = 0; i < 10; ++i) {
    ViInt32 code = -1;
    char message[256] = "untouched";
    EXPECT_EQ(ZELKScanner_error_query(vi, &code, message), VI_SUCCESS) << TakeError(vi).second;
    if (code == 0) break;
    codes.push_back(code);
  }
  return codes;
}

// The default chassis with its system module (slot 1) and the modules of `kept` alone, in
// `slot_count` slots; the other slots are empty.
inline sim::Mainframe Chassis(const std::vector<int>& kept, int slot_count = 8) {
  const sim::Mainframe full = sim::DefaultMainframe();
  sim::Mainframe mainframe = full;
  mainframe.slots.assign(static_cast<std::size_t>(slot_count), sim::ModuleDescription{});
  mainframe.slots[0] = full.slots[0];
  for (const int slot : kept) {
    mainframe.slots[static_cast<std::size_t>(slot - 1)] =
        full.slots[static_cast<std::size_t>(slot - 1)];
  }
  return mainframe;
}

// The ids by which the DMM's uploaded list loads its configurations.
inline std::vector<std::uint32_t> DmmListIds(testing_support::SimHarness& harness) {
  std::vector<std::uint32_t> ids;
  const sim::ScanList list = harness.sim().ScanListOf(kDmmNode);
  for (const sim::ScanEntry& entry : list.entries()) {
    if (entry.kind == sim::ScanEntry::Kind::kData) {
      ids.insert(ids.end(), entry.data.begin(), entry.data.end());
    }
  }
  return ids;
}

// The id under which the DMM holds the configuration `name` now; -1 for none.
inline std::int32_t HeldId(testing_support::SimHarness& harness, const char* name = "DCV10") {
  std::int32_t id = -1;
  harness.sim().Modify([&](sim::Instrument& instrument) {
    const sim::DmmConfiguration* saved =
        sim::DmmConfigurations(instrument.nodes[kDmmNode]).Find(name);
    if (saved != nullptr) id = saved->id;
  });
  return id;
}

// Whether any module was asked to start a scan since the requests were last cleared.
inline bool AnyStart(testing_support::SimHarness& harness) {
  for (const sim::RecordedRequest& r : harness.sim().requests()) {
    if (r.code == sim::code::kStartScan) return true;
  }
  return false;
}

// Two programs on one simulated default chassis: this one (`vi`), opened with a reset, which does
// `first` before the other opens; and another (`other`), opened after it without a reset, after
// which this one resets so that it scans again. Both are closed at the end.
class TwoPrograms {
 public:
  explicit TwoPrograms(const std::function<void(ViSession)>& first) {
    std::string resource = harness_.resource();
    EXPECT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, "", &vi), VI_SUCCESS)
        << TakeError(0).second;
    first(vi);
    EXPECT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, "", &other),
              VI_SUCCESS)
        << TakeError(0).second;
    EXPECT_EQ(ZELKScanner_reset(vi), VI_SUCCESS) << TakeError(vi).second;
  }
  ~TwoPrograms() {
    EXPECT_EQ(ZELKScanner_close(other), VI_SUCCESS);
    EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS);
  }
  TwoPrograms(const TwoPrograms&) = delete;
  TwoPrograms& operator=(const TwoPrograms&) = delete;

  testing_support::SimHarness harness_;
  ViSession vi = 0;
  ViSession other = 0;
};

// A session on a simulated default chassis, closed at the end.
class SimSession : public ::testing::Test {
 protected:
  void SetUp() override {
    resource_ = "TCPIP::" + harness_.address() + "::INSTR";
    ASSERT_EQ(ZELKScanner_InitWithOptions(resource_.data(), VI_FALSE, VI_TRUE, "", &vi_),
              VI_SUCCESS)
        << TakeError(0).second;
  }
  void TearDown() override { EXPECT_EQ(ZELKScanner_close(vi_), VI_SUCCESS); }

  // The DMM set to DC volts and saved under `name`, as a scan list step names it.
  void SaveConfiguration(const char* name) {
    ASSERT_EQ(ZELKScanner_SetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_DMM_FUNCTION,
                                              ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS),
              VI_SUCCESS)
        << TakeError(vi_).second;
    ASSERT_EQ(ZELKScanner_DmmConfigurationSave(vi_, name), VI_SUCCESS) << TakeError(vi_).second;
  }

  // A scan of multiplexer channels 1 and 2 (readings 30017 and 30018) that runs until aborted.
  void AddEndlessScan() {
    SaveConfiguration("VOLTS");
    for (const char* step : {"3!CH1=VOLTS", "3!CH2=VOLTS"}) {
      ASSERT_EQ(ZELKScanner_Add(vi_, "", step), VI_SUCCESS) << TakeError(vi_).second;
    }
    ASSERT_EQ(ZELKScanner_SetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_SYSTEM_ARM_COUNT, 0),
              VI_SUCCESS)
        << TakeError(vi_).second;
  }

  // The requests of `codes` the DMM received, in order.
  std::vector<std::uint32_t> DmmRequests(const std::vector<std::uint32_t>& codes) {
    std::vector<std::uint32_t> sent;
    for (const sim::RecordedRequest& r : harness_.sim().requests()) {
      if (r.node == kDmmNode && std::ranges::count(codes, r.code) > 0) sent.push_back(r.code);
    }
    return sent;
  }

  // The counts the driver asked the DMM's reading memory for.
  std::vector<std::int32_t> ChunksAsked() {
    std::vector<std::int32_t> counts;
    for (const sim::RecordedRequest& r : harness_.sim().requests()) {
      if (r.node != kDmmNode || r.code != kFifoChunk) continue;
      sim::Reader args(r.args);
      counts.push_back(args.I32());
    }
    return counts;
  }

  struct Readings {
    ViStatus status;
    std::vector<double> data, seconds, fractions;
  };
  // A Read with room for `room` values in each array.
  Readings Read(ViInt32 count, ViInt32 room) {
    Readings r;
    r.data.resize(8);
    r.seconds.resize(8);
    r.fractions.resize(8);
    ViInt32 actual[3] = {-1, -1, -1};
    r.status = ZELKScanner_Read(vi_, 2000, count, room, r.data.data(), &actual[0], room,
                                r.seconds.data(), &actual[1], room, r.fractions.data(), &actual[2]);
    r.data.resize(static_cast<std::size_t>(std::max(actual[0], 0)));
    r.seconds.resize(static_cast<std::size_t>(std::max(actual[1], 0)));
    r.fractions.resize(static_cast<std::size_t>(std::max(actual[2], 0)));
    return r;
  }

  testing_support::SimHarness harness_;
  std::string resource_;
  ViSession vi_ = 0;
};

// ---- Attributes by rows ----

using Value = std::variant<std::monostate, ViInt32, ViReal64, ViBoolean, std::string>;

struct AttributeRow {
  ViAttr id;
  Value set;       // monostate: read only
  Value expected;  // what reads back, by the accessor of its type
  ViStatus set_status = VI_SUCCESS;
  ViStatus get_status = VI_SUCCESS;
  bool any = false;           // any value of the type reads back
  const char* selector = "";  // the instance of a repeated capability
};

// The row for the instance `selector`.
inline AttributeRow At(const char* selector, AttributeRow row) {
  row.selector = selector;
  return row;
}

// A row that only reads, any value of the type of `type`.
inline AttributeRow Readable(ViAttr id, Value type, ViStatus get_status = VI_SUCCESS) {
  return {id, {}, std::move(type), VI_SUCCESS, get_status, true};
}

// Sets the row's value, if any, by the accessor of its type, then reads it back the same way.
inline void CheckAttribute(ViSession vi, const AttributeRow& row) {
  SCOPED_TRACE(std::to_string(row.id) + " at '" + row.selector + "'");
  const Value& probe = std::holds_alternative<std::monostate>(row.set) ? row.expected : row.set;
  if (!std::holds_alternative<std::monostate>(row.set)) {
    ViStatus status = std::visit(
        [&](const auto& v) -> ViStatus {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, ViInt32>) {
            return ZELKScanner_SetAttributeViInt32(vi, row.selector, row.id, v);
          } else if constexpr (std::is_same_v<T, ViReal64>) {
            return ZELKScanner_SetAttributeViReal64(vi, row.selector, row.id, v);
          } else if constexpr (std::is_same_v<T, ViBoolean>) {
            return ZELKScanner_SetAttributeViBoolean(vi, row.selector, row.id, v);
          } else if constexpr (std::is_same_v<T, std::string>) {
            return ZELKScanner_SetAttributeViString(vi, row.selector, row.id, v.c_str());
          } else {
            return VI_ERROR;
          }
        },
        row.set);
    EXPECT_EQ(status, row.set_status) << TakeError(vi).second;
  }
  Value read;
  ViStatus status = std::visit(
      [&](const auto& v) -> ViStatus {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ViInt32>) {
          ViInt32 out = -12345;
          ViStatus s = ZELKScanner_GetAttributeViInt32(vi, row.selector, row.id, &out);
          read = out;
          return s;
        } else if constexpr (std::is_same_v<T, ViReal64>) {
          ViReal64 out = -12345;
          ViStatus s = ZELKScanner_GetAttributeViReal64(vi, row.selector, row.id, &out);
          read = out;
          return s;
        } else if constexpr (std::is_same_v<T, ViBoolean>) {
          ViBoolean out = 77;
          ViStatus s = ZELKScanner_GetAttributeViBoolean(vi, row.selector, row.id, &out);
          read = out;
          return s;
        } else if constexpr (std::is_same_v<T, std::string>) {
          char out[512] = "untouched";
          ViStatus s = ZELKScanner_GetAttributeViString(vi, row.selector, row.id, sizeof out, out);
          read = std::string(out);
          return s;
        } else {
          return VI_ERROR;
        }
      },
      probe);
  EXPECT_EQ(status, row.get_status) << TakeError(vi).second;
  if (row.get_status == VI_SUCCESS && !row.any) {
    EXPECT_EQ(read, row.expected);
  }
}

inline const std::string kText;  // a text attribute's type

}  // namespace ivic_test
