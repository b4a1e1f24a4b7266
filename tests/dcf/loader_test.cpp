#include "libzelk/dcf/loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "libzelk/dcf/reader.h"
#include "libzelk/status/status.h"
#include "tests/support/definition_shapes.h"

namespace dcf {
namespace {

using ::testing::HasSubstr;

// A module document that wants one relay definition, one channel definition through it and one
// through its own channel, and names three libraries (read in byte order: "Alpha", "beta", "gamma").
constexpr char kModule[] = R"(
<wyqSwitch type="template">
  <libraries><library name="gamma.dcf"/><library name="beta.dcf"/><library name="Alpha.dcf"/></libraries>
  <relayDefinitionRemaps><relayDefinitionRemap key="1" relayDefinitionID="formC"/></relayDefinitionRemaps>
  <channels><channel channelDefinitionID="own">X</channel></channels>
  <channelDefinitions><channelDefinition id="own"><impedance>1</impedance></channelDefinition></channelDefinitions>
</wyqSwitch>)";

TEST(DefinitionLoader, LibrariesFillWantedIdsInNameOrderAndTheFirstDefinitionStays) {
  TextSource source;
  source.Add(kModuleDocumentName, kModule);
  // Read first: its channel definition "viaRelay" is not wanted yet, and "own" is taken already.
  source.Add("Alpha.dcf", R"(<wyqSwitch>
    <channelDefinitions>
      <channelDefinition id="viaRelay"><impedance>2</impedance></channelDefinition>
      <channelDefinition id="own"><impedance>3</impedance></channelDefinition>
    </channelDefinitions></wyqSwitch>)");
  source.Add("beta.dcf", R"(<wyqSwitch><relayDefinitions>
    <relayDefinition id="formC"><channel channelDefinitionID="viaRelay">COM</channel><relay name="K"/></relayDefinition>
    </relayDefinitions></wyqSwitch>)");
  source.Add("gamma.dcf", R"(<wyqSwitch>
    <relayDefinitions><relayDefinition id="formC"><relay name="later"/></relayDefinition></relayDefinitions>
    <channelDefinitions><channelDefinition id="viaRelay"><impedance>4</impedance></channelDefinition></channelDefinitions>
    <relays><relay name="moduleContentInALibraryIsIgnored"/></relays>
    </wyqSwitch>)");

  ModuleDefinition d;
  ModuleDocuments documents;
  LoadStatus status = LoadModuleDefinition(source, d, &documents);
  ASSERT_TRUE(status.ok()) << status.detail;
  EXPECT_TRUE(documents.isTemplate);
  EXPECT_EQ(d.relayDefinitions.at("formC").relays.at(0).name, "K");
  EXPECT_EQ(d.channelDefinitions.at("own").impedance, 1) << "the module document comes first";
  EXPECT_EQ(d.channelDefinitions.at("viaRelay").impedance, 4)
      << "a definition read before it was wanted stays unread";
  EXPECT_TRUE(d.relays.empty());
}

// The text repeated as often as it fits in half a document at the size limit: thousands of times,
// far beyond the nesting limit if each copy opened a level.
std::string Repeat(const std::string& text) {
  std::string repeated;
  while (repeated.size() + text.size() <= kMaxDocumentBytes / 2) repeated += text;
  return repeated;
}

// Elements <c> nested levels deep, closed again; the innermost one an empty-element tag on request.
std::string Nest(int levels, bool emptyInnermost = false) {
  std::string text;
  for (int i = 1; i < levels; ++i) text += "<c>";
  text += emptyInnermost ? "<c/>" : "<c></c>";
  for (int i = 1; i < levels; ++i) text += "</c>";
  return text;
}

const std::string kTooDeep = "elements nest deeper than 98 levels";

TEST(DefinitionLoader, FailuresNameTheDocumentAndWhatIsWrong) {
  struct {
    const char* name;
    std::string module;
    std::string library;  // "lib.dcf", absent when empty
    int32_t code;
    std::string detail;
  } const cases[] = {
      {"not XML", "this is not xml", "", kErrConfigFileMalformed, "moduleDefinition.dcf: "},
      {"unclosed element", "<wyqSwitch>\n<relays>\n</wyqSwitch>", "", kErrConfigFileMalformed,
       "moduleDefinition.dcf: Error=XML_ERROR_MISMATCHED_ELEMENT ErrorID=14 (0xe) Line number=2: "
       "XMLElement name=relays"},
      {"empty document", "", "", kErrConfigFileMalformed,
       "moduleDefinition.dcf: Error=XML_ERROR_EMPTY_DOCUMENT"},
      {"wrong root", "<switch/>", "", kErrConfigFileMalformed,
       "moduleDefinition.dcf: the root element is not wyqSwitch"},
      {"missing library",
       R"(<wyqSwitch><libraries><library name="lib.dcf"/></libraries></wyqSwitch>)", "",
       kErrConfigFileNotAvailable, "lib.dcf"},
      {"library with wrong root",
       R"(<wyqSwitch><libraries><library name="lib.dcf"/></libraries></wyqSwitch>)", "<lib/>",
       kErrConfigFileMalformed, "lib.dcf: the root element is not wyqSwitch"},
      {"deep library", R"(<wyqSwitch><libraries><library name="lib.dcf"/></libraries></wyqSwitch>)",
       "<wyqSwitch>" + Nest(98) + "</wyqSwitch>", kErrConfigFileMalformed, "lib.dcf: " + kTooDeep},
      {"bit beyond the limit",
       "<wyqSwitch>\n<relays><relay><connection><throw bitOffset=\"300000000\">A</throw>"
       "</connection></relay></relays></wyqSwitch>",
       "", kErrConfigFileMalformed,
       "moduleDefinition.dcf: line 2: throw bitOffset 300000000 is beyond 65535"},
      {"deep nesting", "<wyqSwitch>" + Repeat("<a x='>'>"), "", kErrConfigFileMalformed,
       "moduleDefinition.dcf: " + kTooDeep},
      // A processing instruction runs to the next "?>", whatever it holds.
      {"elements inside a processing instruction", "<?x > " + Repeat("<a>") + " ?>", "",
       kErrConfigFileMalformed, "moduleDefinition.dcf: the root element is not wyqSwitch"},
      {"a \"<\" that opens no element", "<1 ' > " + Repeat("<a>") + " ' >", "",
       kErrConfigFileMalformed, "moduleDefinition.dcf: Error=XML_ERROR_PARSING "},
      {"too large", "<wyqSwitch>" + std::string(kMaxDocumentBytes, ' ') + "</wyqSwitch>", "",
       kErrConfigFileMalformed, "moduleDefinition.dcf: larger than 65536 bytes"},
  };
  for (const auto& c : cases) {
    TextSource source;
    source.Add(kModuleDocumentName, c.module);
    if (!c.library.empty()) source.Add("lib.dcf", c.library);
    ModuleDefinition d;
    LoadStatus status = LoadModuleDefinition(source, d);
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_THAT(status.detail, HasSubstr(c.detail)) << c.name;
  }
}

using testing_support::ShapedDocument;

// Each shape that costs the reader most for its size is read at the size limit, and refused one
// byte past it before it is parsed. (What they cost: bench/definition_cost.cpp.)
TEST(DefinitionLoader, CostlyShapesAreReadAtTheSizeLimitAndRefusedJustPastIt) {
  ASSERT_EQ(kMaxDocumentBytes, 65536u);
  for (const testing_support::DocumentShape& shape : testing_support::DocumentShapes()) {
    SCOPED_TRACE(shape.name);
    for (const size_t bytes : {kMaxDocumentBytes, kMaxDocumentBytes + 1}) {
      const std::string text = ShapedDocument(shape, bytes);
      ASSERT_EQ(text.size(), bytes);
      TextSource source;
      source.Add(kModuleDocumentName, text);
      ModuleDefinition d;
      ModuleDocuments documents;  // asks for the root's type, as the switch module loader does
      const LoadStatus loaded = LoadModuleDefinition(source, d, &documents);
      if (bytes <= kMaxDocumentBytes) {
        EXPECT_TRUE(loaded.ok()) << loaded.detail;
        continue;
      }
      EXPECT_EQ(loaded.code, kErrConfigFileMalformed);
      EXPECT_EQ(loaded.detail, "moduleDefinition.dcf: larger than 65536 bytes");
      Document document;
      const LoadStatus parsed = ParseDocument("doc", text, document);
      EXPECT_EQ(parsed.code, kErrConfigFileMalformed);
      EXPECT_EQ(parsed.detail, "doc: larger than 65536 bytes");
    }
  }
}

// Documents held in memory, counting the fetches.
class CountingSource final : public DocumentSource {
 public:
  LoadStatus Fetch(const std::string& name, std::string& text) override {
    ++fetches;
    return texts.Fetch(name, text);
  }

  TextSource texts;
  int fetches = 0;
};

// One library more than a module may name is refused before any library is fetched.
TEST(DefinitionLoader, AModuleNamesAtMostSixteenLibraries) {
  ASSERT_EQ(kMaxLibraryDocuments, 16u);
  for (const size_t count : {kMaxLibraryDocuments, kMaxLibraryDocuments + 1}) {
    SCOPED_TRACE(count);
    CountingSource source;
    std::string module = "<wyqSwitch><libraries>";
    for (size_t i = 0; i < count; ++i) {
      const std::string name = "lib" + std::to_string(i) + ".dcf";
      module += "<library name=\"" + name + "\"/>";
      source.texts.Add(name, "<wyqSwitch/>");
    }
    source.texts.Add(kModuleDocumentName, module + "</libraries></wyqSwitch>");
    ModuleDefinition d;
    const LoadStatus status = LoadModuleDefinition(source, d);
    if (count <= kMaxLibraryDocuments) {
      EXPECT_TRUE(status.ok()) << status.detail;
      EXPECT_EQ(source.fetches, 17);
    } else {
      EXPECT_EQ(status.code, kErrConfigFileMalformed);
      EXPECT_EQ(status.detail, "moduleDefinition.dcf: names more than 16 library documents");
      EXPECT_EQ(source.fetches, 1);
    }
  }
}

// The document that takes a module's documents together past their limit is refused before it
// is parsed.
TEST(DefinitionLoader, AModulesDocumentsTogetherHoldAtMostTheModuleLimit) {
  ASSERT_EQ(kMaxModuleBytes, 98304u);
  const std::string last = "<wyqSwitch/>";
  const size_t room = kMaxModuleBytes - kMaxDocumentBytes - last.size();
  for (const size_t first : {room, room + 1}) {
    SCOPED_TRACE(first);
    TextSource source;
    source.Add(kModuleDocumentName,
               ShapedDocument(testing_support::kLongValueShape, kMaxDocumentBytes,
                              "<libraries><library name=\"a.dcf\"/><library name=\"b.dcf\"/>"
                              "</libraries>"));
    source.Add("a.dcf", ShapedDocument(testing_support::kLongValueShape, first));
    source.Add("b.dcf", last);
    ModuleDefinition d;
    const LoadStatus status = LoadModuleDefinition(source, d);
    if (first <= room) {
      EXPECT_TRUE(status.ok()) << status.detail;
    } else {
      EXPECT_EQ(status.code, kErrConfigFileMalformed);
      EXPECT_EQ(status.detail,
                "b.dcf: the module's documents together are larger than 98304 bytes");
    }
  }
}

// An entity, comment, CDATA section, processing instruction or DOCTYPE that holds a quote or a
// "<" hides no level from the limit: the parser itself counts the levels it reads. A value ends at
// its closing quote, so an entity written around that quote leaves a malformed start tag.
TEST(DefinitionLoader, NothingBeforeDeepElementsHidesThemFromTheLimit) {
  struct {
    const char* name;
    std::string text;
    std::string detail;
  } const cases[] = {
      {"hexadecimal entity around a quote", "<a b=\"&#x\"x;\">" + Nest(256) + "</a>",
       "doc: Error=XML_ERROR_PARSING_ATTRIBUTE ErrorID=7 (0x7) Line number=1: XMLElement name=a"},
      {"decimal entity around a quote", "<a b=\"&#\"#;\">" + Nest(256) + "</a>",
       "doc: Error=XML_ERROR_PARSING_ELEMENT"},
      {"hexadecimal entity in a single-quoted value", "<a b='&#x\"x;'>" + Nest(256) + "</a>",
       "doc: " + kTooDeep},
      {"decimal entity in a single-quoted value", "<a b='&#\"#;'>" + Nest(256) + "</a>",
       "doc: " + kTooDeep},
      {"comment", "<a><!-- \" ' <b> -->" + Nest(256) + "</a>", "doc: " + kTooDeep},
      {"CDATA", "<a><![CDATA[ \" ' <b> ]]>" + Nest(256) + "</a>", "doc: " + kTooDeep},
      {"processing instruction", "<?p \" ' <b> ?><a>" + Nest(256) + "</a>", "doc: " + kTooDeep},
      {"DOCTYPE", "<!DOCTYPE a [<!ENTITY e \"<b>\">]><a>" + Nest(256) + "</a>",
       "doc: " + kTooDeep},
  };
  for (const auto& c : cases) {
    Document document;
    LoadStatus status = ParseDocument("doc", c.text, document);
    EXPECT_EQ(status.code, kErrConfigFileMalformed) << c.name;
    EXPECT_THAT(status.detail, HasSubstr(c.detail)) << c.name;
  }
}

// The limit is one number, whatever the innermost element looks like, and levels behind an
// entity in an attribute value count like any other.
TEST(DefinitionLoader, NestingIsAcceptedUpToTheLimitAndRefusedJustPastIt) {
  ASSERT_EQ(kMaxNestingDepth, 98);
  struct {
    int levels;
    bool emptyInnermost;
  } const cases[] = {{98, false}, {98, true}, {99, false}, {99, true}};
  for (const auto& c : cases) {
    const std::string text = "<wyqSwitch b='&#\"#;'><system><model>K</model></system>" +
                             Nest(c.levels - 1, c.emptyInnermost) + "</wyqSwitch>";
    Document document;
    LoadStatus status = ParseDocument("doc", text, document);
    if (c.levels <= kMaxNestingDepth) {
      ASSERT_TRUE(status.ok()) << c.levels << " " << status.detail;
      ModuleDefinition d;
      ASSERT_TRUE(ReadModuleDefinition(document, d));
      EXPECT_EQ(d.system.model, "K");
    } else {
      EXPECT_EQ(status.code, kErrConfigFileMalformed) << c.levels << " " << c.emptyInnermost;
      EXPECT_EQ(status.detail, "doc: " + kTooDeep) << c.levels << " " << c.emptyInnermost;
    }
  }
}

TEST(DefinitionLoader, ShallowNestingWithCommentsAndQuotedBracketsParses) {
  std::string text = "<?xml version=\"1>0\"?>\n<wyqSwitch><!-- <a><a><a> --><![CDATA[<b><b>]]>";
  for (int i = 1; i < kMaxNestingDepth; ++i) text += "<n v='</x>'/><w a=\"/>\">";
  for (int i = 1; i < kMaxNestingDepth; ++i) text += "</w>";
  text += "</wyqSwitch>";
  Document document;
  LoadStatus status = ParseDocument("doc", text, document);
  EXPECT_TRUE(status.ok()) << status.detail;
}

// Text passes through byte for byte: UTF-8 as written, also a lead byte without the bytes that
// should follow it. A leading byte-order mark is skipped.
TEST(DefinitionLoader, TextIsReadByteForByte) {
  const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><wyqSwitch>"
                           "<system><manufacturer>M\xC3\xBCller</manufacturer></system>" +
                           Repeat("<a>\xE0</a>") + "</wyqSwitch>";
  Document document;
  LoadStatus status = ParseDocument("doc", text, document);
  ASSERT_TRUE(status.ok()) << status.detail;
  ModuleDefinition d;
  ASSERT_TRUE(ReadModuleDefinition(document, d));
  EXPECT_EQ(d.system.manufacturer, "M\xC3\xBCller");
}

// Texts that nest thousands of levels behind an opener a reader could misjudge: comments whose
// "-->" overlaps their "<!--", a declaration spelt in capitals (which a reader matching its
// attribute names through the host's case rules could take for attributes), and a declaration cut
// off at the end of the text. Each is refused as a module document and as a library document.
void ExpectDeepOpenersRefused() {
  const std::string deep = Repeat("<a>");
  const struct {
    const char* name;
    std::string text;
    std::string detail;
  } cases[] = {
      {"comment opened by <!-->", "<r><!--><![CDATA[-->" + deep, kTooDeep},
      {"comment opened by <!--->", "<r><!---><![CDATA[-->" + deep, kTooDeep},
      {"declaration in capitals", "<?xml VERSION=\"x >" + deep,
       "Error=XML_ERROR_PARSING_DECLARATION"},
      {"declaration cut off", "<?xml ", "Error=XML_ERROR_PARSING_DECLARATION"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    LoadStatus status = ParseDocument("doc", c.text, document);
    EXPECT_EQ(status.code, kErrConfigFileMalformed);
    EXPECT_THAT(status.detail, HasSubstr("doc: " + c.detail));

    TextSource as_module;
    as_module.Add(kModuleDocumentName, c.text);
    ModuleDefinition d;
    status = LoadModuleDefinition(as_module, d);
    EXPECT_EQ(status.code, kErrConfigFileMalformed);
    EXPECT_THAT(status.detail, HasSubstr(std::string(kModuleDocumentName) + ": " + c.detail));

    TextSource as_library;
    as_library.Add(kModuleDocumentName,
                   R"(<wyqSwitch><libraries><library name="lib.dcf"/></libraries></wyqSwitch>)");
    as_library.Add("lib.dcf", c.text);
    status = LoadModuleDefinition(as_library, d);
    EXPECT_EQ(status.code, kErrConfigFileMalformed);
    EXPECT_THAT(status.detail, HasSubstr("lib.dcf: " + c.detail));
  }
}

TEST(DefinitionLoader, DeepTextsBehindMisleadingOpenersAreRefused) { ExpectDeepOpenersRefused(); }

// The same texts read by a host program that runs under Turkish case rules, where the capital I
// lowers to a dotless i.
TEST(DefinitionLoader, DeepTextsAreRefusedWhateverTheHostLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* found = nullptr;
  for (const char* name :
       {"tr_TR.UTF-8", "tr_TR.utf8", "tr_TR.ISO-8859-9", "tr_TR", "az_AZ.UTF-8", "crh_UA.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr && std::tolower('I') != 'i') {
      found = name;
      break;
    }
  }
  if (found == nullptr) {
    std::setlocale(LC_ALL, saved.c_str());
    GTEST_SKIP() << "no locale whose tolower('I') is not 'i' (scripts/setup makes tr_TR.UTF-8)";
  }
  ExpectDeepOpenersRefused();
  std::setlocale(LC_ALL, saved.c_str());
}

// A folder of local definition files in a fresh temporary directory.
class LocalFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zelk-dcf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directory(root_ / "libs");
    Write("libs/kq5417-0001.dcf",
          R"(<wyqSwitch><libraries><library name="shared.dcf"/></libraries>
             <relayDefinitionRemaps><relayDefinitionRemap key="1" relayDefinitionID="r"/></relayDefinitionRemaps></wyqSwitch>)");
    Write("libs/shared.dcf", R"(<wyqSwitch><relayDefinitions><relayDefinition id="r"/></relayDefinitions></wyqSwitch>)");
    Write("secret.dcf", "<wyqSwitch/>");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(root_ / name) << text;
  }
  std::string Libs() const { return (root_ / "libs").string(); }

  std::filesystem::path root_;
};

TEST_F(LocalFolder, ModuleDocumentIsTheModelFileAndLibrariesKeepTheirNames) {
  LocalFolderSource source(Libs(), "kq5417-0001");
  ModuleDefinition d;
  LoadStatus status = LoadModuleDefinition(source, d);
  ASSERT_TRUE(status.ok()) << status.detail;
  EXPECT_EQ(d.relayDefinitions.count("r"), 1u);

  LocalFolderSource missing(Libs(), "kq5417-0002");
  status = LoadModuleDefinition(missing, d);
  EXPECT_EQ(status.code, kErrConfigFileNotAvailable);
  EXPECT_THAT(status.detail, HasSubstr("kq5417-0002.dcf"));
}

TEST_F(LocalFolder, NamesThatWouldLeaveTheFolderAreRefused) {
  Write("libs/bad-library.dcf",
        R"(<wyqSwitch><libraries><library name="../secret.dcf"/></libraries></wyqSwitch>)");
  std::string text;
  EXPECT_EQ(LocalFolderSource(Libs(), "kq5417-0001").Fetch("../secret.dcf", text).code,
            kErrConfigFileNotAvailable);
  for (const char* model : {"../secret", "..", "sub/x", "sub\\x", "/tmp/x"}) {
    LocalFolderSource source(Libs(), model);
    ModuleDefinition d;
    LoadStatus status = LoadModuleDefinition(source, d);
    EXPECT_EQ(status.code, kErrConfigFileNotAvailable) << model;
    EXPECT_THAT(status.detail, HasSubstr("would leave the ZELKLibs folder")) << model;
  }
  LocalFolderSource source(Libs(), "bad-library");
  ModuleDefinition d;
  LoadStatus status = LoadModuleDefinition(source, d);
  EXPECT_EQ(status.code, kErrConfigFileNotAvailable);
  EXPECT_THAT(status.detail, HasSubstr("'../secret.dcf'"));
  // A directory is not a document.
  std::filesystem::create_directory(root_ / "libs" / "dir.dcf");
  EXPECT_EQ(LocalFolderSource(Libs(), "dir").Fetch(kModuleDocumentName, text).code,
            kErrConfigFileNotAvailable);
}

// A module file that would make the parser recurse once per element, 20,000 levels deep, is
// refused without the stack running out.
TEST_F(LocalFolder, DeepModuleFileIsRefused) {
  struct {
    const char* model;
    const char* root;
    std::string detail;
  } const cases[] = {
      {"entity-around-quote", "<wyqSwitch b=\"&#x\"x;\">",
       "moduleDefinition.dcf: Error=XML_ERROR_PARSING_ATTRIBUTE"},
      {"entity-in-value", "<wyqSwitch b='&#x\"x;'>", "moduleDefinition.dcf: " + kTooDeep},
  };
  for (const auto& c : cases) {
    std::string text = c.root;
    for (int i = 0; i < 20000; ++i) text += "<c>";
    Write(std::string("libs/") + c.model + ".dcf", text);
    LocalFolderSource source(Libs(), c.model);
    ModuleDefinition d;
    LoadStatus status = LoadModuleDefinition(source, d);
    EXPECT_EQ(status.code, kErrConfigFileMalformed) << c.model;
    EXPECT_THAT(status.detail, HasSubstr(c.detail)) << c.model;
  }
}

TEST_F(LocalFolder, AFileIsReadUpToTheSizeLimit) {
  for (const size_t bytes : {kMaxDocumentBytes, kMaxDocumentBytes + 1}) {
    Write("libs/large.dcf", ShapedDocument(testing_support::kLongValueShape, bytes));
    std::string text;
    const LoadStatus status = LocalFolderSource(Libs(), "large").Fetch(kModuleDocumentName, text);
    if (bytes <= kMaxDocumentBytes) {
      EXPECT_TRUE(status.ok()) << status.detail;
      EXPECT_EQ(text.size(), bytes);
    } else {
      EXPECT_EQ(status.code, kErrConfigFileMalformed);
      EXPECT_EQ(status.detail, Libs() + "/large.dcf: larger than 65536 bytes");
    }
  }
}

TEST_F(LocalFolder, FolderComesFromZELKLibs) {
  std::optional<LocalFolderSource> source;
  unsetenv("ZELKLibs");
  EXPECT_EQ(LocalFolderSource::FromEnvironment("kq5417-0001", source).code,
            kErrSimulationEnvMissing);
  EXPECT_FALSE(source);

  setenv("ZELKLibs", (Libs() + "/").c_str(), 1);
  ASSERT_TRUE(LocalFolderSource::FromEnvironment("kq5417-0001", source).ok());
  ModuleDefinition d;
  EXPECT_TRUE(LoadModuleDefinition(*source, d).ok());
  unsetenv("ZELKLibs");
}

TEST(LocalFolderPath, SeparatorIsInsertedUnlessTheFolderEndsWithOne) {
  EXPECT_EQ(LocalFolderSource::JoinPath("/opt/libs", "a.dcf"), "/opt/libs/a.dcf");
  EXPECT_EQ(LocalFolderSource::JoinPath("/opt/libs/", "a.dcf"), "/opt/libs/a.dcf");
  EXPECT_EQ(LocalFolderSource::JoinPath("C:\\libs\\", "a.dcf"), "C:\\libs\\a.dcf");
  EXPECT_EQ(LocalFolderSource::JoinPath("", "a.dcf"), "/a.dcf");
}

TEST(GetLibFilePath, JoinsTheFolderAndTheName) {
  const char* saved = std::getenv("ZELKLibs");
  const std::string restore = saved ? saved : "";

  std::string path = "untouched";
  unsetenv("ZELKLibs");
  EXPECT_EQ(GetLibFilePath("a.dcf", &path), kErrSimulationEnvMissing);
  EXPECT_EQ(path, "untouched");

  const std::pair<const char*, const char*> cases[] = {
      {"/opt/Zelk Libs", "/opt/Zelk Libs/a.dcf"},
      {"/opt/libs/", "/opt/libs/a.dcf"},
      {"C:\\libs\\", "C:\\libs\\a.dcf"},
      {"", "/a.dcf"},
  };
  for (const auto& [folder, want] : cases) {
    setenv("ZELKLibs", folder, 1);
    EXPECT_EQ(GetLibFilePath("a.dcf", &path), 0);
    EXPECT_EQ(path, want);
  }
  if (saved) {
    setenv("ZELKLibs", restore.c_str(), 1);
  } else {
    unsetenv("ZELKLibs");
  }
}

}  // namespace
}  // namespace dcf
