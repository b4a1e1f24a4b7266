// A DMM object brought up on a simulated mainframe of its own, with helpers to look at what the
// DMM node received and to make the module answer a request without payload.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "libzelk/libdmm/imp_dmm.h"
#include "libzelk/session/lib_session.h"
#include "sim/wire.h"
#include "tests/support/sim_harness.h"

namespace libdmm_test {

using sim::Bytes;

// The DMM's node in the default chassis.
inline constexpr std::uint8_t kDmmNode = 2;

// Big-endian fields, as the module receives them.
inline Bytes I32(std::int32_t v) { return sim::Writer().I32(v).bytes(); }
inline Bytes F64(double v) { return sim::Writer().F64(v).bytes(); }
inline Bytes F32(float v) { return sim::Writer().F32(v).bytes(); }
inline Bytes Byte(std::uint8_t v) { return Bytes{v}; }
Bytes Join(std::initializer_list<Bytes> parts);

// A local time on a given day, for the driver log's clock.
std::tm Day(int year, int month, int day);

// One request as the DMM received it.
struct Sent {
  std::uint32_t code;
  Bytes args;
  bool operator==(const Sent&) const = default;
};
void PrintTo(const Sent& sent, std::ostream* os);

class DmmTest : public ::testing::Test {
 protected:
  // The driver log's clock (and so the calibration dates) reads `today`.
  explicit DmmTest(std::tm today = Day(2026, 12, 14));

  // Initialises the DMM on the harness; the requests of the start-up are forgotten.
  void SetUp() override;

  sim::Simulator& Sim() { return harness_.sim(); }
  // The requests the DMM node received since the last call (or since the start-up).
  std::vector<Sent> Received();
  // The codes alone.
  std::vector<std::uint32_t> ReceivedCodes();
  // The next request with the code is answered without payload.
  void AnswerWithoutPayload(std::uint32_t code);
  // The next request with the code is refused with the status.
  void Refuse(std::uint32_t code, std::int32_t status);

  testing_support::SimHarness harness_;
  LibSession session_;
  std::unique_ptr<ImpDmm> dmm_;
};

}  // namespace libdmm_test
