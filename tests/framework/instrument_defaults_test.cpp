// The driver root's instrument-command defaults when not simulating, over a recording session:
// what each sends, how it reads the answer, and how a failure is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/framework/recording_session.h"
#include "tests/framework/test_driver.h"

namespace {

using namespace framework_test;

// The tests call the base methods by qualified name, as in driver->CDriver::Reset(), which
// bypasses the overrides in TestDriver and runs the default code against the recording session.
// Virtual calls made inside those defaults still reach the overrides and their log.
class InstrumentDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = NewDriver();
    driver->io_session = &session;
    // Three different timeouts let the recorded calls show which setting a command used.
    driver->driverInfo.disableTimeout = 1111;
    driver->driverInfo.resetTimeout = 2222;
    driver->driverInfo.selfTestTimeout = 3333;
    (void)TakeDescription();  // start with no error information
  }
  // Declared before the driver so that it is destroyed after it: the driver holds a plain pointer
  // to this object.
  RecordingSession session;
  ComPtr<ComObject<TestDriver>> driver;
};

TEST_F(InstrumentDefaultsTest, DisableAndResetQueryTheResetWithTheirTimeouts) {
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    // Names the session operation that is to fail; an empty string lets them all succeed.
    std::string fail;
    HRESULT result;
    std::vector<std::string> calls;
    bool notified;  // the tree was told of the reset
  };
  // Reset and *OPC? go out in one write, and the answer to *OPC? arrives when the reset is
  // complete, so the read is the wait. That is why it gets the long timeout too. If the write
  // fails there is nothing to wait for and the read is skipped.
  const Case cases[] = {
      {"disable",
       [&] { return driver->CDriver::Disable(); },
       "",
       S_OK,
       {"WriteString(*RST;*OPC?,1,1111)", "ReadNumber(2,1111)"},
       false},
      {"reset",
       [&] { return driver->CDriver::Reset(); },
       "",
       S_OK,
       {"WriteString(*RST;*OPC?,1,2222)", "ReadNumber(2,2222)"},
       true},
      {"a failed reset still tells the tree",
       [&] { return driver->CDriver::Reset(); },
       "ReadNumber",
       E_FAIL,
       {"WriteString(*RST;*OPC?,1,2222)", "ReadNumber(2,2222)"},
       true},
      {"a failed disable",
       [&] { return driver->CDriver::Disable(); },
       "WriteString",
       E_FAIL,
       {"WriteString(*RST;*OPC?,1,1111)"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.calls.clear();
    session.fail = c.fail;
    driver->log.clear();
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(session.calls, c.calls);
    // A reset tells the tree even when it failed, since the instrument may have changed state by
    // then. Disable sends the same command but does not notify.
    EXPECT_EQ(std::count(driver->log.begin(), driver->log.end(), "OnReset") > 0, c.notified);
  }
}

TEST_F(InstrumentDefaultsTest, SelfTestReadsTheCodeAndNamesTheOutcome) {
  struct Case {
    const char* what;
    LONG answer;
    std::string fail;
    HRESULT result;
    LONG code;
    std::string message;
  };
  // A failed self test is a result and not an error: code 5 comes back with S_OK and a message. An
  // error is returned just when the query itself fails.
  const Case cases[] = {
      {"passed", 0, "", S_OK, 0, "Selftest passed"},
      {"failed", 5, "", S_OK, 5, "Selftest failed"},
      {"the query fails: no message", 0, "ReadNumber", E_FAIL, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.calls.clear();
    session.integer = c.answer;
    session.fail = c.fail;
    // No row expects -1, so a call that failed to write the code would be caught. After a failed
    // query it must read 0.
    LONG code = -1;
    Bstr message(std::string("old"));
    EXPECT_EQ(driver->CDriver::SelfTest(&code, message.Put()), c.result);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message.Utf8(), c.message);
    EXPECT_EQ(session.calls,
              (std::vector<std::string>{"WriteString(*TST?,1,3333)", "ReadNumber(2,3333)"}));
  }
  LONG code = 0;
  // With both pointers null the error names TestMessage, which fixes the order of the checks; the
  // call below supplies the message so that TestResult is the one found missing.
  EXPECT_EQ(driver->CDriver::SelfTest(nullptr, nullptr), MakeHresult(0x80047058));
  EXPECT_EQ(TakeDescription(),
            "ZELKScanner: Null pointer passed for method 'SelfTest', parameter 'TestMessage'.")
      << "the message pointer is looked at first";
  // A valid message pointer gets past the first check, leaving the null result pointer to be
  // reported.
  Bstr message;
  EXPECT_EQ(driver->CDriver::SelfTest(nullptr, message.Put()), MakeHresult(0x80047058));
  EXPECT_EQ(TakeDescription(),
            "ZELKScanner: Null pointer passed for method 'SelfTest', parameter 'TestResult'.");
  (void)code;
}

TEST_F(InstrumentDefaultsTest, ErrorQueryTrimsTheTextAndRestoresStatusPolling) {
  struct Case {
    const char* what;
    std::string text;
    std::string fail;
    HRESULT result;
    std::string message;
    std::string description;
  };
  // Trailing blanks and line ends go first, then the quotes at both ends, however many there are:
  // "\"\"x\"\"" becomes x. The session's own failure code is not passed on; the caller sees
  // 0x80047059 instead.
  const Case cases[] = {
      {"quotes and trailing blanks cut", "\"Undefined header\" \r\n", "", S_OK, "Undefined header",
       "<none>"},
      {"every leading and trailing quote", "\"\"x\"\"", "", S_OK, "x", "<none>"},
      {"only quotes", "\"\"", "", S_OK, "", "<none>"},
      {"a failed read is an unexpected response", "", "Scanf", MakeHresult(0x80047059), "",
       "ZELKScanner: Unexpected response from the instrument."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.calls.clear();
    session.fail = c.fail;
    session.scan_code = -113;
    session.scan_text = c.text;
    // Polling is switched on beforehand so the test can see it restored, also after a failure. The
    // expected list of two calls shows that no *ESR? is sent in between.
    driver->SetQueryInstrumentStatusFlag(true);
    LONG code = 7;
    Bstr message(std::string("old"));
    EXPECT_EQ(driver->CDriver::ErrorQuery(&code, message.Put()), c.result);
    EXPECT_EQ(message.Utf8(), c.message);
    // On failure the code is set to 0, so neither the starting 7 nor the -113 prepared in the
    // session may come through.
    EXPECT_EQ(code, SUCCEEDED(c.result) ? -113 : 0);
    EXPECT_EQ(TakeDescription(), c.description);
    EXPECT_TRUE(driver->GetQueryInstrumentStatus()) << "restored after the query";
    EXPECT_EQ(session.calls,
              (std::vector<std::string>{"WriteString(:SYST:ERR?,1,-2)", "Scanf(%d,%$Ct,2,-2)"}));
  }
}

TEST_F(InstrumentDefaultsTest, PollInstrumentErrorsReadsTheEventStatusRegister) {
  // The full exchange, shared by the rows where both the write and the read take place.
  const std::vector<std::string> poll = {"WriteString(*ESR?,1,-2)", "ReadString(-2,term=LF)"};
  struct Case {
    const char* what;
    bool query_status;
    std::string reply;
    std::string fail;
    HRESULT result;
    std::vector<std::string> calls;
  };
  // Bits 4, 8, 16 and 32 of the register count as errors. 129 is 128 + 1 and has none of them, so
  // it passes; 33 is 32 + 1 and fails. The reply may have a sign and a line end. With polling off,
  // the 32 in the first row is never fetched. A failed write or read is also reported as an
  // instrument error, after the session has been cleared.
  const Case cases[] = {
      {"status polling off: nothing sent", false, "32", "", S_OK, {}},
      {"no error bit", true, "0", "", S_OK, poll},
      {"operation complete and power on are no errors", true, "129", "", S_OK, poll},
      {"query error", true, "4", "", MakeHresult(0x80047001), poll},
      {"device-dependent error", true, "8", "", MakeHresult(0x80047001), poll},
      {"execution error", true, "16", "", MakeHresult(0x80047001), poll},
      {"command error among others", true, "+33\n", "", MakeHresult(0x80047001), poll},
      {"a failed read clears the session",
       true,
       "0",
       "ReadString",
       MakeHresult(0x80047001),
       {"WriteString(*ESR?,1,-2)", "ReadString(-2,term=LF)", "Clear()"}},
      {"a failed write clears the session",
       true,
       "0",
       "WriteString",
       MakeHresult(0x80047001),
       {"WriteString(*ESR?,1,-2)", "Clear()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.calls.clear();
    session.reply = c.reply;
    session.fail = c.fail;
    driver->SetQueryInstrumentStatusFlag(c.query_status);
    EXPECT_EQ(driver->CDriver::PollInstrumentErrors(), c.result);
    EXPECT_EQ(session.calls, c.calls);
    EXPECT_EQ(TakeDescription(),
              FAILED(c.result) ? "ZELKScanner: Instrument error detected.  Use ErrorQuery() to "
                                 "determine error(s)."
                               : "<none>");
  }
}

TEST_F(InstrumentDefaultsTest, IdentityFieldsComeFromTheReplyInOrder) {
  struct Case {
    const char* what;
    std::string reply;
    std::string manufacturer, model, serial, firmware;
  };
  // Fields are matched by position between commas, so ",,SN9," puts SN9 in the serial number.
  // Missing fields become empty and a fifth one is ignored, though the complete reply is still
  // kept.
  const Case cases[] = {
      {"four fields and more", "Talbern,KQ5417,SN12,1.2.3,extra", "Talbern", "KQ5417", "SN12",
       "1.2.3"},
      {"two fields", "Talbern,KQ5417", "Talbern", "KQ5417", "", ""},
      {"empty fields kept in place", ",,SN9,", "", "", "SN9", ""},
      {"an empty reply", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.calls.clear();
    session.reply = c.reply;
    // A leftover model would show that a short or empty reply had failed to overwrite the old
    // identity.
    driver->SetModel("stale");
    ASSERT_EQ(driver->CDriver::QueryInstrumentIdentity(), S_OK);
    EXPECT_EQ(session.calls,
              (std::vector<std::string>{"WriteString(*IDN?,1,-2)", "ReadString(-2,term=LF)"}));
    EXPECT_EQ(driver->GetIdentityResponse(), c.reply);
    EXPECT_EQ(driver->GetInstrumentManufacturer(), c.manufacturer);
    Bstr model;
    ASSERT_EQ(driver->CDriver::get_InstrumentModel(model.Put()), S_OK);
    EXPECT_EQ(model.Utf8(), c.model);
    EXPECT_EQ(driver->GetSerialNumber(), c.serial);
    EXPECT_EQ(driver->GetFirmwareRevision(), c.firmware);
  }
  // The read fails before a field is assigned, so the earlier identity has to survive as a whole,
  // unlike with an empty reply, which blanks it.
  session.fail = "ReadString";
  driver->SetModel("kept");
  EXPECT_EQ(driver->CDriver::QueryInstrumentIdentity(), E_FAIL);
  Bstr model;
  ASSERT_EQ(driver->CDriver::get_InstrumentModel(model.Put()), S_OK);
  EXPECT_EQ(model.Utf8(), "kept") << "a failed query changes nothing";
}

TEST_F(InstrumentDefaultsTest, OpenSessionOpensTheDescriptorAndNamesAnUnknownOne) {
  driver->SetResourceDescriptor("TCPIP::10.0.0.9::INSTR");
  EXPECT_EQ(driver->CDriver::OpenSession(), S_OK);
  EXPECT_EQ(session.calls, (std::vector<std::string>{"Open(TCPIP::10.0.0.9::INSTR)"}));
  session.fail = "Open";
  // This one code gets the message that names the descriptor, so a user can see which address was
  // wrong. Another failure, such as E_ACCESSDENIED below, passes through and leaves no error
  // information.
  session.fail_result = MakeHresult(0x80047060);
  EXPECT_EQ(driver->CDriver::OpenSession(), MakeHresult(0x80047060));
  EXPECT_EQ(TakeDescription(),
            "ZELKScanner: Unknown resource.\r\nResource descriptor = TCPIP::10.0.0.9::INSTR.");
  session.fail_result = E_ACCESSDENIED;
  EXPECT_EQ(driver->CDriver::OpenSession(), E_ACCESSDENIED) << "other failures unchanged";
  EXPECT_EQ(TakeDescription(), "<none>");
}

TEST_F(InstrumentDefaultsTest, WithoutASessionTheDefaultsReportIoNotAvailable) {
  // The defaults must notice the missing session and report it before they try to send. The text
  // is searched for as a part, so its surroundings may vary.
  driver->io_session = nullptr;
  HRESULT disabled = driver->CDriver::Disable();
  EXPECT_TRUE(FAILED(disabled));
  EXPECT_NE(TakeDescription().find("IO not available"), std::string::npos);
}

}  // namespace
