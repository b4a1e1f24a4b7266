// The mainframe's identity texts and the files in the modules' flash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/sim/raw_link.h"
#include "tests/support/sim_harness.h"

namespace sim_test {
namespace {

using testing_support::SimHarness;

constexpr std::uint32_t kOpen = kFileOpen, kRead = kFileRead, kClose = kFileClose;
// The status of an open that finds no file: an unknown, removed or empty name, an empty slot, or a
// slot number outside the chassis.
constexpr std::int32_t kFileFailed = static_cast<std::int32_t>(0x80008006);
// The status of a read or close when this connection has no file open on the node asked.
constexpr std::int32_t kNotOpen = static_cast<std::int32_t>(0x80008001);

// The slot travels in the arguments, apart from the node the request is addressed to, so a test
// can make the two agree, differ, or name a slot through the chassis node 0.
Bytes OpenArgs(std::int32_t slot, const std::string& name, const std::string& mode = "r") {
  sim::Writer w;
  w.I32(slot).Text(name).Text(mode);
  return w.bytes();
}

// The cast keeps the bit pattern, so a negative count can be sent too: -1 goes out as FF FF FF FF.
Bytes ReadArgs(std::int32_t wanted) { return Be32(static_cast<std::uint32_t>(wanted)); }

// One read: the status and the bytes that came back.
std::pair<std::int32_t, Bytes> ReadChunk(RawLink& link, std::uint8_t node, std::int32_t wanted) {
  const RawReply reply = link.Ask(node, kRead, ReadArgs(wanted));
  sim::Reader r(reply.payload);
  const std::int32_t status = r.I32();
  // A refused read is answered with the status word alone, so there is no byte array to take after
  // it. The caller then gets empty bytes and has to look at the status to tell a refusal from the
  // end of the file.
  return {status, r.at_end() ? Bytes{} : r.Bytes1()};
}

// Reads a whole open file in 8192-byte requests, as the driver's file stream does; returns the
// content and the number of reads it took.
std::pair<Bytes, int> ReadAll(RawLink& link, std::uint8_t node) {
  Bytes content;
  // Counting starts at 1 so that the last read, the one that brings nothing, is included: an empty
  // file takes 1 read and a file of exactly 8192 bytes takes 2.
  for (int reads = 1;; ++reads) {
    auto [status, chunk] = ReadChunk(link, node, 8192);
    EXPECT_EQ(status, 0);
    EXPECT_LE(chunk.size(), 8192u);
    // The EXPECTs above do not stop the function, so a failing status has to end the loop here as
    // well. A chunk shorter than 8192 bytes does not end it; only an empty one does.
    if (chunk.empty() || status != 0) return {content, reads};
    content.insert(content.end(), chunk.begin(), chunk.end());
  }
}

// Reads a file of the source tree byte for byte, as the expected content. A file that cannot be
// opened is reported by name and yields empty bytes.
Bytes SourceFile(const std::string& relative) {
  std::ifstream in(std::filesystem::path(ZELK_SOURCE_DIR) / relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SimIdentity, FirmwareRevisionAndModelOnTheChassisNode) {
  SimHarness harness;
  RawLink link(harness.address());
  const auto& mainframe = harness.sim().mainframe();
  // Each request code is paired with the text expected for it, taken from the running simulator's
  // own description rather than spelled out here.
  for (auto [code, text] : {std::pair{0x00000001u, mainframe.firmware_revision},
                            std::pair{0x0000000Cu, mainframe.chassis.model}}) {
    const RawReply reply = link.Ask(0, code);
    sim::Reader r(reply.payload);
    EXPECT_EQ(r.I32(), 0);
    EXPECT_EQ(r.Text(), text);
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(link.Ask(3, code).payload, Be32(0xBAADF00D));  // modules do not answer these
  }
}

// The default chassis's switch modules carry their definitions, reachable both through their
// own node and through the chassis naming the slot.
TEST(SimFiles, SwitchModulesCarryTheirDefinitionsAndLibraries) {
  SimHarness harness;
  RawLink link(harness.address());
  const struct {
    std::uint8_t node;  // node the requests go to
    std::int32_t slot;
    const char* name;
    const char* source;
  } cases[] = {
      {3, 3, "moduleDefinition.dcf", "sim/dcf/kq5417-7713.dcf"},
      {0, 3, "moduleDefinition.dcf", "sim/dcf/kq5417-7713.dcf"},
      {3, 3, "kq-common.dcf", "sim/dcf/kq-common.dcf"},
      {0, 4, "moduleDefinition.dcf", "sim/dcf/kq5417-7721.dcf"},
      {7, 7, "moduleDefinition.dcf", "sim/dcf/kq5417-7750.dcf"},
  };
  for (const auto& c : cases) {
    // The node is converted to int because a std::uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << c.name << " of slot " << c.slot << " via node "
                                    << int{c.node});
    EXPECT_EQ(link.Ask(c.node, kOpen, OpenArgs(c.slot, c.name)).payload, Be32(0));
    // The file is read on the node that opened it, since an open file belongs to that node even
    // when the slot named is another one.
    EXPECT_EQ(ReadAll(link, c.node).first, SourceFile(c.source));
    EXPECT_EQ(link.Ask(c.node, kClose).payload, Be32(0));
  }
  // The digital I/O module names no library; the DMM carries no definition.
  EXPECT_EQ(link.Ask(7, kOpen, OpenArgs(7, "kq-common.dcf")).status(), kFileFailed);
  EXPECT_EQ(link.Ask(0, kOpen, OpenArgs(2, "moduleDefinition.dcf")).status(), kFileFailed);
}

TEST(SimFiles, ReadsComeInChunksOfAtMostWhatWasAsked) {
  SimHarness harness;
  // Exactly one full chunk: its first read does not reveal the end, so a second, empty read is
  // needed.
  harness.sim().PutFile(3, "exact.bin", Bytes(8192, 0x5A));
  Bytes big(10000);
  // The values wrap at 256, so byte 100 is 700 mod 256 = 188. Neighbouring bytes differ, which
  // makes a chunk that starts one byte off visible.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  harness.sim().PutFile(3, "big.bin", big);
  harness.sim().PutFile(3, "empty.bin", {});
  RawLink link(harness.address());

  link.Ask(3, kOpen, OpenArgs(3, "exact.bin"));
  EXPECT_EQ(ReadAll(link, 3), (std::pair{Bytes(8192, 0x5A), 2}));  // a full chunk, then none

  link.Ask(3, kOpen, OpenArgs(3, "empty.bin"));  // replaces the open file
  EXPECT_EQ(ReadAll(link, 3), (std::pair{Bytes{}, 1}));

  link.Ask(3, kOpen, OpenArgs(3, "big.bin"));
  auto [status, first] = ReadChunk(link, 3, 100);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(first, Bytes(big.begin(), big.begin() + 100));
  auto [status2, second] = ReadChunk(link, 3, 1 << 20);  // more than a chunk: capped at 8192
  // The read goes on where the 100-byte one stopped and ends at 100 + 8192 = 8292.
  EXPECT_EQ(second, Bytes(big.begin() + 100, big.begin() + 8292));
  // The remaining 10000 - 8292 = 1708 bytes come as one short chunk, followed by the empty read
  // that ends the loop.
  EXPECT_EQ(ReadAll(link, 3).first, Bytes(big.begin() + 8292, big.end()));
  EXPECT_EQ(link.Ask(3, kClose).status(), 0);
}

// The same file is opened three times, and each combination of connection and node must keep its
// own read position. The reads are interleaved so that a shared position would return the wrong
// bytes.
TEST(SimFiles, OpenFilesBelongToTheirConnectionAndNode) {
  SimHarness harness;
  harness.sim().PutFile(3, "f", Bytes{1, 2, 3, 4});
  RawLink a(harness.address());
  RawLink b(harness.address());
  a.Ask(3, kOpen, OpenArgs(3, "f"));
  a.Ask(0, kOpen, OpenArgs(3, "f"));
  b.Ask(3, kOpen, OpenArgs(3, "f"));

  EXPECT_EQ(ReadChunk(a, 3, 2).second, (Bytes{1, 2}));
  EXPECT_EQ(ReadChunk(b, 3, 1).second, (Bytes{1}));
  EXPECT_EQ(ReadChunk(a, 0, 3).second, (Bytes{1, 2, 3}));
  // Asking for more than is left gives just the rest: two bytes were read here before, and the
  // reads on b and on node 0 did not move this position.
  EXPECT_EQ(ReadChunk(a, 3, 8192).second, (Bytes{3, 4}));
  EXPECT_EQ(a.Ask(3, kClose).status(), 0);
  EXPECT_EQ(ReadChunk(a, 3, 1).first, kNotOpen);    // a's file on node 3 is closed
  EXPECT_EQ(ReadChunk(b, 3, 8192).second, (Bytes{2, 3, 4}));  // b's is not

  // A file changed after opening is read as it was when opened.
  harness.sim().PutFile(3, "f", Bytes{9});
  // Three of the four original bytes were read through node 0, so the fourth is still due; the new
  // one-byte content would give something else.
  EXPECT_EQ(ReadChunk(a, 0, 8192).second, (Bytes{4}));
}

TEST(SimFiles, RefusedFileRequests) {
  SimHarness harness;
  // Slot 4 has a definition by default, so taking it away lets the table tell a removed file from
  // a name that never existed.
  harness.sim().RemoveFile(4, "moduleDefinition.dcf");
  RawLink link(harness.address());
  const struct {
    const char* name;
    std::uint8_t node;
    std::uint32_t code;
    Bytes args;
    std::int32_t status;
  } cases[] = {
      {"missing name", 3, kOpen, OpenArgs(3, "nope.dcf"), kFileFailed},
      {"removed file", 0, kOpen, OpenArgs(4, "moduleDefinition.dcf"), kFileFailed},
      {"empty name", 3, kOpen, OpenArgs(3, ""), kFileFailed},
      {"write mode", 3, kOpen, OpenArgs(3, "moduleDefinition.dcf", "w"),
       static_cast<std::int32_t>(0x8000800E)},
      {"another slot via a module", 3, kOpen, OpenArgs(4, "moduleDefinition.dcf"),
       static_cast<std::int32_t>(0x80008003)},
      {"empty slot via the chassis", 0, kOpen, OpenArgs(6, "moduleDefinition.dcf"), kFileFailed},
      {"slot beyond the chassis", 0, kOpen, OpenArgs(40, "moduleDefinition.dcf"), kFileFailed},
      {"negative slot", 0, kOpen, OpenArgs(-1, "moduleDefinition.dcf"), kFileFailed},
      {"open without a mode", 3, kOpen, Be32(3), static_cast<std::int32_t>(0x80008003)},
      {"read without open", 3, kRead, ReadArgs(8192), kNotOpen},
      {"close without open", 3, kClose, {}, kNotOpen},
      {"empty slot node", 6, kOpen, OpenArgs(6, "moduleDefinition.dcf"),
       static_cast<std::int32_t>(0xBAADF00D)},
  };
  // All rows share one link, and "read without open" and "close without open" rely on no earlier
  // row having opened a file on node 3. A row whose open succeeds there must come after them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RawReply reply = link.Ask(c.node, c.code, c.args);
    EXPECT_EQ(reply.payload, Be32(static_cast<std::uint32_t>(c.status)));
  }

  // A negative read count is refused without ending the file.
  harness.sim().PutFile(3, "f", Bytes{1});
  link.Ask(3, kOpen, OpenArgs(3, "f"));
  EXPECT_EQ(ReadChunk(link, 3, -1).first, static_cast<std::int32_t>(0x80008003));
  // The refused read did not move the position either: the file's single byte is still the next
  // one.
  EXPECT_EQ(ReadChunk(link, 3, 1).second, (Bytes{1}));
}

TEST(SimFiles, AnEndedLinkClosesItsFiles) {
  SimHarness harness;
  {
    // The link lives only in this block and sends no close request, so the end of the connection
    // alone must make the simulator drop the open file.
    RawLink link(harness.address());
    EXPECT_EQ(link.Ask(3, kOpen, OpenArgs(3, "moduleDefinition.dcf")).status(), 0);
  }
  // The server notices the end of the link on its own thread.
  EXPECT_TRUE(harness.sim().WaitUntil(
      std::chrono::seconds(10), [](const sim::Instrument& s) { return s.open_files.empty(); }));
}

TEST(SimFiles, ConfiguredSwitchModulesGetTheirBuiltinDefinitionUnlessGivenOne) {
  // The process id in the name keeps test processes running at the same time from sharing, and
  // deleting, one folder.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("zelk-sim-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "mine.dcf") << "<wyqSwitch/>";
  // The last argument is the folder in which the relative name "mine.dcf" is looked up. The four
  // entries become slots[0] to slots[3] in this order.
  const sim::Mainframe m = sim::ParseMainframe(R"({"slots": [
      {"type": "switch", "model": "kq5417-7718"},
      {"type": "switch", "model": "kq5417-7713", "flash": {"moduleDefinition.dcf": "mine.dcf"}},
      {"type": "switch", "model": "kq5417-0000"},
      {"type": "dmm", "model": "kq5417-7713"}]})",
                                               "test", folder);
  // The folder is removed before the checks, so the flash must already hold the file's bytes and
  // not just its path.
  std::filesystem::remove_all(folder);

  EXPECT_EQ(m.slots[0].flash.at("moduleDefinition.dcf"), SourceFile("sim/dcf/kq5417-7718.dcf"));
  EXPECT_EQ(m.slots[0].flash.at("kq-common.dcf"), SourceFile("sim/dcf/kq-common.dcf"));
  EXPECT_EQ(m.slots[1].flash.at("moduleDefinition.dcf"), (Bytes{'<', 'w', 'y', 'q', 'S', 'w', 'i',
                                                                't', 'c', 'h', '/', '>'}));
  // Giving a definition replaces the whole built-in set: kq-common.dcf is not added beside it,
  // although the switch in slots[0] received it.
  EXPECT_EQ(m.slots[1].flash.size(), 1u);
  EXPECT_TRUE(m.slots[2].flash.empty());  // no built-in definition for this model
  // The model is the same as in slots[1], so the type alone makes the difference here.
  EXPECT_TRUE(m.slots[3].flash.empty());  // only switch modules carry definitions
}

TEST(SimFiles, TemplateModuleCarriesBothItsLibraries) {
  sim::ModuleDescription module;
  module.type = sim::kSwitch;
  module.model = "kq5417-7790";
  // The description is filled in by hand, with just the type and model set, so everything found in
  // the flash afterwards was put there by this call.
  ASSERT_TRUE(sim::AddBuiltinDefinition(module));
  // The definition itself and the two libraries compared below.
  EXPECT_EQ(module.flash.size(), 3u);
  EXPECT_EQ(module.flash.at("kq-boards.dcf"), SourceFile("sim/dcf/kq-boards.dcf"));
  EXPECT_EQ(module.flash.at("kq-common.dcf"), SourceFile("sim/dcf/kq-common.dcf"));
}

}  // namespace
}  // namespace sim_test
