// The string-buffer rule, the HRESULT to ViStatus map at its edges, what is recorded with a
// status, and the IVI-C texts.
#include "driver/ivic/status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/ivic/ZELKScanner.h"
#include "tests/ivic/fake_driver.h"

namespace {

using ivic::CopyStringToViBuffer;
using ivic::HResultToViStatus;
using ivic_test::LeaveErrorInfo;

struct CopyCase {
  const char* text;  // nullptr: a NULL BSTR
  ViInt32 size;
  bool null_buffer;
  ViInt32 result;
  const char* written;  // nullptr: the buffer is left as it was
};

TEST(CopyStringToViBufferTest, FollowsTheBufferRule) {
  const CopyCase cases[] = {
      {"abcde", 0, false, 6, nullptr},   // size 0: nothing written
      {"abcde", 10, true, 6, nullptr},   // NULL buffer: the size needed
      {"abcde", -1, false, 0, "abcde"},  // negative: the whole text
      {"abcde", 1, false, 6, ""},
      {"abcde", 2, false, 6, "a"},
      {"abcde", 5, false, 6, "abcd"},
      {"abcde", 6, false, 0, "abcde"},
      {"abcde", 7, false, 0, "abcde"},
      {nullptr, 1, false, 0, ""},  // a NULL string is the empty text
      {nullptr, 0, false, 1, nullptr},
      {nullptr, 4, true, 1, nullptr},
      // Sizes count bytes of the narrow text: "Ω" is two.
      {"\xCE\xA9V", 3, false, 4, "\xCE\xA9"},
      {"\xCE\xA9V", 4, false, 0, "\xCE\xA9V"},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.text ? c.text : "NULL") << " size " << c.size);
    Bstr text = c.text ? Bstr(std::string_view(c.text)) : Bstr();
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(CopyStringToViBuffer(text.Get(), c.null_buffer ? nullptr : buffer, c.size), c.result);
    if (c.written == nullptr) {
      EXPECT_EQ(buffer[0], '#');
    } else {
      EXPECT_STREQ(buffer, c.written);
      EXPECT_EQ(buffer[std::strlen(c.written) + 1], '#');  // nothing beyond the NUL
    }
  }
}

class StatusMapTest : public ivic_test::FakeDriverTest {};

TEST_F(StatusMapTest, MapsListedCodesAndNothingBesideThem) {
  struct Case {
    std::uint32_t hr;
    std::uint32_t status;
  };
  const Case cases[] = {
      {0x80047000, 0xBFFA0000},
      {0x80047004, 0xBFFA0004},
      {0x8004700B, 0xBFFA000B},
      {0x80047013, 0xBFFA0013},
      {0x8004701D, 0xBFFA001D},
      {0x80047058, 0xBFFA0058},
      {0x8004705B, 0xBFFA005B},
      {0x80047067, 0xBFFA0067},
      {0x80044001, 0xBFFA4001},
      {0x80044211, 0xBFFA4211},
      {0x80044218, 0xBFFA4218},
      {0x00047065, 0x3FFA0065},
      {0x00047069, 0x3FFA0069},
      // Unlisted neighbours of listed failures: the generic failure.
      {0x80047005, 0x80000000},
      {0x8004700C, 0x80000000},
      {0x80047015, 0x80000000},
      {0x8004705A, 0x80000000},
      {0x80047068, 0x80000000},
      {0x80044002, 0x80000000},
      {0x80044213, 0x80000000},
      {0x80044217, 0x80000000},
      {0x80004005, 0x80000000},
      // Unlisted success codes stay successes.
      {0x00047064, 0},
      {0x0004706A, 0},
      {0x00000001, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.hr);
    EXPECT_EQ(HResultToViStatus(0, static_cast<HRESULT>(c.hr)), static_cast<ViStatus>(c.status));
  }
}

TEST_F(StatusMapTest, RecordsTheCallsOwnErrorNeverAnOlderOne) {
  ASSERT_EQ(ivic::SetSessionError(0, -1, "older"), -1);
  // Success leaves the older error in place.
  EXPECT_EQ(HResultToViStatus(0, S_OK), VI_SUCCESS);
  EXPECT_EQ(TakeError(0), std::make_pair(ViStatus{-1}, std::string("older")));

  // With error information: its description.
  LeaveErrorInfo("ZELKScanner: Null pointer passed for method Reset, parameter val.");
  EXPECT_EQ(HResultToViStatus(0, static_cast<HRESULT>(0x80047058)), ZELKSCANNER_ERROR_NULL_POINTER);
  EXPECT_EQ(TakeError(0).second,
            "ZELKScanner: Null pointer passed for method Reset, parameter val.");
  LeaveErrorInfo("it failed");
  EXPECT_EQ(HResultToViStatus(0, E_FAIL), VI_ERROR);
  EXPECT_EQ(TakeError(0), (std::pair<ViStatus, std::string>(VI_ERROR, "it failed")));

  // Without: the status's own text (empty for the generic failure), replacing the older error.
  ASSERT_EQ(ivic::SetSessionError(0, -1, "older"), -1);
  EXPECT_EQ(HResultToViStatus(0, static_cast<HRESULT>(0x00047067)),
            ZELKSCANNER_WARN_SELF_TEST_NOT_SUPPORTED);
  EXPECT_EQ(TakeError(0),
            std::make_pair(ZELKSCANNER_WARN_SELF_TEST_NOT_SUPPORTED,
                           std::string("Self test is not supported by this instrument.")));
  ASSERT_EQ(ivic::SetSessionError(0, -1, "older"), -1);
  EXPECT_EQ(HResultToViStatus(0, E_FAIL), VI_ERROR);
  EXPECT_EQ(TakeError(0), (std::pair<ViStatus, std::string>(VI_ERROR, "")));
}

TEST_F(StatusMapTest, ErrorMessageGivesTheIviCTextForAnyHandle) {
  struct Case {
    std::uint32_t status;
    const char* text;
  };
  const Case cases[] = {
      {0, "Success."},
      {0xBFFA0058, "Null pointer passed for method %1, parameter %2."},
      {0xBFFA0066, "The repeated capability selector is badly-formed."},
      {0xBFFA000C, "Attribute ID not recognized."},
      {0xBFFA1190, "Invalid session handle."},
      {0x3FFA0069, "Firmware revision query is not supported by this instrument."},
      {0xBFFA0005, ""},
      {0x80000000, ""},
  };
  for (ViSession vi : {ViSession{0}, ViSession{12345}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.status << " on " << vi);
      char text[256] = "untouched";
      EXPECT_EQ(ZELKScanner_error_message(vi, static_cast<ViStatus>(c.status), text), VI_SUCCESS);
      EXPECT_STREQ(text, c.text);
    }
  }
  EXPECT_EQ(ZELKScanner_error_message(0, 0, nullptr), VI_SUCCESS);
  EXPECT_EQ(TakeError(0).first, VI_SUCCESS);  // nothing recorded
}

}  // namespace
