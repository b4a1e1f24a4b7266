// A scanner state brought up on the simulated mainframe and marked initialised, as the scanner
// object leaves it after Initialize, for the tests of the objects the scanner builds on it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/wire.h"
#include "tests/scanner/scanner_rig.h"

namespace scanner_test {

// One request as a node received it.
struct Sent {
  std::uint32_t code;
  sim::Bytes args;
  bool operator==(const Sent&) const = default;
};
inline void PrintTo(const Sent& sent, std::ostream* os) {
  *os << std::hex << "0x" << sent.code << std::dec << " (" << sent.args.size() << " bytes)";
}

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
  std::vector<Sent> Received(int node) {
    std::vector<Sent> sent;
    for (const sim::RecordedRequest& request : sim().requests()) {
      if (request.node == node) sent.push_back({request.code, request.args});
    }
    Forget();
    return sent;
  }
  // Every request, of every node, since the last Forget; forgets them.
  std::vector<sim::RecordedRequest> All() {
    std::vector<sim::RecordedRequest> all = sim().requests();
    Forget();
    return all;
  }
};

}  // namespace scanner_test
