// Reading files from a module's flash through the instrument file stream, against the simulated
// mainframe: the driver asks through the chassis (node 0), naming the module by its slot.
#include "libzelk/utils/flash_stream.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <iterator>
#include <string>

#include "libzelk/net/net.h"
#include "libzelk/utils/module_requests.h"
#include "sim/handlers.h"
#include "tests/support/sim_harness.h"
#include "tests/utils/sim_client.h"

namespace utils_test {
namespace {

using testing_support::SimHarness;
using utils::flashbuf;
using utils::iflashstream;

constexpr int kSlot = 3;  // a switch module of the default chassis
constexpr std::int32_t kFileFailed = static_cast<std::int32_t>(0x80008006);
constexpr std::int32_t kInternalError = static_cast<std::int32_t>(0x80008002);

sim::Bytes Pattern(std::size_t size) {
  sim::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
  return bytes;
}

std::string ReadAll(std::istream& in) {
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stream on the chassis node (node index 0) of a fresh simulated mainframe.
struct FlashFixture {
  SimHarness harness;
  SimClient client{harness.address(), {0, kSlot}};
  iflashstream in;

  std::size_t Count(std::uint32_t code) { return RequestsOf(harness.sim(), code).size(); }
};

TEST(FlashStream, ReadsWholeFilesInChunksOfAtMost8192Bytes) {
  struct Case {
    std::size_t size;
    std::size_t reads;  // the last read always comes back empty
  };
  for (const Case& c :
       {Case{0, 1}, Case{1, 2}, Case{8191, 2}, Case{8192, 2}, Case{8193, 3}, Case{20000, 4}}) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes");
    FlashFixture f;
    const sim::Bytes content = Pattern(c.size);
    f.harness.sim().PutFile(kSlot, "data.bin", content);

    ASSERT_EQ(f.in.open(f.client.get(), 0, kSlot, "data.bin"), f.in.rdbuf());
    EXPECT_TRUE(f.in.is_open());
    EXPECT_EQ(ReadAll(f.in), std::string(content.begin(), content.end()));
    EXPECT_EQ(f.in.status(), 0);
    EXPECT_EQ(f.in.close(), f.in.rdbuf());
    EXPECT_FALSE(f.in.is_open());

    EXPECT_EQ(f.Count(utils::request::kFileRead.code), c.reads);
    EXPECT_EQ(f.Count(utils::request::kFileClose.code), 1u);
  }
}

TEST(FlashStream, RequestsCarryTheSlotTheNulTerminatedNameAndModeR) {
  FlashFixture f;
  ASSERT_NE(f.in.open(f.client.get(), 0, kSlot, "moduleDefinition.dcf"), nullptr);
  ReadAll(f.in);
  f.in.close();

  const auto record = f.harness.sim().requests();
  ASSERT_EQ(record.size(), 4u);  // open, a read with the document, an empty read, close
  sim::Writer open;
  open.I32(kSlot).Text("moduleDefinition.dcf").Text("r");
  EXPECT_EQ(record[0], (sim::RecordedRequest{record[0].connection, 0, 6, open.bytes()}));
  sim::Writer read;
  read.I32(8192);
  for (int i : {1, 2}) EXPECT_EQ(record[i].args, read.bytes());
  EXPECT_EQ(record[3].code, 9u);
  EXPECT_TRUE(record[3].args.empty());
  for (const auto& r : record) EXPECT_EQ(r.node, 0);  // all through the chassis
}

TEST(FlashStream, AMissingFileLeavesTheStreamClosedAndItsStateAlone) {
  FlashFixture f;
  EXPECT_EQ(f.in.open(f.client.get(), 0, kSlot, "absent.dcf"), nullptr);
  EXPECT_FALSE(f.in.is_open());
  EXPECT_TRUE(f.in.good());
  EXPECT_EQ(f.in.status(), kFileFailed);
  EXPECT_EQ(f.in.close(), nullptr);  // nothing open, nothing sent
  EXPECT_EQ(f.in.get(), std::char_traits<char>::eof());
  EXPECT_EQ(f.Count(utils::request::kFileClose.code), 0u);
  EXPECT_EQ(f.Count(utils::request::kFileRead.code), 0u);
}

TEST(FlashStream, CloseWithoutOpenAndWritingBothFailWithoutTraffic) {
  FlashFixture f;
  EXPECT_EQ(f.in.close(), nullptr);
  flashbuf buffer;
  EXPECT_EQ(buffer.close(), nullptr);

  f.harness.sim().PutFile(kSlot, "w.bin", Pattern(10));
  ASSERT_NE(f.in.open(f.client.get(), 0, kSlot, "w.bin"), nullptr);
  std::ostream out(f.in.rdbuf());
  out << "x" << std::flush;
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(f.in.rdbuf()->sputc('x'), std::char_traits<char>::eof());
  EXPECT_EQ(f.harness.sim().requests().size(), 1u);  // the open alone
}

TEST(FlashStream, ASecondOpenIsRefusedWhileAFileIsOpen) {
  FlashFixture f;
  f.harness.sim().PutFile(kSlot, "a.bin", {'a'});
  f.harness.sim().PutFile(kSlot, "b.bin", {'b'});
  ASSERT_NE(f.in.open(f.client.get(), 0, kSlot, "a.bin"), nullptr);
  EXPECT_EQ(f.in.open(f.client.get(), 1, kSlot, "b.bin"), nullptr);
  EXPECT_EQ(ReadAll(f.in), "a");
  EXPECT_EQ(f.Count(utils::request::kFileOpen.code), 1u);
}

// A link or instrument failure in the middle of a file ends it like its true end does; the
// status tells the caller that the file was cut short and why.
TEST(FlashStream, AFailedReadEndsTheFileAndKeepsItsStatus) {
  struct Case {
    const char* what;
    void (*fail_second_read)(sim::Simulator&);
    bool transport;  // a transport code rather than the instrument's status
  };
  const Case cases[] = {
      {"connection lost mid-reply",
       [](sim::Simulator& s) { s.Inject(sim::Fault(sim::FaultKind::kCloseMidFrame).OnCode(7)); },
       true},
      {"instrument refuses the read",
       [](sim::Simulator& s) {
         s.SetHandler(sim::Scope::kModules, 7,
                      [](sim::Call& call) { call.status = kInternalError; });
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlashFixture f;
    const sim::Bytes content = Pattern(20000);
    f.harness.sim().PutFile(kSlot, "big.bin", content);
    ASSERT_NE(f.in.open(f.client.get(), 0, kSlot, "big.bin"), nullptr);
    EXPECT_EQ(f.in.get(), content[0]);  // the first chunk is in
    c.fail_second_read(f.harness.sim());

    const std::string rest = ReadAll(f.in);
    EXPECT_EQ(rest.size(), 8191u);  // the rest of the first chunk, nothing more
    if (c.transport) {
      EXPECT_LT(f.in.status(), 0);
      EXPECT_EQ(static_cast<std::uint32_t>(f.in.status()) >> 16, 0xBAADu) << f.in.status();
    } else {
      EXPECT_EQ(f.in.status(), kInternalError);
    }
    // The file has ended: no further reads go out.
    const std::size_t reads = f.Count(utils::request::kFileRead.code);
    f.in.clear();
    EXPECT_EQ(f.in.get(), std::char_traits<char>::eof());
    EXPECT_EQ(f.Count(utils::request::kFileRead.code), reads);
  }
}

// A reply that stops before its bytes is no end of the file: the file ends, neither repeating the
// last chunk nor passing for whole, with the failure.
TEST(FlashStream, AReadReplyCutBeforeItsBytesEndsTheFileWithAFailure) {
  FlashFixture f;
  const sim::Bytes content = Pattern(20000);
  f.harness.sim().PutFile(kSlot, "big.bin", content);
  ASSERT_NE(f.in.open(f.client.get(), 0, kSlot, "big.bin"), nullptr);
  EXPECT_EQ(f.in.get(), content[0]);
  // From now on the module answers a read with its status word alone.
  f.harness.sim().SetHandler(sim::Scope::kModules, 7, [](sim::Call&) {});

  EXPECT_EQ(ReadAll(f.in).size(), 8191u);
  EXPECT_EQ(f.in.status(), kErrUnexpectedResponse);
}

TEST(FlashStream, AfterAFailedCloseTheFileStaysOpenButReadsNothingMore) {
  FlashFixture f;
  const sim::Bytes content = Pattern(20000);
  f.harness.sim().PutFile(kSlot, "big.bin", content);
  f.harness.sim().SetHandler(sim::Scope::kModules, 9,
                             [](sim::Call& call) { call.status = kInternalError; });
  {
    iflashstream in;
    ASSERT_NE(in.open(f.client.get(), 0, kSlot, "big.bin"), nullptr);
    EXPECT_EQ(in.get(), content[0]);

    EXPECT_EQ(in.close(), nullptr);
    EXPECT_TRUE(in.is_open());
    EXPECT_EQ(in.status(), kInternalError);
    // Neither the rest of the released chunk nor a new read.
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    EXPECT_EQ(f.Count(utils::request::kFileRead.code), 1u);
    EXPECT_EQ(f.Count(utils::request::kFileClose.code), 1u);
  }
  EXPECT_EQ(f.Count(utils::request::kFileClose.code), 2u);  // the stream's end tried once more
}

TEST(FlashStream, AnXmlDocumentReadFromTheStreamAcrossChunksParses) {
  FlashFixture f;
  std::string xml = "<?xml version=\"1.0\"?>\n<wyqSwitch>\n";
  int channels = 0;
  while (xml.size() < 3 * 8192) {
    xml +=
        "  <channel name=\"ch" + std::to_string(channels++) + "\" label=\"\xC3\xA9t\xC3\xA9\"/>\n";
  }
  xml += "</wyqSwitch>\n";
  f.harness.sim().PutFile(kSlot, "moduleDefinition.dcf", sim::Bytes(xml.begin(), xml.end()));

  ASSERT_NE(f.in.open(f.client.get(), 0, kSlot, "moduleDefinition.dcf"), nullptr);
  const std::string text = ReadAll(f.in);
  EXPECT_EQ(f.in.status(), 0);
  EXPECT_NE(f.in.close(), nullptr);

  tinyxml2::XMLDocument document;
  document.Parse(text.data(), text.size());
  ASSERT_FALSE(document.Error()) << document.ErrorStr();
  int seen = 0;
  for (const tinyxml2::XMLElement* e = document.RootElement()->FirstChildElement("channel"); e;
       e = e->NextSiblingElement("channel")) {
    EXPECT_STREQ(e->Attribute("name"), ("ch" + std::to_string(seen)).c_str());
    ++seen;
  }
  EXPECT_EQ(seen, channels);
}

}  // namespace
}  // namespace utils_test
