// A driver COM object over the real scanner library, on a simulated mainframe of its own.
//
//   com_test::SimDriver d;                       // the default mainframe
//   ASSERT_EQ(d.Initialize(), S_OK);
//   d.As<IZELKScannerDmm>()->put_Range(10.0);
//   EXPECT_EQ(d.Received(kDmmNode), (std::vector<com_test::Sent>{{kPutRange, F64(10.0)}}));
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/com/server.h"
#include "driver/com/zelk_scanner.h"
#include "platform/com/errorinfo.h"
#include "sim/mainframe.h"
#include "sim/wire.h"
#include "tests/com/com_error.h"
#include "tests/support/received.h"
#include "tests/support/sim_harness.h"

namespace com_test {

using testing_support::Sent;

inline sim::Bytes I32(std::int32_t v) { return sim::Writer().I32(v).bytes(); }
inline sim::Bytes F64(double v) { return sim::Writer().F64(v).bytes(); }
inline sim::Bytes F32(float v) { return sim::Writer().F32(v).bytes(); }
inline sim::Bytes Text(const std::string& v) { return sim::Writer().Text(v).bytes(); }

// The DMM's slot in the default mainframe.
inline constexpr int kDmmNode = 2;

class SimDriver {
 public:
  explicit SimDriver(sim::Mainframe mainframe = sim::DefaultMainframe())
      : harness(std::move(mainframe)) {
    com::EnterServerClasses();
    EXPECT_EQ(ComObject<ZELKScanner>::CreateInstance(object.Put()), S_OK);
  }
  // Closed as a client closes it: a driver released open keeps itself and its items alive.
  ~SimDriver() {
    if (object) (void)As<IIviDriver>()->Close();
  }
  SimDriver(const SimDriver&) = delete;
  SimDriver& operator=(const SimDriver&) = delete;

  HRESULT Initialize(bool reset = false) {
    Bstr resource("TCPIP::" + harness.address() + "::INSTR"), options("");
    const HRESULT hr = As<IIviDriver>()->Initialize(
        resource.Get(), VARIANT_FALSE, reset ? VARIANT_TRUE : VARIANT_FALSE, options.Get());
    harness.sim().ClearRequests();
    return hr;
  }

  template <class I>
  ComPtr<I> As() {
    ComPtr<I> p;
    EXPECT_EQ(object->QueryInterface(I::kIid, p.PutVoid()), S_OK);
    return p;
  }

  // What `node` received since the last look, oldest first; the record is then cleared.
  std::vector<Sent> Received(int node) { return testing_support::TakeReceived(harness.sim(), node); }

  testing_support::SimHarness harness;
  ComPtr<ComObject<ZELKScanner>> object;
};

}  // namespace com_test
