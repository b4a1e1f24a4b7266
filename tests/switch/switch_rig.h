// Simulated mainframes holding switch modules of a test's choice, and an ImpSwitch to initialise
// on them. A module carries the built-in definition of its model, or a module document (and
// library documents) of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libzelk/switch/imp_switch.h"
#include "sim/switch_module.h"
#include "tests/support/sim_harness.h"

namespace switch_test {

struct TestModule {
  TestModule(int slot_number, std::string model_name, std::string module_document = {},
             std::map<std::string, std::string> library_documents = {})
      : slot(slot_number),
        model(std::move(model_name)),
        document(std::move(module_document)),
        libraries(std::move(library_documents)) {}

  int slot;
  std::string model;
  // The module document; empty: the built-in definition of the model.
  std::string document;
  std::map<std::string, std::string> libraries;
};

// A mainframe of `slotCount` slots with the modules, the others empty.
sim::Mainframe MainframeWith(const std::vector<TestModule>& modules, int slotCount = 4);

// The requests a simulator received, as (node, code) pairs, filtered to `codes` when given.
std::vector<std::pair<int, std::uint32_t>> Codes(sim::Simulator& sim,
                                                 const std::vector<std::uint32_t>& codes = {});

class SwitchRig {
 public:
  // One harness per mainframe, in resource order.
  explicit SwitchRig(std::vector<sim::Mainframe> mainframes);

  // "TCPIP::<a>::INSTR,TCPIP::<b>::INSTR".
  std::string Resource() const;
  sim::Simulator& sim(std::size_t mainframe = 0) { return harnesses_[mainframe]->sim(); }
  // Initialises the switch; the code thrown, 0 for success.
  std::int32_t Initialize(const std::string& options = "", bool reset = false);
  void ForgetRequests();

  std::vector<std::unique_ptr<testing_support::SimHarness>> harnesses_;
  ImpSwitch sw;
};

}  // namespace switch_test
