// The node's formatted I/O family over a recording session, and without one.
#include <gtest/gtest.h>

#include <functional>

#include "driver/framework/formatted_io.h"
#include "tests/framework/recording_session.h"
#include "platform/com/errorinfo.h"
#include "tests/framework/test_driver.h"

namespace {

using namespace framework_test;

// Runs the driver's formatted I/O methods against a recording session and compares the exact text
// of the calls it received, so both the translated arguments and the order of steps are checked.
// The fixture plugs its session into a new driver's io_session before each test. One test walks a
// table of methods, one makes a step fail, and one feeds replies to the boolean parser and reads
// the error text left on the thread. The last test uses a driver with no session at all, where
// each listed operation has to return one and the same error code without throwing.
class NodeIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = NewDriver();
    driver->io_session = &session;
  }
  // Declared before the driver because members are destroyed in reverse order: the driver keeps a
  // plain pointer to this session, so the session has to outlive it.
  RecordingSession session;
  ComPtr<ComObject<TestDriver>> driver;
};

// Sets only the type tag. The value itself is not chosen, so tests built on it may look at the
// type and the number of arguments but not at the contents.
VARIANT Of(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}

TEST_F(NodeIoTest, ArgumentsReachTheSessionTranslated) {
  // Two arguments, so the recorded write shows a count of 2: "Printf(*RST,2,-2)" reads as format,
  // argument count, time-out. The -2 is what reaches the session when the caller names no
  // time-out.
  VARIANT args[2] = {Of(VT_I4), Of(VT_R8)};
  VARIANT out = Of(VT_R8);
  SAFEARRAY* array = nullptr;
  Variant as_variant;
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT result;
    std::vector<std::string> calls;
  };
  // Each case gives the result and the full list of session calls in order. An empty list means
  // the request was refused before the session was touched, as for VT_BOOL arrays and number
  // format 64. The cases share the driver, the session and the outputs above, so the loop has to
  // tidy up between them.
  const Case cases[] = {
      {"formatted write, then flush", [&] { return driver->Printf("*RST", args); }, S_OK,
       {"Printf(*RST,2,-2)", "FlushWrite(1,-2)"}},
      {"null format is empty", [&] { return driver->PrintfEx(nullptr, {}); }, S_OK,
       {"PrintfEx(,0,-2)", "FlushWrite(1,-2)"}},
      {"query: write, flush, read", [&] { return driver->QueryNumber(kIoInt32, "*ESR?", {}, &out); }, S_OK,
       {"PrintfEx(*ESR?,0,-2)", "FlushWrite(1,-2)", "ReadNumber(2,-2)"}},
      {"node query with the caller's time-out",
       [&] { return driver->NodeQueryf(args, std::span<VARIANT>(&out, 1), 500); }, S_OK,
       {"PrintfEx(,2,500)", "FlushWrite(1,500)", "Scanf(,1,500)"}},
      {"typed array read", [&] { return driver->ReadArray(VT_R4, &array); }, S_OK, {"ReadArray(4,-2)"}},
      {"text array read", [&] { return driver->ReadArrayOrText(VT_BSTR, &array); }, S_OK,
       {"ReadArray(6,-2)"}},
      {"array as VARIANT", [&] { return driver->ReadArrayVariant(VT_UI1, as_variant.Get()); }, S_OK,
       {"ReadArray(0,-2)"}},
      {"VT_BOOL array", [&] { return driver->ReadArray(VT_BOOL, &array); }, E_INVALIDARG, {}},
      {"text where none is taken", [&] { return driver->ReadArray(VT_BSTR, &array); }, E_INVALIDARG, {}},
      {"number format 32", [&] { return driver->IoSetNumberFormat(32); }, S_OK, {"SetNumberFormat(1)"}},
      {"number format 64", [&] { return driver->IoSetNumberFormat(64); }, E_INVALIDARG, {}},
      {"VARIANT write of an I2", [&] { return driver->WriteVariant(Of(VT_I2), false); }, S_OK,
       {"WriteNumber(1,vt=2,0,-2)"}},
      {"VARIANT write of a BOOL", [&] { return driver->WriteVariant(Of(VT_BOOL), true); }, E_INVALIDARG, {}},
      {"read without termination",
       [&] {
         // The termination is saved, emptied for the read, then put back. The recorded "term="
         // shows that the read ran while it was empty, and the closing "SetTermination(LF)" shows
         // that the session's initial newline was restored.
         std::string text;
         return driver->ReadStringRaw(&text, false);
       },
       S_OK,
       {"GetTermination()", "SetTermination()", "ReadString(-2,term=)", "SetTermination(LF)"}},
      {"value formatting", [&] { return driver->FormatValue("x", 3, nullptr, 9); }, S_OK,
       {"FormatValue(x,%#$Cs,3,9)"}},
      {"null variant", [&] { return driver->ReadReal64Variant(nullptr); }, E_POINTER, {}},
      {"status byte", [&] {
         // Starts at 0 so that a missing write would show. The session answers with the 16-bit
         // value -2, which has to stay -2 when widened to a LONG rather than become 65534.
         LONG s = 0;
         HRESULT hr = driver->IoReadStatusByte(&s);
         EXPECT_EQ(s, -2) << "sign-extended";
         return hr;
       },
       S_OK, {"ReadStatusByte()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The session goes on appending across cases, so without this each list would also hold the
    // calls of the cases before it.
    session.calls.clear();
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(session.calls, c.calls);
    // The recording session creates a new array on each ReadArray, and the test then owns it.
    // Setting the pointer back to null keeps later cases, which may be refused without writing it,
    // from destroying the same array twice.
    if (array != nullptr) {
      SafeArrayDestroy(array);
      array = nullptr;
    }
  }
  // Filled by the "array as VARIANT" case and kept until here. The tag has to name the element
  // type that was asked for.
  EXPECT_EQ(as_variant.Get()->vt, VT_ARRAY | VT_UI1);
}

TEST_F(NodeIoTest, AFailingStepSkipsTheRest) {
  // Names the operation only; the session compares it with the text before the bracket. The failed
  // call is still recorded, so the expected list holds one entry rather than none.
  session.fail = "Printf";
  EXPECT_EQ(driver->Printf("x", {}), E_FAIL);
  EXPECT_EQ(session.calls, std::vector<std::string>{"Printf(x,0,-2)"}) << "no flush after a failed write";
}

TEST_F(NodeIoTest, BooleanAnswersAreTrimmedAndUnknownOnesReported) {
  // The method part is "get_Thing", while the message expected below says "IIviDriver.Thing": the
  // accessor prefix is left out of the text shown to the user.
  static const CCallContext context(IIviDriver::kIid, "IIviDriver", "get_Thing");
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the first check can pass only if the
  // output was really written.
  VARIANT_BOOL value = 7;
  session.reply = " 1 \r\n";
  EXPECT_EQ(driver->Call(context, false, [&] { return driver->ReadVariantBool(&value, -2); }), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);
  // Neither an accepted true nor false answer. The call has to fail, set the output to 0 instead
  // of leaving the earlier VARIANT_TRUE, and quote the reply in the error text.
  session.reply = "2";
  EXPECT_EQ(driver->Call(context, false, [&] { return driver->ReadVariantBool(&value, -2); }),
            MakeHresult(0x80047059));
  EXPECT_EQ(value, 0);
  ComPtr<IErrorInfo> info;
  // Reading the error object also removes it from the thread, so it is fetched once, straight
  // after the failing call.
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  Bstr text;
  info->GetDescription(text.Put());
  EXPECT_EQ(text.Utf8(),
            "ZELKScanner: Unexpected response from the instrument.\r\n"
            "Method IIviDriver.Thing received unrecognized string '2'.");
  EXPECT_EQ(driver->ReadVariantBool(nullptr, -2), E_POINTER);
}

TEST(NodeIoWithoutSessionTest, EveryOperationReturnsTheErrorAndThrowsNothing) {
  // io_session stays null here, so the driver's GetIoSession falls through to the CDriver version,
  // which supplies the error that the operations hand back.
  auto driver = NewDriver();
  VARIANT value = Of(VT_I4);
  VARIANT_BOOL flag = 0;
  std::string text;
  LONG n = 0;
  SAFEARRAY* array = nullptr;
  Variant v;
  // The last two entries name CDriver explicitly because TestDriver overrides both methods with
  // bodies that return S_OK and never ask for a session.
  const std::function<HRESULT()> operations[] = {
      [&] { return driver->NodePrintf({}); },
      [&] { return driver->NodeWriteString(); },
      [&] { return driver->NodePrintfEx({}); },
      [&] { return driver->NodeWriteStringEx(); },
      [&] { return driver->NodeQueryf({}, {}, 100); },
      [&] { return driver->IoClear(); },
      [&] { return driver->IoReadStatusByte(&n); },
      [&] { return driver->IoSetTimeout(1); },
      [&] { return driver->IoGetTimeout(&n); },
      [&] { return driver->NodeReadString(&text, 1); },
      [&] { return driver->NodeReadStringEx(&text, 1); },
      [&] { return driver->NodeReadNumber(kIoReal64, &value, 1); },
      [&] { return driver->ReadVariantBool(&flag, 0); },
      [&] { return driver->Printf("x", {}); },
      [&] { return driver->PrintfEx("x", {}); },
      [&] { return driver->FormatValue("x", 1, &n, 0); },
      [&] { return driver->WriteNumber(kIoInt32, value, -2); },
      [&] { return driver->QueryString("x", {}, &text); },
      [&] { return driver->QueryNumber(kIoInt16, "x", {}, &value); },
      [&] { return driver->WriteString("x", true); },
      [&] { return driver->WriteArray(kIoReal64, nullptr); },
      [&] { return driver->ReadStringRaw(&text, false); },
      [&] { return driver->WriteVariant(value, true); },
      [&] { return driver->ReadReal64Variant(v.Get()); },
      [&] { return driver->ReadArray(VT_R8, &array); },
      [&] { return driver->ReadArrayOrText(VT_BSTR, &array); },
      [&] { return driver->ReadArrayVariant(VT_I4, v.Get()); },
      [&] { return driver->WriteArrayVariant(kIoReal64, value); },
      [&] { return driver->IoFlushWrite(true, -2); },
      [&] { return driver->IoSetNumberFormat(16); },
      [&] { return driver->CDriver::ClearStatus(); },
      [&] { return driver->CDriver::CloseSession(); },
  };
  int i = 0;
  for (const auto& operation : operations) {
    // The lambdas have no names, so the running index tells which entry of the table failed.
    SCOPED_TRACE(i++);
    // Set to success before each call, so an operation that throws also fails the comparison below
    // instead of reusing the previous result.
    HRESULT hr = S_OK;
    EXPECT_NO_THROW(hr = operation());
    EXPECT_EQ(hr, MakeHresult(0x80044214));
  }
  // A thread holds one error object at a time, so this is the one left by the latest failing
  // operation that set it.
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  Bstr description;
  info->GetDescription(description.Put());
  EXPECT_EQ(description.Utf8(), "ZELKScanner: IO error: IO not available.");
}

}  // namespace
