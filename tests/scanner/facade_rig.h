// A scanner state brought up on the simulated mainframe and marked initialised, as the scanner
// object leaves it after Initialize, for the tests of the objects the scanner builds on it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/wire.h"
#include "tests/scanner/scanner_rig.h"
#include "tests/support/received.h"

namespace scanner_test {

using testing_support::Sent;

class FacadeRig : public ScannerRig {
 public:
  // The sub-drivers of the modules `driver_setup` selects ("slots=(...)"; all without one).
  explicit FacadeRig(const std::string& driver_setup = "",
                     sim::Mainframe mainframe = sim::DefaultMainframe())
      : ScannerRig(std::move(mainframe), driver_setup) {
    EXPECT_EQ(state_.InitializeSubDrivers(false), 0);
    state_.SetInitialized(true);
    Forget();
  }

  // What a node received since the last call (or the start-up); forgets everything received.
  std::vector<Sent> Received(int node) { return testing_support::TakeReceived(sim(), node); }
  // Every request, of every node, since the last Forget; forgets them.
  std::vector<sim::RecordedRequest> All() {
    std::vector<sim::RecordedRequest> all = sim().requests();
    Forget();
    return all;
  }
};

}  // namespace scanner_test
