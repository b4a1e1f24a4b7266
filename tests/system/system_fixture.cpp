/*
 * Connects a library session to the simulated mainframe and points the sub-driver state at its
 * system module, so that tests can check what reached the instrument. The constructor parses,
 * connects, finds the slot and clears the recorded traffic, in that order. Answer then scripts
 * replies, while Received and Module read back the outcome.
 */
#include "tests/system/system_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "libzelk/session/connection_manager.h"

namespace system_test {

std::string TraceOf(LibSession& session, const std::string& name,
                    const std::function<void()>& calls) {
  const std::filesystem::path log = std::filesystem::temp_directory_path() / (name + ".log");
  EXPECT_EQ(session.GetDriverLog().Open(log.string(), "w"), 0);
  calls();
  (void)session.GetDriverLog().Close();  // the text is what the test looks at
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(log);
  return text.str();
}

SystemTest::SystemTest() {
  std::vector<SlotRecord> slots;
  const std::string resource = "TCPIP::" + harness_.address() + "::INSTR";
  EXPECT_EQ(session_.ParseOptions(3, resource, "", &slots, false), 0);
  ConnectionManager& connections = session_.GetConnectionManager();
  EXPECT_EQ(connections.Connect(slots, ConnectionManager::kConnectOnly, 1), 0);
  const std::vector<std::int32_t> system = connections.GetSlotIndexesOfType(3);
  EXPECT_EQ(system.size(), 1u);
  // EXPECT_EQ does not stop the constructor, so this guard keeps front() off an empty vector.
  if (!system.empty()) {
    state_.slotIndex = system.front();
    state_.mainframeIndex = connections.FindMainframeIndex(system.front());
    state_.specificMainframeIndex = state_.mainframeIndex;
  }
  state_.SetInitialized(true);
  // Drops the requests recorded while connecting, so that a test counts only those it causes
  // itself.
  Forget();
}

std::vector<Sent> SystemTest::Received() {
  std::vector<Sent> sent;
  for (const sim::RecordedRequest& r : harness_.sim().requests()) {
    if (r.node == kSystemNode) sent.emplace_back(r.code, r.args);
  }
  return sent;
}

sim::SystemModule SystemTest::Module() {
  sim::SystemModule copy;
  harness_.sim().Inspect([&](const sim::Instrument& i) { copy = *i.nodes[kSystemNode].system; });
  return copy;
}

void SystemTest::Answer(std::uint32_t code, std::int32_t status, sim::Bytes fields) {
  // Captured by value, because the handler runs after this function has returned.
  sim().SetHandler(sim::Scope::kSystem, code, [status, fields](sim::Call& call) {
    call.status = status;
    call.out.Raw(fields);
  });
}

}  // namespace system_test
