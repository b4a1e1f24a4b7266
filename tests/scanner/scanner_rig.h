// A scanner state on a library session connected to a simulated mainframe in the scanner's own
// way (module types recorded), before the sub-drivers are brought up.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/scanner/scanner_state.h"
#include "libzelk/session/lib_session.h"
#include "tests/support/sim_harness.h"

namespace scanner_test {

// The nodes of the default mainframe's system module, DMM and multiplexer.
inline constexpr int kSystemNode = 1;
inline constexpr int kDmmNode = 2;
inline constexpr int kMuxNode = 3;

class ScannerRig {
 public:
  // Connects every slot of the default mainframe, or those of `driver_setup` ("slots=(...)").
  explicit ScannerRig(sim::Mainframe mainframe = sim::DefaultMainframe(),
                      const std::string& driver_setup = "");
  ~ScannerRig();

  sim::Simulator& sim() { return harness_.sim(); }
  std::string resource() const { return "TCPIP::" + harness_.address() + "::INSTR"; }
  // The codes of the requests a node received since the last Forget, oldest first.
  std::vector<std::uint32_t> CodesTo(int node);
  void Forget() { harness_.sim().ClearRequests(); }

  testing_support::SimHarness harness_;
  LibSession session_;
  ImpScannerState state_{&session_};
};

}  // namespace scanner_test
