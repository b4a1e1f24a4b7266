/*
 * Turns the simulator's request log into values a test can compare. The constructor fixes the log
 * clock, SetUp initialises the DMM and empties the request log, and each Received call drains it
 * again.
 */
#include "tests/libdmm/dmm_fixture.h"

#include <iomanip>
#include <ostream>

namespace libdmm_test {

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::tm Day(int year, int month, int day) {
  std::tm time{};
  // Years count from 1900 and months from 0, so Day(2026, 12, 14) stores 126 and 11.
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = 12;
  return time;
}

void PrintTo(const Sent& sent, std::ostream* os) {
  *os << "0x" << std::hex << std::setw(8) << std::setfill('0') << sent.code << " [";
  // Without the cast a byte would print as a character; setw covers one value only, hence the
  // repeat.
  for (std::uint8_t b : sent.args) *os << ' ' << std::setw(2) << unsigned{b};
  *os << " ]" << std::dec;
}

DmmTest::DmmTest(std::tm today) {
  session_.GetDriverLog().SetLocalTimeSource([today] { return today; });
  dmm_ = std::make_unique<ImpDmm>(&session_);
}

void DmmTest::SetUp() {
  ASSERT_EQ(dmm_->Initialize("TCPIP::" + harness_.address() + "::INSTR", false, false), 0);
  Sim().ClearRequests();
}

std::vector<Sent> DmmTest::Received() {
  std::vector<Sent> sent;
  for (const sim::RecordedRequest& r : Sim().requests()) {
    if (r.node == kDmmNode) sent.push_back(Sent{r.code, r.args});
  }
  // Drops other nodes' requests too, so calling ReceivedCodes straight after finds nothing.
  Sim().ClearRequests();
  return sent;
}

std::vector<std::uint32_t> DmmTest::ReceivedCodes() {
  std::vector<std::uint32_t> codes;
  for (const Sent& s : Received()) codes.push_back(s.code);
  return codes;
}

void DmmTest::AnswerWithoutPayload(std::uint32_t code) {
  Sim().Inject(sim::Fault(sim::FaultKind::kNoPayload).OnCode(code));
}

void DmmTest::Refuse(std::uint32_t code, std::int32_t status) {
  // The configure test overrides this handler with an empty one before refusing the next code.
  Sim().SetHandler(sim::Scope::kDmm, code, [status](sim::Call& call) { call.status = status; });
}

}  // namespace libdmm_test
