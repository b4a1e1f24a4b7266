// The message table, the per-message operations and the error information they leave.
#include <gtest/gtest.h>

#include <functional>

#include "driver/framework/error_reporter.h"
#include "platform/com/classes.h"
#include "platform/com/errorinfo.h"
#include "tests/framework/test_driver.h"

namespace {

using framework_test::kTestDriverClass;

// Snapshot of one error object in plain types, with its strings converted to UTF-8 so that tests
// can compare them with literals. Field order matters: TakeError fills the "nothing pending" value
// by position, so a field added in the middle would shift the values after it.
struct Reported {
  std::string description;
  GUID guid;
  std::string source;
  bool help_file_set;
  DWORD help_context;
};

// Takes the thread's error information.
Reported TakeError() {
  // The value-initialization zeroes guid and help_context, so both hold defined values even if a
  // getter leaves its output alone.
  Reported r{};
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK) return {"<none>", GUID_NULL, "", false, 0};
  Bstr text, source, help;
  info->GetDescription(text.Put());
  info->GetSource(source.Put());
  info->GetHelpFile(help.Put());
  info->GetGUID(&r.guid);
  info->GetHelpContext(&r.help_context);
  r.description = text.Utf8();
  r.source = source.Utf8();
  // A null BSTR and an empty one would both read as "" after conversion, so the pointer itself is
  // tested to tell whether a help file was set at all.
  r.help_file_set = help.Get() != nullptr;
  return r;
}

// A provider with a fixed context (or none).
class FixedContexts : public ICallContextProvider {
 public:
  // The pointer is borrowed and must outlive the provider. The tests pass the address of a
  // namespace-scope constant, or null to play the state where no call is running.
  explicit FixedContexts(const CCallContext* context) : context_(context) {}
  const CCallContext* GetCallContext() override {
    // Absence of a call is signalled by an exception, not by a null return, so the reporter has to
    // cope with a throw while it builds a message.
    if (context_ == nullptr) throw HresultError(E_FAIL);
    return context_;
  }

 private:
  const CCallContext* context_;
};

// The last argument is the method name that turns up in messages whose caller names no method, and
// the GUID is the one expected in the error information. Changing either changes the expected
// texts below.
const CCallContext kGetRange(MakeGuid("{11111111-2222-3333-4444-555555555555}"), "IZELKScannerDmm",
                             "get_Range");

// Two loops cover the table: the first takes ids that exist, the second takes ids outside it or in
// its gap, where the reporter falls back to an internal error text.
TEST(MessageTableTest, EveryIdWithItsInsertsAndHresult) {
  FixedContexts contexts(&kGetRange);
  CZELKScannerErrorReporter reporter(kTestDriverClass, &contexts);
  struct Case {
    int id;
    // Held unsigned because values such as 0x80020009 do not fit a signed 32-bit integer;
    // MakeHresult converts them at the comparison.
    std::uint32_t hresult;  // what the report returns
    const char* description;
  };
  // Rows 37 to 41, 50 and 51 have the top bit clear, so they are warnings for which FAILED is
  // false. Id 44 is left out because it has no message, and row 1 returns DISP_E_EXCEPTION
  // although its text says success.
  const Case cases[] = {
      {1, 0x80020009, "ZELKScanner: Success."},
      {2, 0x80047000, "ZELKScanner: Unrecoverable failure."},
      {3, 0x80047001,
       "ZELKScanner: Instrument error detected.  Use ErrorQuery() to determine error(s)."},
      {4, 0x80047002, "ZELKScanner: Cannot open file."},
      {5, 0x80047003, "ZELKScanner: Error reading file."},
      {6, 0x80047004, "ZELKScanner: Error writing file."},
      {7, 0x8004700B, "ZELKScanner: The path name is invalid."},
      {8, 0x80047010, "ZELKScanner: Invalid value 'a' for method 'b', parameter 'c'."},
      {9, 0x80047011, "ZELKScanner: Does not support this class-compliant feature: method 'a'."},
      {10, 0x80047012, "ZELKScanner: Does not support this class-compliant feature: property 'a'."},
      {11, 0x80047013,
       "ZELKScanner: Does not support this class-compliant feature: Enumeration value 'a' passed "
       "as "
       "the value for parameter 'b' in method 'c'."},
      {12, 0x8004701D, "ZELKScanner: A connection to the instrument has not been established."},
      {13, 0x80047020, "ZELKScanner: Unknown channel name."},
      {14, 0x80047023, "ZELKScanner: Too many files are opened."},
      {15, 0x80047044, "ZELKScanner: A channel name is required."},
      {16, 0x80047049, "ZELKScanner: The option string is missing an option name."},
      {17, 0x8004704A, "ZELKScanner: The option string is missing an option value."},
      {18, 0x8004704B, "ZELKScanner: The 'a' name in the option string is unknown."},
      {19, 0x8004704C, "ZELKScanner: The 'a' value in the option string is unknown."},
      {20, 0x80047056, "ZELKScanner: Could not allocate necessary memory."},
      {21, 0x80047057, "ZELKScanner: Operation in progress."},
      {22, 0x80047058, "ZELKScanner: Null pointer passed for method 'a', parameter 'b'."},
      {23, 0x80047059, "ZELKScanner: Unexpected response from the instrument."},
      {24, 0x8004705B, "ZELKScanner: File not found."},
      {25, 0x8004705C, "ZELKScanner: Invalid file format."},
      {26, 0x8004705D, "ZELKScanner: The instrument status is not available."},
      {27, 0x8004705E, "ZELKScanner: Instrument ID query failed."},
      {28, 0x8004705F, "ZELKScanner: Instrument reset failed."},
      {29, 0x80047060, "ZELKScanner: Unknown resource."},
      {30, 0x80047061, "ZELKScanner: The driver is already initialized."},
      {31, 0x80047062, "ZELKScanner: The simulation state cannot be changed."},
      {32, 0x80047063,
       "ZELKScanner: The number of levels in the selector is not valid for the 'a' repeated "
       "capability."},
      {33, 0x80047064, "ZELKScanner: The range 'a' is not valid for the repeated capability 'b'."},
      {34, 0x80047065, "ZELKScanner: Unknown name in selector."},
      {35, 0x80047066, "ZELKScanner: The repeated capability selector is badly-formed."},
      {36, 0x80047067, "ZELKScanner: Unknown physical repeated capability selector."},
      {37, 0x00047065, "ZELKScanner: ID Query is not supported by this instrument."},
      {38, 0x00047066, "ZELKScanner: Reset is not supported by this instrument."},
      {39, 0x00047067, "ZELKScanner: Self test is not supported by this instrument."},
      {40, 0x00047068, "ZELKScanner: Error query is not supported by this instrument."},
      {41, 0x00047069, "ZELKScanner: Firmware revision query is not supported by this instrument."},
      {42, 0x80044211, "ZELKScanner: Personality is not active."},
      {43, 0x80044212, "ZELKScanner: Personality is not installed."},
      {45, 0x80044214, "ZELKScanner: IO error: a."},
      {46, 0x80044215, "ZELKScanner: IO timeout error: a."},
      {47, 0x80044216, "ZELKScanner: Instrument model does not support this feature: a."},
      {48, 0x80044218, "ZELKScanner: Error in call to wrapped driver: ViStatus = a."},
      {49, 0x80044001, "ZELKScanner: a"},
      {50, 0x00044001,
       "ZELKScanner: Readings held by the driver were returned, but the link to the instrument "
       "failed."},
      {51, 0x00044002,
       "ZELKScanner: Readings held by the driver were returned, but the instrument did not answer "
       "in time."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SetErrorInfo(0, nullptr);
    // Three inserts are passed whatever the message needs. Row 8 uses them in order as value,
    // method and parameter, row 9 takes just "a", and row 2 ignores them.
    EXPECT_EQ(reporter.ReportError(c.id, {"a", "b", "c"}), MakeHresult(c.hresult));
    Reported r = TakeError();
    EXPECT_EQ(r.description, c.description) << "error information is left even for a warning";
    EXPECT_EQ(r.guid, kGetRange.InterfaceId);
  }
  // These ids probe below the table, its gap, the first id past its end, and a negative value.
  for (int id : {0, 44, 52, -1}) {
    SCOPED_TRACE(id);
    // The two entry points answer an unknown id differently: the lookup gives E_UNEXPECTED, while
    // a report returns DISP_E_EXCEPTION and still leaves a description.
    EXPECT_EQ(MessageHresult(id), E_UNEXPECTED);
    EXPECT_EQ(reporter.ReportError(id, {"a"}), DISP_E_EXCEPTION);
    Reported r = TakeError();
    // rfind with position 0 can match only at the start, so this is a prefix test. It stops after
    // the opening quote of the reason, which leaves the reason text itself unchecked.
    EXPECT_EQ(r.description.rfind("Internal Error: Unable to retrieve and format error message "
                                  "from message table.\nResource ID = " + std::to_string(id) +
                                      "\nLanguage ID = 0\nReason = '",
                                  0),
              0u)
        << r.description;
    // The fallback error carries no interface id, even though the provider has a context to offer.
    EXPECT_EQ(r.guid, GUID_NULL);
  }
}

// Inserted text must not be scanned again, otherwise a value that happens to contain "%2" would
// pull in another insert.
TEST(MessageTableTest, InsertsAreReplacedInOnePass) {
  const std::string inserts[] = {"%2", "x"};
  // %1 becomes the literal text "%2" and stays that way, %2 becomes "x", %3 has no insert and
  // vanishes, and the blank at the end is cut.
  EXPECT_EQ(FormatInserts("[%1|%2|%3] ", inserts), "[%2|x|]");
  // Without inserts the text comes back unchanged: a percent sign with no digit after it stays,
  // and so does %4, unlike the unmatched %3 above.
  EXPECT_EQ(FormatInserts("100% %4 %", {}), "100% %4 %");
}

TEST(ErrorReporterTest, PerMessageOperationsPutTheirInsertsInOrder) {
  FixedContexts contexts(&kGetRange);
  CZELKScannerErrorReporter r(kTestDriverClass, &contexts);
  using Report = std::function<HRESULT()>;
  struct Case {
    const char* what;
    // The call is stored, not made, while the table is built. Each report therefore runs inside
    // the loop just before its error is taken; running them during construction would leave just
    // the last error to read.
    Report report;
    const char* description;
  };
  const std::string x = "X";
  // Operations that are given no method name take get_Range from the context. Argument order
  // differs between them: the enumeration report takes value, parameter, method, while the invalid
  // value report takes method, parameter, value. Numbers go through the caller's printf format, so
  // 0.1 with "%.15g" prints as 0.1, where 17 digits would show 0.10000000000000001. The wide omega
  // comes out as the two UTF-8 bytes CE A9.
  const Case cases[] = {
      {"model", [&] { return r.ReportModelNotSupported("feat", ""); },
       "ZELKScanner: Instrument model does not support this feature: feat."},
      {"method", [&] { return r.ReportMethodNotSupported("M", ""); },
       "ZELKScanner: Does not support this class-compliant feature: method 'M'."},
      {"current method", [&] { return r.ReportMethodNotSupported(""); },
       "ZELKScanner: Does not support this class-compliant feature: method 'get_Range'."},
      {"property here", [&] { return r.ReportPropertyNotSupported(""); },
       "ZELKScanner: Does not support this class-compliant feature: property 'get_Range'."},
      {"bool value", [&] { return r.ReportInvalidValue("M", "P", true, ""); },
       "ZELKScanner: Invalid value 'True' for method 'M', parameter 'P'."},
      {"integer value", [&] { return r.ReportInvalidValue("M", "P", LONG{-3}, "%d", ""); },
       "ZELKScanner: Invalid value '-3' for method 'M', parameter 'P'."},
      {"double value", [&] { return r.ReportInvalidValue("M", "P", 0.1, "%.15g", ""); },
       "ZELKScanner: Invalid value '0.1' for method 'M', parameter 'P'."},
      {"wide text", [&] { return r.ReportInvalidValue("M", "P", std::u16string_view(u"\u03A9"), ""); },
       "ZELKScanner: Invalid value '\xCE\xA9' for method 'M', parameter 'P'."},
      {"value here", [&] { return r.ReportInvalidValueHere("P", false, ""); },
       "ZELKScanner: Invalid value 'False' for method 'get_Range', parameter 'P'."},
      {"option value", [&] { return r.ReportUnknownOptionValue("yes", ""); },
       "ZELKScanner: The 'yes' value in the option string is unknown."},
      {"range", [&] { return r.ReportInvalidRange("1-9", "Channel", ""); },
       "ZELKScanner: The range '1-9' is not valid for the repeated capability 'Channel'."},
      {"null pointer here", [&] { return r.ReportNullPointer("val", ""); },
       "ZELKScanner: Null pointer passed for method 'get_Range', parameter 'val'."},
      {"null pointer", [&] { return r.ReportNullPointer("get_Cache", "val", ""); },
       "ZELKScanner: Null pointer passed for method 'get_Cache', parameter 'val'."},
      {"enum here", [&] { return r.ReportEnumValueNotSupported("V", "P", ""); },
       "ZELKScanner: Does not support this class-compliant feature: Enumeration value 'V' passed "
       "as the value for parameter 'P' in method 'get_Range'."},
      {"enum", [&] { return r.ReportEnumValueNotSupported("VARIANT_TRUE", "val", "put_InterchangeCheck", ""); },
       "ZELKScanner: Does not support this class-compliant feature: Enumeration value "
       "'VARIANT_TRUE' passed as the value for parameter 'val' in method 'put_InterchangeCheck'."},
      {"wrapped", [&] { return r.ReportWrappedDriverError("-1074003951", ""); },
       "ZELKScanner: Error in call to wrapped driver: ViStatus = -1074003951."},
      {"message", [&] { return r.ReportMessage("free text", ""); }, "ZELKScanner: free text"},
      {"plain", [&] { return r.ReportSimulationStateFixed(""); },
       "ZELKScanner: The simulation state cannot be changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The messages used in this table are all errors, not warnings, so a row that drew on a
    // warning id would fail here.
    EXPECT_TRUE(FAILED(c.report()));
    EXPECT_EQ(TakeError().description, c.description);
  }
}

// The separator belongs to the extra text: CR LF is added together with it, so an empty extra
// leaves no dangling line break.
TEST(ErrorReporterTest, ExtraTextFollowsOnlyWhenNotEmpty) {
  FixedContexts contexts(&kGetRange);
  CZELKScannerErrorReporter reporter(kTestDriverClass, &contexts);
  reporter.ReportErrorEx(kMsgUnrecoverableFailure, "abc", {});
  EXPECT_EQ(TakeError().description, "ZELKScanner: Unrecoverable failure.\r\nabc");
  reporter.ReportErrorEx(kMsgUnrecoverableFailure, "", {});
  EXPECT_EQ(TakeError().description, "ZELKScanner: Unrecoverable failure.");
}

// The source is looked up when the error is reported, so the same reporter gives two different
// results before and after the class is registered.
TEST(ErrorReporterTest, SourceIsTheProgIdWhenRegisteredAndNoHelpIsSet) {
  FixedContexts contexts(&kGetRange);
  CZELKScannerErrorReporter reporter(kTestDriverClass, &contexts);
  reporter.ReportNotConnected("");
  Reported unregistered = TakeError();
  EXPECT_EQ(unregistered.source, "");

  // The registration spans a single report. It is undone before the test ends because the first
  // half needs the class to be unregistered, also when the test is repeated in one process.
  ClassCookie cookie = RegisterComClass({kTestDriverClass, "ZELKScanner.ZELKScanner.1", nullptr, {}});
  reporter.ReportNotConnected("");
  Reported r = TakeError();
  UnregisterComClass(cookie);
  EXPECT_EQ(r.source, "ZELKScanner.ZELKScanner.1");
  EXPECT_EQ(r.guid, kGetRange.InterfaceId);
  EXPECT_FALSE(r.help_file_set);
  EXPECT_EQ(r.help_context, 0u);
}

TEST(ErrorReporterTest, AReportWithNoCallInProgressNeverThrows) {
  FixedContexts none(nullptr);
  CZELKScannerErrorReporter reporter(kTestDriverClass, &none);
  // The provider's E_FAIL stays inside the reporter: the caller gets the code of message 22, with
  // a blank method name and a null interface id in place of the missing context.
  EXPECT_EQ(reporter.ReportNullPointer("val", ""), MakeHresult(0x80047058));
  Reported r = TakeError();
  EXPECT_EQ(r.description, "ZELKScanner: Null pointer passed for method '', parameter 'val'.");
  EXPECT_EQ(r.guid, GUID_NULL);
}

TEST(ErrorReporterTest, IoErrorsCarryThePendingErrorDescription) {
  FixedContexts contexts(&kGetRange);
  CZELKScannerErrorReporter reporter(kTestDriverClass, &contexts);
  // This leaves "ZELKScanner: socket closed" pending on the thread, and it is deliberately not
  // taken before the next report.
  reporter.ReportMessage("socket closed", "");  // an earlier failure's error information
  EXPECT_EQ(reporter.ReportIoError("more"), MakeHresult(0x80044214));
  // The pending text becomes the insert of message 45, prefix included, which is why
  // "ZELKScanner:" appears twice. The message's own full stop follows it, then the extra text on a
  // new line.
  EXPECT_EQ(TakeError().description, "ZELKScanner: IO error: ZELKScanner: socket closed.\r\nmore");
  EXPECT_EQ(reporter.ReportIoTimeoutError(""), MakeHresult(0x80044215));
  // The TakeError above emptied the slot, so there is nothing to carry over and the insert is
  // blank, leaving ": .".
  EXPECT_EQ(TakeError().description, "ZELKScanner: IO timeout error: .");
}

}  // namespace
