// Attributes by id over a scripted driver: the dispatch's refusals with their texts on any handle,
// the conversions of each type, the two policies of text attributes, and the identity read on
// session 0 from a fresh driver object.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "tests/ivic/fake_driver.h"

namespace {

using ivic_test::Fakes;

class AttributeDispatchTest : public ivic_test::FakeDriverTest {};

// The constants cover text, boolean, real and integer, both read-only and read-write, so that a
// case can go wrong in one chosen way. Writing to kSerial and kIsScanning with the accessor of
// their own type leaves the access as the only thing to refuse.
constexpr ViAttr kList = ZELKSCANNER_ATTR_LIST;               // ViString, read-write
constexpr ViAttr kSerial = ZELKSCANNER_ATTR_SERIAL_NUMBER;    // ViString, read-only
constexpr ViAttr kIsScanning = ZELKSCANNER_ATTR_IS_SCANNING;  // ViBoolean, read-only
constexpr ViAttr kRange = ZELKSCANNER_ATTR_DMM_RANGE;         // ViReal64, read-write
constexpr ViAttr kFifoCount = ZELKSCANNER_ATTR_FIFO_COUNT;    // ViInt32, read-only

// Every refusal of the dispatch, and the NULL value pointer of a fixed-size get: the status, its
// text recorded on the handle passed, and no member of the driver reached.
TEST_F(AttributeDispatchTest, RefusalsAreToldOnTheHandlePassedWithoutReachingTheDriver) {
  // The handle is a parameter of the call, so one table can run on an open session, on session 0
  // and on a number that is no session.
  struct Case {
    const char* name;
    std::function<ViStatus(ViSession)> call;
    ViStatus status;
    const char* text;
  };
  // The calls below capture these by reference and need them only as valid targets; what a refused
  // call leaves in them is not checked here.
  ViInt32 number = 0;
  ViReal64 real = 0;
  ViSession session = 0;
  char text[16];
  const char* const kUnknown = "Attribute ID not recognized.";
  const char* const kWrongType = "Wrong attribute accessor invoked for attribute type.";
  // The cases also fix the order of the checks. The id comes first: a ViSession get of id 7 is an
  // unknown id, not a wrong type. The type comes before the access: kFifoCount and kIsScanning are
  // read-only, yet writing them with the wrong accessor reports the type.
  const Case cases[] = {
      {"id 0", [&](ViSession vi) { return ZELKScanner_GetAttributeViInt32(vi, "", 0, &number); },
       ZELKSCANNER_ERROR_INVALID_ATTRIBUTE, kUnknown},
      {"a gap among the driver's ids",
       [&](ViSession vi) { return ZELKScanner_GetAttributeViReal64(vi, "", 1150002, &real); },
       ZELKSCANNER_ERROR_INVALID_ATTRIBUTE, kUnknown},
      {"past the collection counts",
       [&](ViSession vi) { return ZELKScanner_SetAttributeViInt32(vi, "", 1151006, 1); },
       ZELKSCANNER_ERROR_INVALID_ATTRIBUTE, kUnknown},
      {"an IVI id the driver does not have",
       [&](ViSession vi) { return ZELKScanner_GetAttributeViString(vi, "", 1050001, 16, text); },
       ZELKSCANNER_ERROR_INVALID_ATTRIBUTE, kUnknown},
      {"a text read as a number",
       [&](ViSession vi) { return ZELKScanner_GetAttributeViInt32(vi, "", kList, &number); },
       ZELKSCANNER_ERROR_TYPES_DO_NOT_MATCH, kWrongType},
      {"a number written as a text",
       [&](ViSession vi) { return ZELKScanner_SetAttributeViString(vi, "", kFifoCount, "1"); },
       ZELKSCANNER_ERROR_TYPES_DO_NOT_MATCH, kWrongType},
      {"ViSession get of a known id",
       [&](ViSession vi) { return ZELKScanner_GetAttributeViSession(vi, "", kRange, &session); },
       ZELKSCANNER_ERROR_TYPES_DO_NOT_MATCH, kWrongType},
      {"ViSession set of a known id",
       [&](ViSession vi) { return ZELKScanner_SetAttributeViSession(vi, "", kIsScanning, 1); },
       ZELKSCANNER_ERROR_TYPES_DO_NOT_MATCH, kWrongType},
      {"ViSession get of an unknown id",
       [&](ViSession vi) { return ZELKScanner_GetAttributeViSession(vi, "", 7, &session); },
       ZELKSCANNER_ERROR_INVALID_ATTRIBUTE, kUnknown},
      {"a read-only text written",
       [&](ViSession vi) { return ZELKScanner_SetAttributeViString(vi, "", kSerial, "x"); },
       ZELKSCANNER_ERROR_ATTR_NOT_WRITABLE, "Attribute is read-only."},
      {"a read-only boolean written",
       [&](ViSession vi) { return ZELKScanner_SetAttributeViBoolean(vi, "", kIsScanning, 1); },
       ZELKSCANNER_ERROR_ATTR_NOT_WRITABLE, "Attribute is read-only."},
      {"NULL value of a number",
       [&](ViSession vi) { return ZELKScanner_GetAttributeViReal64(vi, "", kRange, nullptr); },
       ZELKSCANNER_ERROR_NULL_POINTER, "Parameter AttributeValue is VI_NULL."},
      {"NULL value of query-instrument-status",
       [&](ViSession vi) {
         return ZELKScanner_GetAttributeViBoolean(vi, "", ZELKSCANNER_ATTR_QUERY_INSTRUMENT_STATUS,
                                                  nullptr);
       },
       ZELKSCANNER_ERROR_NULL_POINTER, "Parameter AttributeValue is VI_NULL."},
  };
  const ViSession vi = Open();
  for (ViSession handle : {vi, ViSession{0}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on session " + std::to_string(handle));
      EXPECT_EQ(c.call(handle), c.status);
      // The text must be found through the same handle the call was given, so on session 0 it is
      // read from session 0 and not from the open session.
      EXPECT_EQ(TakeError(handle), std::make_pair(c.status, std::string(c.text)));
    }
  }
  // A handle that is no session gets the same answers.
  for (const Case& c : cases) EXPECT_EQ(c.call(0x5EE5), c.status) << c.name;
  // The one name is from Open. A refusal made only after asking the driver would add a second name
  // here, even if its status and text were right.
  EXPECT_EQ(Reached(), std::vector<std::string>{"IIviDriver_Initialize"});
}

// Each type crosses as C expects it: a COM boolean of -1 reads as 1, enumerations and numbers as
// they are; a failing get leaves the caller's value alone.
TEST_F(AttributeDispatchTest, ValuesCrossAsTheirCTypes) {
  const ViSession vi = Open();
  // The span holds the member's arguments as untyped pointers, p[0] being the output here. The
  // cast has to match the type the COM member declares, as the compiler cannot check it.
  Output("IZELKScanner_get_IsScanning",
         [](std::span<void* const> p) { *static_cast<VARIANT_BOOL*>(p[0]) = VARIANT_TRUE; });
  // Enumerations are passed through without a table, so 1003 from the driver must itself be the
  // value of the C constant compared below.
  Output("IZELKScanner_get_ScanState",
         [](std::span<void* const> p) { *static_cast<LONG*>(p[0]) = 1003; });
  // 0.125 is exact in binary, so the comparison below can ask for equality.
  Output("IZELKScannerDmm_get_Range",
         [](std::span<void* const> p) { *static_cast<double*>(p[0]) = 0.125; });
  // Starting at 7 shows a get that writes nothing. A plain copy would fail too: VARIANT_TRUE is -1
  // in 16 bits, which an unsigned ViBoolean would read as 65535 and not as VI_TRUE.
  ViBoolean scanning = 7;
  EXPECT_EQ(ZELKScanner_GetAttributeViBoolean(vi, "", kIsScanning, &scanning), VI_SUCCESS);
  EXPECT_EQ(scanning, VI_TRUE);
  ViInt32 state = 0;
  EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_SCAN_STATE, &state),
            VI_SUCCESS);
  EXPECT_EQ(state, ZELKSCANNER_VAL_SCAN_STATE_SCANNING);
  ViReal64 range = 0;
  EXPECT_EQ(ZELKScanner_GetAttributeViReal64(vi, "", kRange, &range), VI_SUCCESS);
  EXPECT_EQ(range, 0.125);

  // The output scripted above stays in place and only the answer changes, so the 9 must survive
  // because the status is checked before the value is handed over.
  SetAnswer("IZELKScannerDmm_get_Range", static_cast<HRESULT>(0x8004701D), "ZELKScanner: not yet");
  range = 9;
  EXPECT_EQ(ZELKScanner_GetAttributeViReal64(vi, "", kRange, &range),
            ZELKSCANNER_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(range, 9);
  EXPECT_EQ(TakeError(vi),
            std::make_pair(ZELKSCANNER_ERROR_NOT_INITIALIZED, std::string("ZELKScanner: not yet")));
  // Unlike the refusals of the dispatch, this failure is the driver's own: the member was reached,
  // and its text is the one recorded.
  EXPECT_EQ(Reached().back(), "IZELKScannerDmm_get_Range");

  // Sets reach the put_ of their property.
  EXPECT_EQ(ZELKScanner_SetAttributeViReal64(vi, "", ZELKSCANNER_ATTR_DELAY, 0.5), VI_SUCCESS);
  EXPECT_EQ(Reached().back(), "IZELKScanner_put_Delay");
  // A NULL text is accepted by a set, whereas a NULL value pointer is refused by a fixed-size get.
  EXPECT_EQ(ZELKScanner_SetAttributeViString(vi, "", kList, nullptr), VI_SUCCESS);
  EXPECT_EQ(Reached().back(), "IZELKScanner_put_List");
  // 2 is neither VI_TRUE nor VI_FALSE, and the set still goes through to the driver.
  EXPECT_EQ(ZELKScanner_SetAttributeViBoolean(vi, "", ZELKSCANNER_ATTR_CACHE, 2), VI_SUCCESS);
  EXPECT_EQ(Reached().back(), "IIviDriverOperation_put_Cache");
}

// A text of the driver's own returns the copy's result even after a warning; an inherent text
// returns the warning first. A failure copies nothing.
TEST_F(AttributeDispatchTest, TextAttributesFollowTheirPolicy) {
  // The body is the driver member scripted for the case, the size is what the caller claims for
  // its buffer, and written is what the buffer must hold afterwards.
  struct Case {
    const char* name;
    ViAttr id;
    const char* body;
    HRESULT answer;
    ViInt32 size;
    ViStatus status;
    const char* written;
  };
  // The high bit is clear, so COM counts this as success and the text is still delivered. kFailure
  // below has the bit set.
  const HRESULT kWarning = 0x00047065;
  const ViStatus kMappedWarning = ZELKSCANNER_WARN_ID_QUERY_NOT_SUPPORTED;
  const HRESULT kFailure = static_cast<HRESULT>(0x80047059);
  // "a->b" needs 5 bytes with its NUL. Size 16 takes it whole and returns 0; size 3 takes "a-" and
  // returns 5; size 0 writes nothing and returns 5. The policies part when a warning meets a cut:
  // the driver's own text returns 5, the inherent one returns kMappedWarning, and both write "a-".
  const Case cases[] = {
      {"own, fits", kList, "IZELKScanner_get_List", S_OK, 16, 0, "a->b"},
      {"own, cut", kList, "IZELKScanner_get_List", S_OK, 3, 5, "a-"},
      {"own, size asked", kList, "IZELKScanner_get_List", S_OK, 0, 5, "untouched"},
      {"own, warning then cut", kList, "IZELKScanner_get_List", kWarning, 3, 5, "a-"},
      {"own, warning then fits", kList, "IZELKScanner_get_List", kWarning, 16, 0, "a->b"},
      {"own, failure", kList, "IZELKScanner_get_List", kFailure, 16,
       ZELKSCANNER_ERROR_UNEXPECTED_RESPONSE, "untouched"},
      {"inherent, cut", ZELKSCANNER_ATTR_LOGICAL_NAME, "IIviDriverOperation_get_LogicalName", S_OK,
       3, 5, "a-"},
      {"inherent, warning then cut", ZELKSCANNER_ATTR_LOGICAL_NAME,
       "IIviDriverOperation_get_LogicalName", kWarning, 3, kMappedWarning, "a-"},
      {"inherent, failure", ZELKSCANNER_ATTR_DRIVER_SETUP, "IIviDriverOperation_get_DriverSetup",
       kFailure, 16, ZELKSCANNER_ERROR_UNEXPECTED_RESPONSE, "untouched"},
  };
  const ViSession vi = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputText(c.body, "a->b");
    // The answer is set in each round, S_OK included, because several cases share a body and must
    // not inherit the answer of the one before.
    SetAnswer(c.body, c.answer);
    // A new buffer for each case, so that "untouched" can only mean that this call wrote nothing.
    char buffer[16] = "untouched";
    EXPECT_EQ(ZELKScanner_GetAttributeViString(vi, "", c.id, c.size, buffer), c.status);
    EXPECT_STREQ(buffer, c.written);
  }
}

// The driver prefix is a constant: any handle, no driver object, the string-buffer rule.
TEST_F(AttributeDispatchTest, DriverPrefixNeedsNoDriver) {
  constexpr ViAttr kPrefix = ZELKSCANNER_ATTR_SPECIFIC_DRIVER_PREFIX;
  // "ZELKScanner" is 11 characters, 12 with its NUL. Size 0 asks for that number, and the NULL
  // buffer is then allowed.
  EXPECT_EQ(ZELKScanner_GetAttributeViString(0, "", kPrefix, 0, nullptr), 12);
  // Exactly the 12 bytes asked for above, so the text fits with none to spare and the status is 0
  // rather than a size.
  char buffer[12];
  EXPECT_EQ(ZELKScanner_GetAttributeViString(0x5EE5, nullptr, kPrefix, sizeof buffer, buffer), 0);
  EXPECT_STREQ(buffer, "ZELKScanner");
  EXPECT_TRUE(Fakes().live.empty());
  // The refusal is about the access, not the handle: session 0 does not turn it into an invalid
  // session.
  EXPECT_EQ(ZELKScanner_SetAttributeViString(0, "", kPrefix, "x"),
            ZELKSCANNER_ERROR_ATTR_NOT_WRITABLE);
}

// Session 0 reads the seven identity attributes from a driver object made for the call and gone
// after it; every other attribute needs a session.
TEST_F(AttributeDispatchTest, SessionZeroReadsIdentityFromAFreshDriver) {
  // The scripts are laid down before any driver exists. They are kept in Fakes() rather than in a
  // driver object, so the one made inside the call answers from them.
  OutputText("IIviComponentIdentity_get_Description", "described");
  Output("IIviDriverIdentity_get_SpecificationMajorVersion",
         [](std::span<void* const> p) { *static_cast<LONG*>(p[0]) = 4; });
  char text[32];
  EXPECT_EQ(ZELKScanner_GetAttributeViString(0, "", ZELKSCANNER_ATTR_SPECIFIC_DRIVER_DESCRIPTION,
                                             sizeof text, text),
            VI_SUCCESS);
  EXPECT_STREQ(text, "described");
  // The temporary driver must be released before the call returns, as the caller has no handle
  // through which to end it.
  EXPECT_TRUE(Fakes().live.empty());
  ViInt32 major = 0;
  EXPECT_EQ(ZELKScanner_GetAttributeViInt32(
                0, "", ZELKSCANNER_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, &major),
            VI_SUCCESS);
  EXPECT_EQ(major, 4);
  EXPECT_TRUE(Fakes().live.empty());

  // One text about the connected instrument, one inherent setting and one attribute of the
  // driver's own: none can be answered by a driver that was never initialised.
  const ViAttr kNeedSession[] = {ZELKSCANNER_ATTR_INSTRUMENT_MODEL, ZELKSCANNER_ATTR_LOGICAL_NAME,
                                 kList};
  for (ViAttr id : kNeedSession) {
    EXPECT_EQ(ZELKScanner_GetAttributeViString(0, "", id, sizeof text, text),
              ZELKSCANNER_ERROR_INVALID_SESSION_HANDLE)
        << id;
  }
  EXPECT_TRUE(Fakes().live.empty());
}

// A repeated-capability attribute reaches the item its collection gives for the selector (the
// channel's characteristics through the channel item); a name the collection refuses, or no item
// at all, reaches no item.
TEST_F(AttributeDispatchTest, RepeatedCapabilityAttributesReachTheNamedItem) {
  const ViSession vi = Open();
  ComPtr<ComObject<com_test::CatalogueItem>> item = com_test::NewCatalogueItem();
  // The item is tied to the driver that Open made, the first in the live list. Unlink at the end
  // of the test undoes this.
  item->Link(static_cast<com_test::CatalogueDriver*>(Fakes().live.at(0)));
  // The item calls this with the name of the member reached. Names not listed, such as put_Slope,
  // write nothing and still succeed.
  item->store = [](const std::string& name, std::span<void* const> p) {
    if (name == "IZELKScannerEvent_get_Source") *static_cast<BSTR*>(p[0]) = BstrFromUtf8("LXI3");
    if (name == "IZELKScannerSwitchChannelCharacteristics_get_Impedance") {
      *static_cast<double*>(p[0]) = 50;
    }
  };
  // Both collections hand out the one item.
  auto hand_out = [&item](const IID& iid) {
    // The iid is captured by value because the function is kept after hand_out returns. The item
    // is captured by reference, so the scripts must not be used once it is gone. QueryInterface
    // adds the reference that the caller will release.
    return [&item, iid](std::span<void* const> p) {
      item->QueryInterface(iid, static_cast<void**>(p[0]));
    };
  };
  Output("IZELKScannerEvents_get_Item", hand_out(IZELKScannerEvent::kIid));
  Output("IZELKScannerSwitchChannels_get_Item", hand_out(IZELKScannerSwitchChannel::kIid));

  char text[16];
  EXPECT_EQ(ZELKScanner_GetAttributeViString(vi, "LXI3", ZELKSCANNER_ATTR_EVENT_SOURCE, sizeof text,
                                             text),
            VI_SUCCESS);
  EXPECT_STREQ(text, "LXI3");
  EXPECT_EQ(ZELKScanner_SetAttributeViInt32(vi, "LXI3", ZELKSCANNER_ATTR_EVENT_SLOPE, 1),
            VI_SUCCESS);
  ViReal64 impedance = 0;
  EXPECT_EQ(ZELKScanner_GetAttributeViReal64(
                vi, "3!CH1", ZELKSCANNER_ATTR_SWITCH_CHANNEL_CHARACTERISTICS_IMPEDANCE, &impedance),
            VI_SUCCESS);
  EXPECT_EQ(impedance, 50);
  EXPECT_EQ(item->reached,
            (std::vector<std::string>{"IZELKScannerEvent_get_Source", "IZELKScannerEvent_put_Slope",
                                      "IZELKScannerSwitchChannelCharacteristics_get_Impedance"}));

  // Refused names and missing items change nothing.
  SetAnswer("IZELKScannerEvents_get_Item", static_cast<HRESULT>(0x80047065),
            "ZELKScanner: Unknown name in selector.");
  // This slope set differs from the one above only in the collection's answer, and the
  // collection's text is what the caller reads.
  EXPECT_EQ(ZELKScanner_SetAttributeViInt32(vi, "LXI9", ZELKSCANNER_ATTR_EVENT_SLOPE, 1),
            ZELKSCANNER_ERROR_UNKNOWN_NAME_IN_SELECTOR);
  EXPECT_EQ(TakeError(vi).second, "ZELKScanner: Unknown name in selector.");
  // The refusal is lifted first, so that the next call meets a collection that succeeds but writes
  // no item. That is reported as VI_ERROR, since there is no failing HRESULT to translate.
  SetAnswer("IZELKScannerEvents_get_Item", S_OK);
  Output("IZELKScannerEvents_get_Item", [](std::span<void* const>) {});
  EXPECT_EQ(ZELKScanner_SetAttributeViString(vi, "", ZELKSCANNER_ATTR_EVENT_SOURCE, "LXI0"),
            VI_ERROR);
  // The NULL value is refused before the collection is asked, so this call is missing from the
  // count below.
  EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_EVENT_SLOPE, nullptr),
            ZELKSCANNER_ERROR_NULL_POINTER);
  EXPECT_EQ(item->reached.size(), 3u);
  // Four lookups: the source get, the slope set, the refused LXI9 and the missing item. The
  // channel lookup goes to another collection, and the NULL value made none.
  EXPECT_EQ(std::ranges::count(Reached(), std::string("IZELKScannerEvents_get_Item")), 4);

  // The scripts refer to the local item, so they are dropped before it is unlinked and released.
  Fakes().outputs.clear();
  item->Unlink();
}

}  // namespace
