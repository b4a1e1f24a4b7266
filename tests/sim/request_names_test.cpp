// The request log names every request the simulator serves, each name telling one request.
#include "sim/request_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sim/simulator.h"

namespace sim_test {
namespace {

TEST(RequestNames, EveryServedRequestHasANameOfItsOwn) {
  const sim::Simulator simulator;
  std::map<std::string, std::uint32_t> codes_by_name;
  for (const std::uint32_t code : simulator.ServedCodes()) {
    const std::string name = sim::RequestNameOf(code);
    EXPECT_FALSE(name.empty()) << std::hex << code;
    const auto [it, added] = codes_by_name.emplace(name, code);
    EXPECT_TRUE(added) << name << " names 0x" << std::hex << it->second << " and 0x" << code;
  }
  EXPECT_EQ(sim::RequestNameOf(0x00020003), "DmmPutFunction");
  EXPECT_EQ(sim::RequestNameOf(0x7FFF000F), "ResetModule");  // the switch modules' and the DMM's
  EXPECT_EQ(sim::RequestNameOf(0x12345678), "");
}

}  // namespace
}  // namespace sim_test
