// The switch's operations that ask every switch slot and go on past a slot that failed: they
// report that failure. A later slot's warning does not replace it (the operation did not
// succeed), nor does the lost connection that a reply which was not a frame leaves to the slots
// after it, which only repeats that the connection was given up.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libzelk/net/net.h"
#include "sim/faults.h"
#include "sim/handlers.h"
#include "sim/scan_engine.h"
#include "tests/support/thrown.h"
#include "tests/switch/switch_rig.h"

namespace switch_test {
namespace {

using testing_support::Thrown;

// What an operation returned, or the code it threw.
std::int32_t StatusOf(const std::function<std::int32_t()>& call) {
  std::int32_t returned = 0;
  const std::int32_t thrown = Thrown([&] { returned = call(); });
  return thrown != 0 ? thrown : returned;
}

TEST(SlotSeries, AFailureOfOneSlotIsNotHiddenByTheSlotsAfterIt) {
  struct Operation {
    const char* name;
    std::uint32_t code;  // the request whose replies the faults meet
    std::function<std::int32_t(ImpSwitch&)> call;
  };
  const auto disable = [](ImpSwitch& s) { return s.Utility->Disable(); };
  const Operation operations[] = {
      {"the modules' reset", sim::switch_code::kResetModule,
       [](ImpSwitch& s) { return s.Utility->Reset(); }},
      {"the relay write of a model reset", sim::switch_code::kWriteRelayWords, disable},
      {"the read-back of a model reset's relay write", sim::switch_code::kReadRelayWords,
       [](ImpSwitch& s) {
         s.GetState().verifyRelayState = true;
         return s.Utility->Disable();
       }},
      {"the trigger routes of a model reset", sim::code::kSetTriggerRoute, disable},
      {"the load of a saved relay state", sim::switch_code::kSavedRelayState,
       [](ImpSwitch& s) { return s.InstrumentSpecific->LoadState(5); }},
      {"the wait for the relays to settle", sim::switch_code::kWaitForSettled,
       [](ImpSwitch& s) { return s.Path->WaitForDebounce(100); }},
      {"the serial numbers", sim::code::kIdentification,
       [](ImpSwitch& s) {
         std::string serial;
         return s.InstrumentSpecific->get_SerialNumber(&serial);
       }},
      {"the self-test", sim::switch_code::kSelfTest,
       [](ImpSwitch& s) {
         std::int32_t result = 0;
         std::string message;
         return s.Utility->SelfTest(&result, &message);
       }},
  };
  const auto refused = static_cast<std::int32_t>(0x80018013);
  const std::int32_t warning = 0x00001234;
  struct Faults {
    const char* name;
    std::vector<sim::Fault> faults;
    std::int32_t expected;
  };
  const Faults fault_sets[] = {
      {"slot 1 refuses, slot 3 answers with a warning",
       {sim::Fault(sim::FaultKind::kWithStatus).WithStatus(refused).OnNode(1),
        sim::Fault(sim::FaultKind::kWithStatus).WithStatus(warning).OnNode(3)},
       refused},
      {"slot 1's reply is not a frame",
       {sim::Fault(sim::FaultKind::kWrongMagic).OnNode(1)},
       kNetUndecodable},
  };
  for (const Operation& operation : operations) {
    for (const Faults& f : fault_sets) {
      SCOPED_TRACE(std::string(operation.name) + ": " + f.name);
      SwitchRig rig({MainframeWith({{1, "kq5417-7713"}, {3, "kq5417-7713"}})});
      ASSERT_EQ(rig.Initialize("DriverSetup=IndividualRelayMode=TRUE"), 0);
      rig.sim().Modify([](sim::Instrument& i) {
        for (const int slot : {1, 3}) i.nodes[slot].relays->saved_states[5] = {0x11};
      });
      for (const sim::Fault& fault : f.faults) {
        rig.sim().Inject(sim::Fault(fault).OnCode(operation.code));
      }
      EXPECT_EQ(StatusOf([&] { return operation.call(rig.sw); }), f.expected);
    }
  }
}

}  // namespace
}  // namespace switch_test
