// The method wrapper through the generated entries: the init check, the NULL tests, zeroing,
// the error information's interface, and what a throwing body leaves behind.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/com/errorinfo.h"
#include "tests/com/catalogue_driver.h"

namespace {

using com_catalogue::MemberFacts;
using com_test::CatalogueDriver;

constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x8004701D);
constexpr HRESULT kNullPointer = static_cast<HRESULT>(0x80047058);

struct ErrorSeen {
  std::string description;
  GUID guid{};
};

ErrorSeen TakeError() {
  ErrorSeen seen;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK) return {"<none>", {}};
  Bstr text;
  info->GetDescription(text.Put());
  info->GetGUID(&seen.guid);
  seen.description = text.Utf8();
  return seen;
}

// Members the check skips: what describes the driver or leads to another of its interfaces.
const std::set<std::string> kExempt = {
    "IIviDriver.Initialize",
    "IIviDriver.get_DriverOperation",
    "IIviDriver.get_Identity",
    "IIviDriver.get_Utility",
    "IIviDriver.get_Initialized",
    "IIviDriverIdentity.get_Identifier",
    "IIviDriverIdentity.get_SupportedInstrumentModels",
    "IIviDriverIdentity.get_SpecificationMajorVersion",
    "IIviDriverIdentity.get_SpecificationMinorVersion",
    "IIviDriverIdentity.get_GroupCapabilities",
    "IIviComponentIdentity.get_Description",
    "IIviComponentIdentity.get_Revision",
    "IIviComponentIdentity.get_Vendor",
    "IZELKScanner.get_Switch",
    "IZELKScanner.get_Dmm",
    "IZELKScanner.get_System",
    "IZELKScannerSwitch.get_Channels",
};

std::string Key(const MemberFacts& m) { return std::string(m.interfaceName) + "." + m.method; }

class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override { driver = com_test::NewCatalogueDriver(); }
  IUnknown* Object() { return static_cast<IZELKScanner*>(driver.Get()); }
  ComPtr<ComObject<CatalogueDriver>> driver;
};

TEST_F(WrapperTest, BeforeInitializeOnlyTheExemptMembersReachTheirBodies) {
  for (const MemberFacts& m : com_catalogue::Members()) {
    SCOPED_TRACE(Key(m));
    EXPECT_EQ(m.initCheck, kExempt.count(Key(m)) == 0) << "the table's init check";
    driver->reached.clear();
    bool untouched = false;
    const HRESULT hr = m.call(Object(), -1, &untouched);
    if (m.initCheck) {
      EXPECT_EQ(hr, kNotConnected);
      EXPECT_EQ(TakeError().description,
                "ZELKScanner: A connection to the instrument has not been established.");
      EXPECT_TRUE(untouched) << "outputs keep what the caller left";
      EXPECT_TRUE(driver->reached.empty());
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(driver->reached.size(), 1u);
    }
    EXPECT_THROW(driver->GetCallContext(), HresultError) << "every context popped";
  }
}

TEST_F(WrapperTest, ANullPointerIsReportedByNameAndWritesNothing) {
  driver->SetInitialized(true);
  int tested = 0;
  for (const MemberFacts& m : com_catalogue::Members()) {
    if (!m.wrapped) continue;
    for (int p = 0; p < m.pointerCount; ++p) {
      SCOPED_TRACE(Key(m) + " " + m.pointerNames[p]);
      driver->reached.clear();
      bool untouched = false;
      EXPECT_EQ(m.call(Object(), p, &untouched), kNullPointer);
      EXPECT_EQ(TakeError().description,
                std::string("ZELKScanner: Null pointer passed for method '") + m.method +
                    "', parameter '" + m.pointerNames[p] + "'.");
      EXPECT_TRUE(untouched) << "no variable written, not even a non-NULL one";
      EXPECT_TRUE(driver->reached.empty());
      ++tested;
    }
  }
  EXPECT_GT(tested, 0);
}

// Only the first NULL pointer in signature order is named; [in] BSTRs are never tested.
TEST_F(WrapperTest, PointerTestsRunInSignatureOrder) {
  driver->SetInitialized(true);
  ComPtr<IIviDriverUtility> utility;
  ASSERT_EQ(driver.As(&utility), S_OK);
  EXPECT_EQ(utility->SelfTest(nullptr, nullptr), kNullPointer);
  EXPECT_EQ(TakeError().description,
            "ZELKScanner: Null pointer passed for method 'SelfTest', parameter 'TestResult'.");
  LONG code = 42;
  EXPECT_EQ(utility->ErrorQuery(&code, nullptr), kNullPointer);
  EXPECT_EQ(code, 42);

  ComPtr<IZELKScanner> scanner;
  ASSERT_EQ(driver.As(&scanner), S_OK);
  EXPECT_EQ(scanner->put_List(nullptr), S_OK);
  ComPtr<IZELKScannerSwitchChannels> channels;
  ASSERT_EQ(driver.As(&channels), S_OK);
  IZELKScannerSwitchChannel* channel = nullptr;
  EXPECT_EQ(channels->get_Item(nullptr, &channel), S_OK);
  EXPECT_EQ(driver->reached, (std::vector<std::string>{"IZELKScanner_put_List",
                                                       "IZELKScannerSwitchChannels_get_Item"}));
}

TEST_F(WrapperTest, ResultsAreZeroWhenTheBodyStartsAndOtherOutputsUntouched) {
  driver->SetInitialized(true);
  driver->body = [](const std::string&) { return E_FAIL; };
  for (const MemberFacts& m : com_catalogue::Members()) {
    if (!m.wrapped || m.pointerCount == 0) continue;
    SCOPED_TRACE(Key(m));
    driver->retval_zero.clear();
    bool untouched = false;
    EXPECT_EQ(m.call(Object(), -1, &untouched), E_FAIL) << "the body's HRESULT unchanged";
    if (m.hasRetval) {
      EXPECT_EQ(driver->retval_zero, std::vector<bool>{true});
      EXPECT_FALSE(untouched);
    } else {
      EXPECT_TRUE(untouched) << "[out] and [in,out] parameters as the caller passed them";
    }
  }
}

TEST_F(WrapperTest, ErrorInformationNamesTheDeclaringInterface) {
  ComPtr<IZELKScanner> scanner;
  ASSERT_EQ(driver.As(&scanner), S_OK);
  EXPECT_EQ(scanner->Close(), kNotConnected);
  EXPECT_EQ(TakeError().guid, IIviDriver::kIid) << "Close is declared by IIviDriver";
  EXPECT_EQ(scanner->Abort(), kNotConnected);
  EXPECT_EQ(TakeError().guid, IZELKScanner::kIid);
  ComPtr<IZELKScannerSwitch> switching;
  ASSERT_EQ(driver.As(&switching), S_OK);
  EXPECT_EQ(switching->RemovePathLevelExcludeList(nullptr), kNotConnected);
  EXPECT_EQ(TakeError().guid, IZELKScannerSwitch::kIid);
}

TEST_F(WrapperTest, AThrowingBodyLeavesTheObjectUnlockedAndTheStackEmpty) {
  driver->SetInitialized(true);
  ComPtr<IZELKScanner> scanner;
  ASSERT_EQ(driver.As(&scanner), S_OK);
  driver->body = [](const std::string&) -> HRESULT { throw std::runtime_error("body failed"); };
  double delay = 5.0;
  EXPECT_EQ(scanner->get_Delay(&delay), E_UNEXPECTED);
  EXPECT_EQ(delay, 0.0);
  EXPECT_THROW(driver->GetCallContext(), HresultError);

  driver->body = nullptr;
  auto other = std::async(std::launch::async, [&] { return scanner->Abort(); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the lock was left";
  EXPECT_EQ(other.get(), S_OK);
}

// A body that calls a wrapper of its own object nests: the lock is re-entrant and each call
// pushes and pops its own context.
TEST_F(WrapperTest, NestedWrappersPushTheirOwnContexts) {
  driver->SetInitialized(true);
  ComPtr<IIviDriverUtility> utility;
  ASSERT_EQ(driver.As(&utility), S_OK);
  std::vector<std::string> seen;
  driver->body = [&](const std::string& name) -> HRESULT {
    seen.push_back(name + " in " + driver->GetCallContext()->QualifiedName);
    if (name == "IIviDriverUtility_ResetWithDefaults") return utility->Reset();
    return S_OK;
  };
  EXPECT_EQ(utility->ResetWithDefaults(), S_OK);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "IIviDriverUtility_ResetWithDefaults in IIviDriverUtility.ResetWithDefaults",
                      "IIviDriverUtility_Reset in IIviDriverUtility.Reset"}));
  EXPECT_THROW(driver->GetCallContext(), HresultError);
}

// An item whose driver has closed answers the not-connected error itself, with its own
// interface and the driver's ProgID, and never reaches through the missing parent.
TEST_F(WrapperTest, ADetachedItemFailsWithoutItsDriver) {
  ComPtr<ComObject<com_test::CatalogueItem>> item;
  ASSERT_EQ(ComObject<com_test::CatalogueItem>::CreateInstance(item.Put()), S_OK);
  ComPtr<IZELKScannerSwitch> entry;
  ASSERT_EQ(item.As(&entry), S_OK);
  EXPECT_EQ(entry->RemovePathLevelExcludeList(nullptr), kNotConnected);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  Bstr source;
  info->GetSource(source.Put());
  EXPECT_EQ(source.Utf8(), "ZELKScanner.ZELKScanner");
  GUID guid{};
  info->GetGUID(&guid);
  EXPECT_EQ(guid, IZELKScannerSwitch::kIid);
  EXPECT_TRUE(item->reached.empty());

  // Attached, it pushes on its driver's stack and reports through it.
  driver->SetInitialized(true);
  item->SetRoot(driver.Get());
  item->SetParent(driver.Get());
  EXPECT_EQ(entry->AddPathLevelExcludeList(nullptr, nullptr), S_OK);
  EXPECT_EQ(item->reached, std::vector<std::string>{"IZELKScannerSwitch_AddPathLevelExcludeList"});
  EXPECT_EQ(entry->get_Channels(nullptr), kNullPointer);
  EXPECT_EQ(TakeError().guid, IZELKScannerSwitch::kIid);
  item->SetRoot(nullptr);
  item->SetParent(nullptr);
}

}  // namespace
