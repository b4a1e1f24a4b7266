/*
 * Opens a library session on a simulated mainframe and empties the request log at the end of
 * setup, so CodesTo returns what came afterwards. Setup steps are checked with EXPECT, so a failed
 * one is reported but the constructor still finishes.
 */
#include "tests/scanner/scanner_rig.h"

namespace scanner_test {

ScannerRig::ScannerRig(sim::Mainframe mainframe, const std::string& driver_setup)
    : harness_(std::move(mainframe)) {
  std::vector<SlotRecord> slots;
  const std::string options = driver_setup.empty() ? "" : "DriverSetup=" + driver_setup;
  EXPECT_EQ(session_.ParseOptions(kAnyModuleType, resource(), options, &slots, false), 0);
  EXPECT_EQ(session_.GetConnectionManager().Connect(slots, ConnectionManager::kRecordTypes, 1), 0);
  Forget();
}

ScannerRig::~ScannerRig() {
  (void)state_.CloseSubDrivers();  // whatever a test left open
}

std::vector<std::uint32_t> ScannerRig::CodesTo(int node) {
  std::vector<std::uint32_t> codes;
  for (const sim::RecordedRequest& request : harness_.sim().requests()) {
    if (request.node == node) codes.push_back(request.code);
  }
  return codes;
}

}  // namespace scanner_test
