/*
 * Turns a test's list of modules into simulated mainframes and connects one switch object to all
 * of them. Each mainframe is moved into a harness of its own, and the harness addresses are joined
 * into the resource string used to initialise. The order of the harnesses is shared: it gives both
 * the index of a simulator and its place in that string.
 */
#include "tests/switch/switch_rig.h"

#include "tests/support/thrown.h"

namespace switch_test {

namespace {

sim::Bytes ToBytes(const std::string& text) { return sim::Bytes(text.begin(), text.end()); }

}  // namespace

sim::Mainframe MainframeWith(const std::vector<TestModule>& modules, int slotCount) {
  sim::Mainframe m = sim::DefaultMainframe();
  // Replaces the default mainframe's own slots with empty ones, so only the modules asked for are
  // present.
  m.slots.assign(static_cast<std::size_t>(slotCount), sim::ModuleDescription{});
  for (const TestModule& module : modules) {
    // Slot numbers start at 1: slot 3 is element 2. A slot beyond slotCount makes at() throw.
    sim::ModuleDescription& slot = m.slots.at(static_cast<std::size_t>(module.slot - 1));
    slot.type = sim::kSwitch;
    slot.model = module.model;
    slot.serial_number = "SN-" + std::to_string(module.slot);
    if (module.document.empty()) {
      EXPECT_TRUE(sim::AddBuiltinDefinition(slot)) << module.model;
    } else {
      slot.flash[std::string(sim::kModuleDefinitionFile)] = ToBytes(module.document);
    }
    for (const auto& [name, text] : module.libraries) slot.flash[name] = ToBytes(text);
  }
  return m;
}

std::vector<std::pair<int, std::uint32_t>> Codes(sim::Simulator& sim,
                                                 const std::vector<std::uint32_t>& codes) {
  std::vector<std::pair<int, std::uint32_t>> out;
  for (const sim::RecordedRequest& r : sim.requests()) {
    // With no codes given this starts out true, so every request is kept.
    bool wanted = codes.empty();
    for (std::uint32_t c : codes) wanted = wanted || c == r.code;
    if (wanted) out.emplace_back(r.node, r.code);
  }
  return out;
}

SwitchRig::SwitchRig(std::vector<sim::Mainframe> mainframes) {
  for (sim::Mainframe& m : mainframes) {
    harnesses_.push_back(std::make_unique<testing_support::SimHarness>(std::move(m)));
  }
}

std::string SwitchRig::Resource() const {
  std::string resource;
  for (const auto& harness : harnesses_) {
    if (!resource.empty()) resource += ",";
    resource += "TCPIP::" + harness->address() + "::INSTR";
  }
  return resource;
}

std::int32_t SwitchRig::Initialize(const std::string& options, bool reset) {
  // The returned status is dropped, so a warning from the initialisation also reads as 0.
  return testing_support::Thrown([&] { (void)sw.Initialize(Resource(), false, reset, options); });
}

void SwitchRig::ForgetRequests() {
  for (auto& harness : harnesses_) harness->sim().ClearRequests();
}

}  // namespace switch_test
