// The method trace the wrappers write: one record kind per parameter shape, with the names the
// table derives, by-reference values as the body left them, nesting, and a throwing body.
#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tests/com/catalogue_driver.h"

namespace {

using com_test::CatalogueDriver;

// The Parameter elements and nested Method names of a Method element, in document order, each
// as "Name Direction Value DataType" or "[Method]".
std::vector<std::string> Children(const tinyxml2::XMLElement* method) {
  std::vector<std::string> out;
  // Walks the element children only, so text and comments never reach the list. Tags other than
  // the two handled below, such as HRESULT, are passed over.
  for (auto* e = method->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    const std::string tag = e->Name();
    if (tag == "Parameter") {
      // A missing Value becomes "-", while an empty one leaves two spaces in a row, as in
      // "SweepPhase In  String". The two cases therefore stay distinguishable in an expected list.
      const char* value = e->Attribute("Value");
      out.push_back(std::string(e->Attribute("Name")) + " " + e->Attribute("Direction") + " " +
                    (value != nullptr ? value : "-") + " " + e->Attribute("DataType"));
    } else if (tag == "Method") {
      out.push_back(std::string("[") + e->Attribute("Name") + "]");
    }
  }
  return out;
}

// Gives each test its own folder and a driver whose trace is already open when the test body
// starts. A test makes its calls first and then asks for Records() once, since that closes the
// trace.
class WrapperTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep the folders of tests running at the same time apart,
    // so no run reads or deletes the trace of another.
    dir = std::filesystem::temp_directory_path() /
          ("zelk_com_trace_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    driver = com_test::NewCatalogueDriver();
    driver->SetInitialized(true);
    CTraceManager* manager = driver->GetTraceManager();
    // The name carries no extension; the records are later read from "t.xml" in the same folder.
    manager->SetTraceName((dir / "t").string());
    manager->SetStylesheet((dir / "none.xslt").string());
    manager->SetEnabled(true);
    ASSERT_EQ(manager->Open(), S_OK);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Closes the trace and gives its Method records.
  std::vector<const tinyxml2::XMLElement*> Records() {
    // Closing comes before reading because the file is parsed as one whole XML document, which
    // needs its root element ended.
    driver->GetTraceManager()->Close();
    std::ifstream in(dir / "t.xml", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns one. A parse failure prints the whole trace.
    EXPECT_EQ(document.Parse(text.str().c_str()), tinyxml2::XML_SUCCESS) << text.str();
    std::vector<const tinyxml2::XMLElement*> records;
    // Without the root the list stays empty, and the size check each test makes on it then fails.
    const tinyxml2::XMLElement* root = document.FirstChildElement("TraceRecords");
    if (root == nullptr) return records;
    // Only the direct children of the root are gathered. A nested call is left inside its outer
    // record, where Children shows it as "[Name]".
    for (auto* e = root->FirstChildElement("Method"); e != nullptr;
         e = e->NextSiblingElement("Method")) {
      records.push_back(e);
    }
    return records;
  }

  std::filesystem::path dir;
  ComPtr<ComObject<CatalogueDriver>> driver;
  // Owns the nodes that the pointers from Records() refer to, so it has to be a member that
  // outlives that call.
  tinyxml2::XMLDocument document;
};

// T is deduced from the value, not from the pointer, so the argument must have exactly the
// pointee's type. That is why callers write LONG{9} and 2.5 and not a plain 9 or 2.
template <class T>
void Store(std::span<void* const> pointers, std::size_t at, T value) {
  *static_cast<T*>(pointers[at]) = value;
}

TEST_F(WrapperTraceTest, EachParameterShapeHasItsRecord) {
  ComPtr<IZELKScanner> scanner;
  ComPtr<IIviDriverOperation> operation;
  ComPtr<IIviDriverUtility> utility;
  ComPtr<IZELKScannerSystemTime> time;
  ComPtr<IZELKScannerDmm> dmm;
  ASSERT_EQ(driver.As(&scanner), S_OK);
  ASSERT_EQ(driver.As(&operation), S_OK);
  ASSERT_EQ(driver.As(&utility), S_OK);
  ASSERT_EQ(driver.As(&time), S_OK);
  ASSERT_EQ(driver.As(&dmm), S_OK);

  // What each body stores through its pointers.
  driver->store = [](const std::string& body, std::span<void* const> p) {
    // The string is allocated afresh because the caller of a COM getter owns the BSTR it receives.
    if (body == "IZELKScanner_get_List") Store(p, 0, SysAllocString(u"A->B"));
    if (body == "IZELKScanner_get_Delay") Store(p, 0, 2.5);
    if (body == "IZELKScanner_get_IsScanning") Store(p, 0, VARIANT_TRUE);
    if (body == "IZELKScanner_get_FIFOCount") Store(p, 0, LONG{9});
    if (body == "IZELKScanner_get_ScanState") Store(p, 0, ZELKScannerScanStateScanning);
    // The indexes follow the order of the pointer parameters. Both values differ from what the
    // caller passes in (1.0 and 0.5), so the start and end values in the record can be told apart.
    if (body == "IZELKScannerSystemTime_GetSystemTime") {
      Store(p, 0, 7.0);
      Store(p, 1, 0.25);
    }
    if (body == "IIviDriverUtility_SelfTest") {
      Store(p, 0, LONG{3});
      Store(p, 1, SysAllocString(u"bad"));
    }
  };

  // One traced call: the name its record must carry, the call itself, and the exact list Children
  // must give for that record.
  struct Case {
    const char* method;
    std::function<HRESULT()> call;
    std::vector<std::string> children;
  };
  Bstr list;
  double delay = 0;
  VARIANT_BOOL scanning = 0;
  LONG count = 0;
  ZELKScannerScanStateEnum state{};
  // These two starting values matter: they are what the record must show for the InOut parameters
  // before the body replaces them.
  double seconds = 1.0;
  double fraction = 0.5;
  LONG result = 0;
  Bstr message;
  Bstr setup(std::string_view("S1"));
  // In and Out parameters appear once, InOut ones twice: GetSystemTime gives 1 and 0.5 from the
  // start, then 7 and 0.25 from the end. A null BSTR is expected as an empty value, and enums as
  // their Int32 number.
  const Case cases[] = {
      {"Add",
       [&] { return scanner->Add(setup.Get(), nullptr); },
       {"SetupPhase In S1 String", "SweepPhase In  String"}},
      {"put_List", [&] { return scanner->put_List(setup.Get()); }, {"val In S1 String"}},
      {"get_List", [&] { return scanner->get_List(list.Put()); }, {"val Out A-&gt;B String"}},
      {"put_Delay", [&] { return scanner->put_Delay(1.5); }, {"val In 1.5 Double"}},
      {"get_Delay", [&] { return scanner->get_Delay(&delay); }, {"val Out 2.5 Double"}},
      {"put_Cache", [&] { return operation->put_Cache(VARIANT_TRUE); }, {"val In true Boolean"}},
      {"get_IsScanning",
       [&] { return scanner->get_IsScanning(&scanning); },
       {"val Out true Boolean"}},
      {"WaitForScanComplete",
       [&] { return scanner->WaitForScanComplete(-1); },
       {"MaxTimeMilliseconds In -1 Int32"}},
      {"get_FIFOCount", [&] { return scanner->get_FIFOCount(&count); }, {"val Out 9 Int32"}},
      {"put_Function",
       [&] { return dmm->put_Function(ZELKScannerDmmFunctionTemperature); },
       {"val In 108 Int32"}},
      {"get_ScanState", [&] { return scanner->get_ScanState(&state); }, {"val Out 1003 Int32"}},
      {"GetSystemTime",
       [&] { return time->GetSystemTime(&seconds, &fraction); },
       {"TimeSeconds InOut 1 Double", "TimeFraction InOut 0.5 Double", "TimeSeconds InOut 7 Double",
        "TimeFraction InOut 0.25 Double"}},
      {"SelfTest",
       [&] { return utility->SelfTest(&result, message.Put()); },
       {"TestResult Out 3 Int32", "TestMessage Out bad String"}},
      {"Abort", [&] { return scanner->Abort(); }, {}},
  };
  // The calls run in table order, which is what lets record i be compared with case i below.
  for (const Case& c : cases) ASSERT_EQ(c.call(), S_OK) << c.method;

  const auto records = Records();
  // Fatal, since the loop uses one index for both sequences and a surplus record would read past
  // the table.
  ASSERT_EQ(records.size(), std::size(cases));
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(cases[i].method);
    EXPECT_STREQ(records[i]->Attribute("Name"), cases[i].method);
    // tinyxml2 gives attribute values unescaped: compare with the escaped form turned back.
    std::vector<std::string> expected = cases[i].children;
    for (std::string& e : expected) {
      // Replaces the first occurrence only, which is enough as no entry holds two. "val Out
      // A-&gt;B String" has it at position 10 and becomes "val Out A->B String".
      if (auto at = e.find("&gt;"); at != std::string::npos) e.replace(at, 4, ">");
    }
    EXPECT_EQ(Children(records[i]), expected);
  }
}

TEST_F(WrapperTraceTest, NavigationAndArraysRecordTheirKinds) {
  ComPtr<IZELKScanner> scanner;
  ASSERT_EQ(driver.As(&scanner), S_OK);
  IZELKScannerDmm* dmm = nullptr;
  ASSERT_EQ(scanner->get_Dmm(&dmm), S_OK);
  // The last argument is the element count, so the three arrays hold two, one and no elements; the
  // empty one must be recorded as well.
  SAFEARRAY* data = SafeArrayCreateVector(VT_R8, 0, 2);
  SAFEARRAY* seconds = SafeArrayCreateVector(VT_R8, 0, 1);
  SAFEARRAY* fraction = SafeArrayCreateVector(VT_R8, 0, 0);
  ASSERT_EQ(scanner->Read(100, 2, &data, &seconds, &fraction), S_OK);
  SafeArrayDestroy(data);
  SafeArrayDestroy(seconds);
  SafeArrayDestroy(fraction);

  const auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  const auto nav = Children(records[0]);
  ASSERT_EQ(nav.size(), 1u);
  // Only the two ends of the text are compared, eight characters each; the value between them is
  // left open.
  EXPECT_EQ(nav[0].substr(0, 8), "val Out ");
  EXPECT_EQ(nav[0].substr(nav[0].size() - 8), "IUnknown");
  const auto read = Children(records[1]);
  ASSERT_EQ(read.size(), 8u) << "five at the start, the three arrays again at the end";
  EXPECT_EQ(read[0], "MaxTimeMilliseconds In 100 Int32");
  EXPECT_EQ(read[1], "Count In 2 Int32");
  // Entries 0 to 4 come from the start and 5 to 7 from the end, so Data stands at 2 and again at
  // 5, and the closing TimeFraction at 7.
  for (std::size_t i : {2u, 5u}) EXPECT_EQ(read[i].substr(0, 11), "Data InOut ");
  EXPECT_EQ(read[7].substr(0, 19), "TimeFraction InOut ");
}

// ResetWithDefaults nests the records of the wrappers its body calls; get_Vendor writes none.
TEST_F(WrapperTraceTest, NestedCallsAreRecordedInsideTheOuterOne) {
  ComPtr<IIviDriverUtility> utility;
  ComPtr<IIviDriverOperation> operation;
  ComPtr<IIviDriverIdentity> identity;
  ASSERT_EQ(driver.As(&utility), S_OK);
  ASSERT_EQ(driver.As(&operation), S_OK);
  ASSERT_EQ(driver.As(&identity), S_OK);
  // Captures the interface pointers by reference, so it may only be called while this test's
  // locals exist.
  driver->body = [&](const std::string& name) -> HRESULT {
    // The calls made below come back through this function under their own names; answering them
    // at once keeps the body from calling itself without end.
    if (name != "IIviDriverUtility_ResetWithDefaults") return S_OK;
    HRESULT hr = utility->Reset();
    if (SUCCEEDED(hr)) hr = operation->put_Cache(VARIANT_FALSE);
    return hr;
  };
  EXPECT_EQ(utility->ResetWithDefaults(), S_OK);
  Bstr vendor;
  EXPECT_EQ(identity->get_Vendor(vendor.Put()), S_OK);

  const auto records = Records();
  // A single top-level record shows both that the inner calls were not written beside the outer
  // one and that get_Vendor added nothing.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_STREQ(records[0]->Attribute("Name"), "ResetWithDefaults");
  EXPECT_EQ(Children(records[0]), (std::vector<std::string>{"[Reset]", "[put_Cache]"}));
}

// A body that throws: the record is still ended, the context popped, the object unlocked.
TEST_F(WrapperTraceTest, AThrowingBodyEndsItsRecord) {
  ComPtr<IZELKScannerDmmAC> ac;
  ASSERT_EQ(driver.As(&ac), S_OK);
  driver->body = [](const std::string&) -> HRESULT { throw std::runtime_error("no"); };
  EXPECT_EQ(ac->ConfigureBandwidth(20.0, 300000.0), E_UNEXPECTED);
  // Cleared so that the getter called further down does not throw as well.
  driver->body = nullptr;
  // With the context of the failed call popped, none is left and asking for one throws.
  EXPECT_THROW(driver->GetCallContext(), HresultError);
  double max = 0;
  EXPECT_EQ(ac->get_FrequencyMax(&max), S_OK) << "the object was unlocked";

  const auto records = Records();
  // The second record belongs to get_FrequencyMax, so tracing goes on after the exception.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_STREQ(records[0]->Attribute("Name"), "ConfigureBandwidth");
  // The inputs are present although the body never finished, and whole doubles are written without
  // a fraction: 20.0 as "20".
  EXPECT_EQ(Children(records[0]),
            (std::vector<std::string>{"MinFreq In 20 Double", "MaxFreq In 300000 Double"}));
  EXPECT_NE(records[0]->FirstChildElement("HRESULT"), nullptr) << "the end record was written";
}

}  // namespace
