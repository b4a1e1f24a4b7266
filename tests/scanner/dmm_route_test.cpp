// The DMM route channel of configurations stored on the simulated DMM, read back through the
// DMM's own description of each configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzelk/libdmm/imp_dmm.h"
#include "libzelk/libdmm/imp_dmm_configuration.h"
#include "libzelk/libdmm/imp_dmm_temperature.h"
#include "libzelk/scanner/scan_routing.h"
#include "tests/support/sim_harness.h"

namespace {

// Each case is set up on the DMM, saved under its name and then looked up by that name alone.
// `configurations` works on the session and state of `dmm`, so the DMM must be initialized first
// and outlive it.
TEST(DmmRouteTest, StoredConfigurationsRouteByTheirFunction) {
  testing_support::SimHarness harness;
  ImpDmm dmm;
  ASSERT_EQ(dmm.Initialize("TCPIP::" + harness.address() + "::INSTR", false, false), 0);
  ImpDmmConfiguration configurations(&dmm.GetSession(), &dmm.GetState());

  struct Case {
    std::string name;
    std::int32_t function;
    std::int32_t transducer;  // for temperature
    std::string route;
  };
  // The function settles the route except for temperature, 108, where the transducer decides: 1001
  // gives 4WOHM, 1 gives DCV and 2 gives 2WOHM.
  const std::vector<Case> cases = {
      {"VOLTS", 1, 0, "DCV"}, {"FREQ", 104, 0, "ACV"},    {"PERIOD", 105, 0, "ACV"},
      {"IAC", 4, 0, "ACI"},   {"OHMS4", 101, 0, "4WOHM"}, {"RTD3", 108, 1001, "4WOHM"},
      {"TC", 108, 1, "DCV"},  {"THERM", 108, 2, "2WOHM"},
  };
  // All cases are saved before any is read. The DMM is then left on the last one, so a route taken
  // from its current settings would be wrong for the others.
  for (const Case& c : cases) {
    ASSERT_EQ(dmm.put_Function(c.function), 0) << c.name;
    if (c.function == scanner::kFunctionTemperature) {
      ASSERT_EQ(dmm.Temperature->put_TransducerType(c.transducer), 0) << c.name;
    }
    ASSERT_EQ(configurations.Save(c.name), 0) << c.name;
  }
  const auto function_of = [&](const std::string& name) {
    return configurations.GetFunction(name);
  };
  const auto transducer_of = [&](const std::string& name) {
    return configurations.GetTransducerType(name);
  };
  for (const Case& c : cases) {
    std::string route;
    EXPECT_EQ(scanner::DmmRouteName(function_of, transducer_of, c.name, &route), 0) << c.name;
    EXPECT_EQ(route, c.route) << c.name;
  }
  std::string route;
  // A name that was never saved gives an error code, not a default route.
  EXPECT_EQ(scanner::DmmRouteName(function_of, transducer_of, "NONE", &route),
            kDmmConfigurationMissing);
  EXPECT_EQ(dmm.Close(), 0);
}

}  // namespace
