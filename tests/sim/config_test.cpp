// Mainframe descriptions: the built-in chassis and JSON files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/sim/raw_link.h"
#include "tests/support/sim_harness.h"

namespace sim_test {
namespace {

namespace fs = std::filesystem;

// A folder of its own for one test's files, removed afterwards.
class TempFolder {
 public:
  // Process id and test name keep parallel runs apart, and the first removal clears leftovers from
  // an earlier process with the same id. The path is the same for each instance within one test,
  // so a second TempFolder there would wipe the first. Needs a running test: outside one,
  // current_test_info() is null.
  TempFolder() {
    path_ = fs::temp_directory_path() /
            ("zelk-sim-test-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }

  // Takes names with subfolders, such as "files/defs.dcf", and creates the missing parents. The
  // stream is a temporary, so it is flushed and closed before the path is returned and the loader
  // can read the whole file. Writing the same name again replaces the content.
  fs::path Write(const std::string& name, const std::string& content) const {
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(SimConfig, DefaultChassisHoldsEveryKindOfModule) {
  const sim::Mainframe m = sim::DefaultMainframe();
  EXPECT_EQ(m.chassis.model, "KQ5417");
  EXPECT_FALSE(m.firmware_revision.empty());
  ASSERT_EQ(m.slot_count(), 8);
  // Indexed directly by module type, so entry 0 stays unused. The two range assertions in the loop
  // must come before the increment, as they keep an unexpected type from indexing outside the
  // array.
  int counts[4] = {}, empty = 0;
  for (const auto& slot : m.slots) {
    if (slot.type == sim::kEmptySlot) {
      ++empty;
      continue;
    }
    ASSERT_GE(slot.type, 1);
    ASSERT_LE(slot.type, 3);
    ++counts[slot.type];
    EXPECT_FALSE(slot.model.empty());
    EXPECT_FALSE(slot.serial_number.empty());
    EXPECT_FALSE(slot.description.empty());
  }
  EXPECT_EQ(counts[sim::kSystem], 1);
  EXPECT_EQ(counts[sim::kDmm], 1);
  EXPECT_GE(counts[sim::kSwitch], 3);
  EXPECT_EQ(empty, 1);
}

TEST(SimConfig, FileDescribesTheChassisAndIsServed) {
  TempFolder folder;
  // Written beside chassis.json, whose flash entry names it as "files/defs.dcf": the path is
  // resolved from the description's own folder, not from the working directory.
  folder.Write("files/defs.dcf", "<wyqSwitch/>");
  const fs::path file = folder.Write("chassis.json", R"({
    "model": "KQ5417", "firmware": "9.8.7", "serial": "C-1",
    "description": "Test chassis", "identification": "Rev Z",
    "slots": [
      {"type": "dmm", "model": "kq5417-6500", "serial": "D-1"},
      null,
      {"type": "empty"},
      {"type": "switch", "model": "kq5417-7713", "serial": "M-1", "description": "Mux",
       "identification": "Rev A", "flash": {"moduleDefinition.dcf": "files/defs.dcf"}},
      {"type": 7, "model": "other"}
    ]})");

  const sim::Mainframe m = sim::LoadMainframe(file);
  EXPECT_EQ(m.firmware_revision, "9.8.7");
  EXPECT_EQ(m.chassis.serial_number, "C-1");
  EXPECT_EQ(m.chassis.identification, "Rev Z");
  ASSERT_EQ(m.slot_count(), 5);
  // The slots vector counts from 0 while nodes count from 1, so slots[0] is node 1. A null entry
  // and an explicit "empty" type both load as an empty slot, and a text key left out loads as an
  // empty string.
  EXPECT_EQ(m.slots[0].type, sim::kDmm);
  EXPECT_EQ(m.slots[0].description, "");
  EXPECT_EQ(m.slots[1].type, sim::kEmptySlot);
  EXPECT_EQ(m.slots[2].type, sim::kEmptySlot);
  EXPECT_EQ(m.slots[3].description, "Mux");
  const auto& dcf = m.slots[3].flash.at("moduleDefinition.dcf");
  EXPECT_EQ(std::string(dcf.begin(), dcf.end()), "<wyqSwitch/>");
  // A numeric type is kept as given, even one without a name of its own.
  EXPECT_EQ(m.slots[4].type, 7);

  testing_support::SimHarness harness(m);
  RawLink link(harness.address());
  // Indexed by node: 0 is the chassis, 1 to 5 are the five slots in file order, and 6 lies one
  // past the last slot, which answers -2 rather than the -1 of an empty slot.
  const std::int32_t expected[] = {0, 2, -1, -1, 1, 7, -2};
  for (int node = 0; node < 7; ++node) {
    // Asks for the node's module type. The reply carries a status word first and the type second,
    // so the two reads below must stay in this order.
    link.Request(static_cast<std::uint8_t>(node), 0x7FFF0003);
    RawReply reply = link.ReadReply();
    sim::Reader r(reply.payload);
    EXPECT_EQ(r.I32(), 0);
    EXPECT_EQ(r.I32(), expected[node]) << "node " << node;
  }
}

// The example descriptions of examples/mainframes, which the documentation shows: the default
// one is the built-in chassis written out, the others load with what they promise.
TEST(SimConfig, ExampleDescriptionsLoad) {
  // Built from the source directory given at compile time, so the test finds the examples whatever
  // folder it is run from.
  const fs::path folder = fs::path(ZELK_SOURCE_DIR) / "examples" / "mainframes";
  const sim::Mainframe builtin = sim::DefaultMainframe();
  const sim::Mainframe written = sim::LoadMainframe(folder / "default.json");
  EXPECT_EQ(written.firmware_revision, builtin.firmware_revision);
  ASSERT_EQ(written.slot_count(), builtin.slot_count());
  // Runs through slot_count() inclusive because node 0 is the chassis and the last slot's node
  // equals the count. The count assertion above must come first, since both Node() results are
  // dereferenced without a check.
  for (int node = 0; node <= builtin.slot_count(); ++node) {
    SCOPED_TRACE(node);
    const sim::ModuleDescription& a = *written.Node(node);
    const sim::ModuleDescription& b = *builtin.Node(node);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.model, b.model);
    EXPECT_EQ(a.serial_number, b.serial_number);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.identification, b.identification);
    EXPECT_EQ(a.flash, b.flash);
  }

  const sim::Mainframe two = sim::LoadMainframe(folder / "two-multiplexers.json");
  ASSERT_EQ(two.slot_count(), 4);
  for (int slot : {3, 4}) {
    EXPECT_EQ(two.Node(slot)->model, "kq5417-7713");
    EXPECT_TRUE(two.Node(slot)->flash.contains(sim::kModuleDefinitionFile)) << slot;
  }

  const sim::Mainframe switches = sim::LoadMainframe(folder / "switch-only.json");
  ASSERT_EQ(switches.slot_count(), 4);
  for (const auto& slot : switches.slots) EXPECT_NE(slot.type, sim::kDmm);
  EXPECT_EQ(switches.Node(3)->type, sim::kEmptySlot);
  const auto& flash = switches.Node(4)->flash;
  EXPECT_TRUE(flash.contains(sim::kModuleDefinitionFile));
  ASSERT_TRUE(flash.contains("calibration.txt"));
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test: it gives 0 on a match and npos otherwise.
  EXPECT_EQ(std::string(flash.at("calibration.txt").begin(), flash.at("calibration.txt").end())
                .rfind("Relay contact resistance", 0),
            0u);
}

// Each row is written to the same bad.json and must be refused with a message that contains both
// the file's path and the row's text. Slot positions in these messages count from 0 as in the JSON
// list, so slots[2] is the third entry.
TEST(SimConfig, BadDescriptionsAreClearErrors) {
  const struct {
    const char* name;
    const char* json;
    const char* message;  // part of the expected message
  } cases[] = {
      {"not JSON", "{ slots: ", "not valid JSON"},
      {"not an object", "[1, 2]", "must be a JSON object"},
      {"no slots", R"({"model": "X"})", "slots: missing"},
      {"slots not a list", R"({"slots": {}})", "slots: must be a list"},
      {"unknown top key", R"({"slots": [], "modle": "X"})", "unknown key \"modle\""},
      {"text not a string", R"({"slots": [], "model": 5})", "model: must be a text"},
      {"slot not an object", R"({"slots": [3]})", "slots[0]: must be an object"},
      {"slot without type", R"({"slots": [{"model": "x"}]})", "slots[0].type: missing"},
      {"unknown type", R"({"slots": [{"type": "scope"}]})", "unknown module type \"scope\""},
      {"type zero", R"({"slots": [{"type": 0}]})", "slots[0].type: must be"},
      {"type negative", R"({"slots": [{"type": -2}]})", "slots[0].type: must be"},
      {"unknown slot key", R"({"slots": [null, {"type": "dmm", "serail": "1"}]})",
       "slots[1]: unknown key \"serail\""},
      {"empty slot with more", R"({"slots": [{"type": "empty", "model": "x"}]})",
       "empty slot takes no other keys"},
      {"flash not an object", R"({"slots": [{"type": "switch", "flash": "x"}]})",
       "slots[0].flash: must map"},
      {"flash path not text", R"({"slots": [{"type": "switch", "flash": {"a": 1}}]})",
       "must be a file path"},
      {"missing flash file", R"({"slots": [{"type": "switch", "flash": {"a": "nope.dcf"}}]})",
       "nope.dcf\" is not a readable file"},
      {"number beyond a double", R"({"serial": 1e400, "slots": []})",
       ": serial: a number beyond the range of a double"},
      {"number beyond a double in a slot",
       R"({"slots": [null, {"type": "dmm", "flash": {}}, {"type": -1e999}]})",
       ": slots[2].type: a number beyond the range of a double"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder.Write("bad.json", c.json);
    // A plain EXPECT_THROW would not give access to the message. The failure line is reached only
    // when loading succeeds; an exception of another type is not caught here and fails the test
    // through the framework.
    try {
      sim::LoadMainframe(file);
      ADD_FAILURE() << "accepted";
    } catch (const sim::ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(SimConfig, TooManySlotsAndMissingFilesAreRefused) {
  TempFolder folder;
  std::string slots;
  // The comma goes before each entry but the first, so the text is "null,null,..." with 100
  // entries and no trailing comma, which keeps the JSON valid and leaves the slot count as the
  // reason for refusal.
  for (int i = 0; i < 100; ++i) slots += std::string(i ? "," : "") + "null";
  const fs::path file = folder.Write("big.json", R"({"slots": [)" + slots + "]}");
  EXPECT_THROW(sim::LoadMainframe(file), sim::ConfigError);
  EXPECT_THROW(sim::LoadMainframe(folder.path() / "absent.json"), sim::ConfigError);
  // A path that exists but is a folder must give the same error type as a missing file.
  EXPECT_THROW(sim::LoadMainframe(folder.path()), sim::ConfigError);

  // Dropping the five characters of "null," removes exactly one entry, so the accepted and the
  // refused list differ by a single slot and pin the limit from both sides.
  slots = slots.substr(5);  // 99 slots: the most a chassis holds
  EXPECT_EQ(sim::LoadMainframe(folder.Write("full.json", R"({"slots": [)" + slots + "]}"))
                .slot_count(),
            99);
}

}  // namespace
}  // namespace sim_test
