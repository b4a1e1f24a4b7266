// Scanning and switching through the driver object against the simulated mainframe: a scan list
// built and run to its end, its readings read as arrays in time-stamp order, readings with equal
// stamps and readings held over a timed-out read, and the switch's path rules.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "sim/dmm_module.h"
#include "sim/handlers.h"
#include "sim/simulator.h"
#include "tests/com/sim_driver.h"

namespace {

using com_test::kDmmNode;
using com_test::SimDriver;
using com_test::TakeDescription;

// The three arrays of one Read, owned and freed here.
struct Arrays {
  SAFEARRAY* data = nullptr;
  SAFEARRAY* seconds = nullptr;
  SAFEARRAY* fractions = nullptr;

  Arrays() = default;
  Arrays(const Arrays&) = delete;
  Arrays& operator=(const Arrays&) = delete;
  ~Arrays() {
    for (SAFEARRAY* a : {data, seconds, fractions}) SafeArrayDestroy(a);
  }

  HRESULT Read(IZELKScanner* scanner, LONG max_time, LONG count) {
    return scanner->Read(max_time, count, &data, &seconds, &fractions);
  }
  // One array's elements; it must be one-dimensional with lower bound 0.
  static std::vector<double> Values(SAFEARRAY* a) {
    EXPECT_NE(a, nullptr);
    if (a == nullptr) return {};
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    LONG lower = -1, upper = -2;
    SafeArrayGetLBound(a, 1, &lower);
    SafeArrayGetUBound(a, 1, &upper);
    EXPECT_EQ(lower, 0);
    const auto* p = static_cast<const double*>(a->pvData);
    return std::vector<double>(p, p + (upper + 1));
  }
  std::vector<double> Data() const { return Values(data); }
  // Each reading's stamp as seconds plus fraction.
  std::vector<double> Stamps() const {
    std::vector<double> s = Values(seconds), f = Values(fractions);
    EXPECT_EQ(s.size(), f.size());
    for (std::size_t i = 0; i < s.size() && i < f.size(); ++i) s[i] += f[i];
    return s;
  }
};

// Readings waiting in the DMM's memory: (value, whole seconds, nanoseconds), taken already.
void PutReadings(SimDriver& d, std::initializer_list<std::tuple<double, int, int>> readings) {
  d.harness.sim().Modify([&](sim::Instrument& instrument) {
    sim::DmmModule& dmm = *instrument.nodes[kDmmNode].dmm;
    for (const auto& [value, seconds, nanoseconds] : readings) {
      dmm.fifo.push_back(
          {value, seconds, nanoseconds, sim::DmmClock::now() - std::chrono::seconds(1)});
    }
  });
}

TEST(ScannerBodies, ScanListRunsToItsEndAndReadsOneReadingPerStepInListOrder) {
  SimDriver d;
  ASSERT_EQ(d.Initialize(/*reset=*/true), S_OK) << TakeDescription();
  ComPtr<IZELKScanner> scanner = d.As<IZELKScanner>();
  ASSERT_EQ(d.As<IZELKScannerDmm>()->put_Function(ZELKScannerDmmFunctionDCVolts), S_OK);
  Bstr volts("VOLTS");
  ASSERT_EQ(d.As<IZELKScannerDmmConfiguration>()->Save(volts.Get()), S_OK);

  ASSERT_EQ(scanner->Clear(), S_OK);
  for (const char* sweep : {"3!CH1=VOLTS", "3!CH2=VOLTS", "3!CH3=VOLTS"}) {
    Bstr text(sweep);
    ASSERT_EQ(scanner->Add(nullptr, text.Get()), S_OK) << TakeDescription();
  }
  Bstr list;
  ASSERT_EQ(scanner->get_List(list.Put()), S_OK);
  EXPECT_EQ(list.Utf8(), "|3!CH1=VOLTS/|3!CH2=VOLTS/|3!CH3=VOLTS");
  ASSERT_EQ(scanner->put_Delay(0.002), S_OK);
  double delay = 0;
  ASSERT_EQ(scanner->get_Delay(&delay), S_OK);
  EXPECT_EQ(delay, 0.002);

  ASSERT_EQ(scanner->Initiate(), S_OK) << TakeDescription();
  ASSERT_EQ(scanner->WaitForScanComplete(5000), S_OK) << TakeDescription();
  VARIANT_BOOL scanning = VARIANT_TRUE;
  ASSERT_EQ(scanner->get_IsScanning(&scanning), S_OK);
  EXPECT_EQ(scanning, VARIANT_FALSE);
  // The scan state is asked of a running scan only; the refusal leaves the wrapper's zero.
  ZELKScannerScanStateEnum state = ZELKScannerScanStateIdle;
  EXPECT_EQ(scanner->get_ScanState(&state), MakeHresult(0x80044001));
  EXPECT_NE(TakeDescription().find("scan to be in progress"), std::string::npos);
  EXPECT_EQ(state, 0);
  LONG held = -1;
  ASSERT_EQ(scanner->get_FIFOCount(&held), S_OK);
  EXPECT_EQ(held, 3);

  // Channel n of the multiplexer in slot 3 reads 30016 + n.
  Arrays r;
  ASSERT_EQ(r.Read(scanner.Get(), 5000, -1), S_OK) << TakeDescription();
  EXPECT_EQ(r.Data(), (std::vector<double>{30017, 30018, 30019}));
  const std::vector<double> stamps = r.Stamps();
  ASSERT_EQ(stamps.size(), 3u);
  EXPECT_LT(stamps[0], stamps[1]);
  EXPECT_LT(stamps[1], stamps[2]);
  ASSERT_EQ(scanner->get_FIFOCount(&held), S_OK);
  EXPECT_EQ(held, 0);

  // Nothing left to read: three arrays of length 0, not null ones. The arrays held from the
  // first read are replaced (and freed).
  ASSERT_EQ(r.Read(scanner.Get(), -1, 0), S_OK) << TakeDescription();
  EXPECT_TRUE(r.Data().empty());
  EXPECT_TRUE(Arrays::Values(r.seconds).empty());
  EXPECT_TRUE(Arrays::Values(r.fractions).empty());

  Bstr serial;
  ASSERT_EQ(scanner->get_SerialNumber(serial.Put()), S_OK);
  EXPECT_NE(serial.Utf8(), "");
}

TEST(ScannerBodies, ReadKeepsReadingsWithEqualStampsAndOrdersByStamp) {
  SimDriver d;
  ASSERT_EQ(d.Initialize(), S_OK) << TakeDescription();
  ComPtr<IZELKScanner> scanner = d.As<IZELKScanner>();
  PutReadings(d, {{1.0, 5, 0}, {2.0, 5, 0}, {0.5, 4, 999'999'999}, {3.0, 5, 1}});
  Arrays r;
  ASSERT_EQ(r.Read(scanner.Get(), 1000, -1), S_OK) << TakeDescription();
  EXPECT_EQ(r.Data(), (std::vector<double>{0.5, 1.0, 2.0, 3.0}));
  EXPECT_EQ(Arrays::Values(r.seconds), (std::vector<double>{4, 5, 5, 5}));
}

TEST(ScannerBodies, TimedOutReadLeavesTheCallersArraysAndKeepsItsReadingsForTheNext) {
  SimDriver d;
  ASSERT_EQ(d.Initialize(), S_OK) << TakeDescription();
  ComPtr<IZELKScanner> scanner = d.As<IZELKScanner>();
  PutReadings(d, {{1.0, 5, 0}, {2.0, 6, 0}, {3.0, 7, 0}, {4.0, 8, 0}});
  // The memory hands over half of what was asked, then says the time ran out.
  d.harness.sim().Inject(
      sim::Fault(sim::FaultKind::kPartialTimeout).OnCode(sim::dmm_code::kReadChunk));
  Arrays r;
  for (SAFEARRAY** a : {&r.data, &r.seconds, &r.fractions}) *a = SafeArrayCreateVector(VT_R8, 0, 2);
  SAFEARRAY* before[] = {r.data, r.seconds, r.fractions};
  EXPECT_TRUE(FAILED(r.Read(scanner.Get(), 100, 4)));
  EXPECT_NE(TakeDescription(), "");
  EXPECT_EQ(r.data, before[0]);
  EXPECT_EQ(r.seconds, before[1]);
  EXPECT_EQ(r.fractions, before[2]);

  ASSERT_EQ(r.Read(scanner.Get(), 1000, 4), S_OK) << TakeDescription();
  EXPECT_EQ(r.Data(), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

TEST(ScannerBodies, ScanListRefusalsKeepTheirHresults) {
  SimDriver d;
  ASSERT_EQ(d.Initialize(), S_OK) << TakeDescription();
  ComPtr<IZELKScanner> scanner = d.As<IZELKScanner>();
  Bstr no_bar("3!CH1=VOLTS");
  EXPECT_EQ(scanner->put_List(no_bar.Get()), MakeHresult(0x80047010));
  EXPECT_EQ(TakeDescription().rfind("ZELKScanner: Invalid value '3!CH1=VOLTS'", 0), 0u);
  Bstr list;
  ASSERT_EQ(scanner->get_List(list.Put()), S_OK);
  ASSERT_NE(list.Get(), nullptr);
  EXPECT_EQ(list.Utf8(), "");
}

TEST(ScannerBodies, SwitchPathRulesReachTheSwitch) {
  SimDriver d;
  ASSERT_EQ(d.Initialize(), S_OK) << TakeDescription();
  ComPtr<IZELKScannerSwitch> sw = d.As<IZELKScannerSwitch>();
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT hr;
    std::string description;  // its start
  } cases[] = {
      {"exclude list",
       [&] {
         Bstr list("3!CH1,3!CH2"), name("pair");
         return sw->AddPathLevelExcludeList(list.Get(), name.Get());
       },
       S_OK, ""},
      {"exclude list without a name",
       [&] {
         Bstr list("3!CH1,3!CH2");
         return sw->AddPathLevelExcludeList(list.Get(), nullptr);
       },
       MakeHresult(0x80047010), "ZELKScanner: Invalid value"},
      {"empty exclude list",
       [&] {
         Bstr name("x");
         return sw->AddPathLevelExcludeList(nullptr, name.Get());
       },
       MakeHresult(0x80047010), "ZELKScanner: Invalid value"},
      {"removed",
       [&] {
         Bstr name("pair");
         return sw->RemovePathLevelExcludeList(name.Get());
       },
       S_OK, ""},
      {"external connection",
       [&] {
         Bstr one("3!CH1"), two("3!CH2");
         return sw->ExternalConnection(one.Get(), two.Get());
       },
       S_OK, ""},
      // The switch's own codes are reported with the library's text.
      {"unknown first channel",
       [&] {
         Bstr one("3!NOPE"), two("3!CH2");
         return sw->ExternalConnection(one.Get(), two.Get());
       },
       MakeHresult(0x80044001), "ZELKScanner: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.hr);
    const std::string text = TakeDescription();
    EXPECT_EQ(text.rfind(c.description, 0), 0u) << text;
    if (FAILED(c.hr)) {
      EXPECT_GT(text.size(), c.description.size()) << text;
    }
  }
}

}  // namespace
