// Sessions over the driver object: opening, registration, closing, the road of every call and the
// inherent functions, with a scripted stand-in for the driver class.
#include "driver/ivic/bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "driver/com/server.h"
#include "driver/ivic/ZELKScanner.h"
#include "platform/com/classes.h"
#include "tests/ivic/fake_driver.h"
#include "tests/support/thread_wait.h"

namespace {

using ivic_test::Fakes;

constexpr ViStatus kInvalidSession = ZELKSCANNER_ERROR_INVALID_SESSION_HANDLE;
// A writable array, because the resource parameter is a plain char pointer, to which a string
// literal does not convert in C++.
char kResource[] = "TCPIP::fake::INSTR";

class BridgeTest : public ivic_test::FakeDriverTest {};

TEST_F(BridgeTest, OpenReachesTheDriverAndCloseEndsBoth) {
  ViSession vi = Open();
  // 0 is never the handle of an open session; it stands for calls made without one.
  ASSERT_NE(vi, 0u);
  ASSERT_EQ(Fakes().live.size(), 1u);
  EXPECT_EQ(Reached(), std::vector<std::string>{"IIviDriver_Initialize"});
  EXPECT_EQ(ZELKScanner_reset(vi), VI_SUCCESS);
  EXPECT_EQ(Reached().back(), "IIviDriverUtility_Reset");

  EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS);
  EXPECT_TRUE(Fakes().live.empty());  // the table's reference was the last
  // The handle is gone: every call fails at the lookup and says why.
  EXPECT_EQ(ZELKScanner_close(vi), kInvalidSession);
  EXPECT_EQ(ZELKScanner_reset(vi), kInvalidSession);
  // The error can still be read through a handle whose session is gone, so a caller that uses a
  // closed handle learns why it failed.
  EXPECT_EQ(TakeError(vi), std::make_pair(kInvalidSession, std::string("Invalid session handle.")));
}

TEST_F(BridgeTest, InitializationOutcomes) {
  struct Case {
    const char* name;
    // Unsigned, so that codes with the high bit set can be written in the table without a
    // narrowing error; the cast to HRESULT comes when the answer is scripted.
    std::uint32_t initialize_hr;
    ViStatus status;
    bool session;  // a session was made, and the status recorded on it rather than on session 0
  };
  // The first failure has an IVI-C status of its own. 0x80004005 is the general E_FAIL, which has
  // none and becomes VI_ERROR. The last code has its high bit clear, so it is a warning and the
  // session is kept.
  const Case cases[] = {
      {"fails", 0x80047060, ZELKSCANNER_ERROR_RESOURCE_UNKNOWN, false},
      {"unlisted failure", 0x80004005, VI_ERROR, false},
      {"warns", 0x00047065, ZELKSCANNER_WARN_ID_QUERY_NOT_SUPPORTED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetAnswer("IIviDriver_Initialize", static_cast<HRESULT>(c.initialize_hr), "ZELKScanner: told");
    // A value that no case expects: a failed initialization has to write 0 over it, not merely
    // leave it alone.
    ViSession vi = 77;
    EXPECT_EQ(ZELKScanner_InitWithOptions(kResource, VI_FALSE, VI_FALSE, nullptr, &vi), c.status);
    EXPECT_EQ(vi != 0, c.session);
    // After a failure no reference may remain, or a driver object would live on without a handle
    // to close it.
    EXPECT_EQ(Fakes().live.size(), c.session ? 1u : 0u);
    EXPECT_EQ(TakeError(c.session ? vi : 0),
              std::make_pair(c.status, std::string("ZELKScanner: told")));
    // Closing here leaves no live driver behind, which the count in the next round and the check
    // after the loop both depend on.
    if (c.session) {
      EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS);
    }
  }
  // No place to put a session: refused before anything is made or recorded.
  EXPECT_EQ(ZELKScanner_init(kResource, VI_TRUE, VI_TRUE, nullptr), ZELKSCANNER_ERROR_NULL_POINTER);
  EXPECT_EQ(ZELKScanner_InitWithOptions(kResource, VI_TRUE, VI_TRUE, "", nullptr),
            ZELKSCANNER_ERROR_NULL_POINTER);
  EXPECT_TRUE(Fakes().live.empty());
  // The loop already took the errors it caused on session 0, so success here means that the two
  // refusals above recorded nothing.
  EXPECT_EQ(TakeError(0).first, VI_SUCCESS);
}

TEST_F(BridgeTest, CloseFailingStillEndsTheSessionAndTellsWhy) {
  ViSession vi = Open();
  // Only the driver's Close is made to fail. The session leaves the table all the same and its
  // driver is released; the handle cannot be used to try again.
  SetAnswer("IIviDriver_Close", static_cast<HRESULT>(0x80047001), "ZELKScanner: instrument error");
  EXPECT_EQ(ZELKScanner_close(vi), ZELKSCANNER_ERROR_INSTRUMENT_STATUS);
  EXPECT_TRUE(Fakes().live.empty());
  // The session is gone, so the failure is read through the handle from the thread's slot.
  EXPECT_EQ(TakeError(vi), std::make_pair(ZELKSCANNER_ERROR_INSTRUMENT_STATUS,
                                          std::string("ZELKScanner: instrument error")));
  EXPECT_EQ(ZELKScanner_reset(vi), kInvalidSession);
}

TEST_F(BridgeTest, TwoSessionsStayApart) {
  ViSession a = Open();
  ViSession b = Open();
  ASSERT_NE(a, b);
  ASSERT_EQ(Fakes().live.size(), 2u);
  // Kept for its address, to recognise b's driver in the list once a's has left it.
  ivic_test::FakeDriver* driver_b = Fakes().live[1];
  SetAnswer("IIviDriverUtility_Disable", static_cast<HRESULT>(0x80047059), "ZELKScanner: on a");
  EXPECT_EQ(ZELKScanner_Disable(a), ZELKSCANNER_ERROR_UNEXPECTED_RESPONSE);
  // The index is the driver's place in the live list, in order of opening: 0 belongs to a and 1 to
  // b, whose last member is still its Initialize.
  EXPECT_EQ(Reached(0).back(), "IIviDriverUtility_Disable");
  EXPECT_EQ(Reached(1).back(), "IIviDriver_Initialize");
  // b is asked first and must have no error, so the failure was recorded on a's session and not
  // somewhere both can see.
  EXPECT_EQ(TakeError(b).first, VI_SUCCESS);
  EXPECT_EQ(TakeError(a).second, "ZELKScanner: on a");

  EXPECT_EQ(ZELKScanner_close(a), VI_SUCCESS);
  ASSERT_EQ(Fakes().live.size(), 1u);
  // With a's driver gone, b's moves from place 1 to place 0. The address shows that the right one
  // was released.
  EXPECT_EQ(Fakes().live[0], driver_b);
  EXPECT_EQ(ZELKScanner_reset(b), VI_SUCCESS);
}

TEST_F(BridgeTest, FunctionsWithoutOutputsCallTheirMember) {
  struct Case {
    ViStatus (*function)(ViSession);
    const char* body;
  };
  // These functions take only a session, so one pointer type fits them all and each row needs just
  // the member it must reach.
  const Case cases[] = {
      {ZELKScanner_reset, "IIviDriverUtility_Reset"},
      {ZELKScanner_ResetWithDefaults, "IIviDriverUtility_ResetWithDefaults"},
      {ZELKScanner_Disable, "IIviDriverUtility_Disable"},
      {ZELKScanner_InvalidateAllAttributes, "IIviDriverOperation_InvalidateAllAttributes"},
      {ZELKScanner_ClearInterchangeWarnings, "IIviDriverOperation_ClearInterchangeWarnings"},
      {ZELKScanner_ResetInterchangeCheck, "IIviDriverOperation_ResetInterchangeCheck"},
  };
  ViSession vi = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(c.function(vi), VI_SUCCESS);
    EXPECT_EQ(Reached().back(), c.body);
    // The member's name is part of the text, so the error read back also proves which member gave
    // it.
    SetAnswer(c.body, static_cast<HRESULT>(0x8004701D), std::string("ZELKScanner: ") + c.body);
    EXPECT_EQ(c.function(vi), ZELKSCANNER_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(TakeError(vi), std::make_pair(ZELKSCANNER_ERROR_NOT_INITIALIZED,
                                            std::string("ZELKScanner: ") + c.body));
    // None of these works without a session; session 0 gets no temporary driver as it does for
    // identity attributes.
    EXPECT_EQ(c.function(0), kInvalidSession);
  }
}

TEST_F(BridgeTest, NumberAndMessageFunctions) {
  ViSession vi = Open();
  // Longer than the 255 characters and NUL that a message buffer holds, so the copy must cut it.
  const std::string long_text(300, 'm');
  // The number goes in as the caller's value and comes back from the driver.
  auto script = [&](const char* body) {
    Output(body, [&](std::span<void* const> p) {
      *static_cast<LONG*>(p[0]) += 40;
      *static_cast<BSTR*>(p[1]) = BstrFromUtf8(long_text);
    });
  };
  script("IIviDriverUtility_SelfTest");
  script("IIviDriverUtility_ErrorQuery");

  // The C value has 16 bits and the driver's LONG 32, so it is widened going in and narrowed
  // coming out: 2 goes in, the script adds 40, and 42 returns.
  ViInt16 result = 2;
  // The functions take no size for the message, so the caller must supply 256 bytes.
  char message[256];
  EXPECT_EQ(ZELKScanner_self_test(vi, &result, message), VI_SUCCESS);  // a status, not a size
  EXPECT_EQ(result, 42);
  EXPECT_EQ(std::string(message), long_text.substr(0, 255));
  ViInt32 code = 3;
  EXPECT_EQ(ZELKScanner_error_query(vi, &code, message), VI_SUCCESS);
  EXPECT_EQ(code, 43);

  // A failure leaves the outputs as they were, although the driver wrote its own.
  SetAnswer("IIviDriverUtility_ErrorQuery", static_cast<HRESULT>(0x80047001), "ZELKScanner: no");
  std::strcpy(message, "kept");
  EXPECT_EQ(ZELKScanner_error_query(vi, &code, message), ZELKSCANNER_ERROR_INSTRUMENT_STATUS);
  // The script did add 40 to a copy of the number, but after the failure the caller keeps 43 and
  // does not see 83.
  EXPECT_EQ(code, 43);
  EXPECT_STREQ(message, "kept");

  // A NULL number is refused before the driver is asked, with a text naming it.
  const std::size_t reached = Reached().size();
  EXPECT_EQ(ZELKScanner_self_test(vi, nullptr, message), ZELKSCANNER_ERROR_NULL_POINTER);
  EXPECT_EQ(TakeError(vi).second, "Parameter TestResult is VI_NULL.");
  EXPECT_EQ(ZELKScanner_error_query(vi, nullptr, message), ZELKSCANNER_ERROR_NULL_POINTER);
  EXPECT_EQ(TakeError(vi), std::make_pair(ZELKSCANNER_ERROR_NULL_POINTER,
                                          std::string("Parameter ErrorCode is VI_NULL.")));
  // The count is unchanged after both calls, so the pointers were checked before any member was
  // called.
  EXPECT_EQ(Reached().size(), reached);
}

TEST_F(BridgeTest, RevisionQueryFillsBothBuffersUpTo255Bytes) {
  ViSession vi = Open();
  // 255 characters and the NUL fill a buffer exactly. The 256 of the firmware revision are one too
  // many and lose their last character, yet the status stays VI_SUCCESS and does not become a
  // size.
  OutputText("IIviComponentIdentity_get_Revision", std::string(255, 'd'));
  OutputText("IIviDriverIdentity_get_InstrumentFirmwareRevision", std::string(256, 'i'));
  char driver[256], instrument[256];
  EXPECT_EQ(ZELKScanner_revision_query(vi, driver, instrument), VI_SUCCESS);
  EXPECT_EQ(std::string(driver), std::string(255, 'd'));
  EXPECT_EQ(std::string(instrument), std::string(255, 'i'));

  // The firmware revision's warning is the status, its text still copied.
  OutputText("IIviDriverIdentity_get_InstrumentFirmwareRevision", "1.2");
  SetAnswer("IIviDriverIdentity_get_InstrumentFirmwareRevision", static_cast<HRESULT>(0x00047069));
  EXPECT_EQ(ZELKScanner_revision_query(vi, driver, instrument),
            ZELKSCANNER_WARN_FIRMWARE_REVISION_NOT_SUPPORTED);
  EXPECT_STREQ(instrument, "1.2");

  // A failure of the second leaves the second buffer alone; of the first, both.
  SetAnswer("IIviDriverIdentity_get_InstrumentFirmwareRevision", static_cast<HRESULT>(0x8004701D));
  // The driver's revision is copied before the firmware's is asked for, so it arrives in its
  // buffer although the call as a whole fails.
  OutputText("IIviComponentIdentity_get_Revision", "3.13.0.0");
  std::strcpy(instrument, "kept");
  EXPECT_EQ(ZELKScanner_revision_query(vi, driver, instrument), ZELKSCANNER_ERROR_NOT_INITIALIZED);
  EXPECT_STREQ(driver, "3.13.0.0");
  EXPECT_STREQ(instrument, "kept");
  SetAnswer("IIviComponentIdentity_get_Revision", E_FAIL);
  std::strcpy(driver, "kept");
  EXPECT_EQ(ZELKScanner_revision_query(vi, driver, instrument), VI_ERROR);
  EXPECT_STREQ(driver, "kept");
}

TEST_F(BridgeTest, NextTextFunctionsPutTheWarningBeforeTheSize) {
  struct Case {
    ViStatus (*function)(ViSession, ViInt32, ViChar*);
    const char* body;
  };
  const Case cases[] = {
      {ZELKScanner_GetNextCoercionRecord, "IIviDriverOperation_GetNextCoercionRecord"},
      {ZELKScanner_GetNextInterchangeWarning, "IIviDriverOperation_GetNextInterchangeWarning"},
  };
  ViSession vi = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // "coerced" needs 8 bytes with its NUL. Size 4 holds "coe" and returns 8; size 0 with no
    // buffer also returns 8.
    OutputText(c.body, "coerced");
    char text[16];
    EXPECT_EQ(c.function(vi, sizeof text, text), VI_SUCCESS);
    EXPECT_STREQ(text, "coerced");
    EXPECT_EQ(c.function(vi, 4, text), 8);
    EXPECT_STREQ(text, "coe");
    EXPECT_EQ(c.function(vi, 0, nullptr), 8);
    // The text is still cut to "coe", but the caller now gets the warning and is not told that 8
    // bytes were needed.
    SetAnswer(c.body, static_cast<HRESULT>(0x00047066));
    EXPECT_EQ(c.function(vi, 4, text), ZELKSCANNER_WARN_RESET_NOT_SUPPORTED);
    EXPECT_STREQ(text, "coe");
    SetAnswer(c.body, static_cast<HRESULT>(0x80047000));
    std::strcpy(text, "kept");
    EXPECT_EQ(c.function(vi, sizeof text, text), ZELKSCANNER_ERROR_CANNOT_RECOVER);
    EXPECT_STREQ(text, "kept");
  }
}

TEST_F(BridgeTest, SessionZeroHasAnIdentityButNoDriver) {
  EXPECT_EQ(ZELKScanner_reset(VI_NULL), kInvalidSession);
  EXPECT_EQ(TakeError(VI_NULL).first, kInvalidSession);
  {
    // The inner scope releases the identity before the live list is checked; the reference it
    // holds keeps the temporary driver alive until then.
    ComPtr<IIviDriverIdentity> identity;
    ASSERT_EQ(ivic::GetDriverIdentity(0, identity.Put()), VI_SUCCESS);
    EXPECT_EQ(Fakes().live.size(), 1u);  // a driver of its own, never initialised
    Bstr description;
    EXPECT_EQ(identity->get_Description(description.Put()), S_OK);
  }
  EXPECT_TRUE(Fakes().live.empty());
}

// A driver whose object cannot be put in the Global Interface Table once initialised, and which
// says whether it was closed.
class UnregistrableDriver : public IIviDriver {
 public:
  // Static, because the object deletes itself in Release and the test reads both values
  // afterwards.
  static inline std::atomic<int> live{0};
  static inline std::atomic<bool> closed{false};
  UnregistrableDriver() { ++live; }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // IUnknown is refused only from Initialize on. Creating the object and initialising it
    // therefore work, and the failure falls on the registration that follows.
    if (iid == IID_IUnknown && initialized_) return E_NOINTERFACE;
    if (iid != IID_IUnknown && iid != IIviDriver::kIid) return E_NOINTERFACE;
    *out = static_cast<IIviDriver*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The new count is kept in a local because the member no longer exists after the delete.
    ULONG left = --refs_;
    if (left == 0) {
      --live;
      delete this;
    }
    return left;
  }
  HRESULT get_DriverOperation(IIviDriverOperation**) override { return E_NOTIMPL; }
  HRESULT get_Identity(IIviDriverIdentity**) override { return E_NOTIMPL; }
  HRESULT get_Utility(IIviDriverUtility**) override { return E_NOTIMPL; }
  HRESULT Initialize(BSTR, VARIANT_BOOL, VARIANT_BOOL, BSTR) override {
    initialized_ = true;
    return S_OK;
  }
  HRESULT get_Initialized(VARIANT_BOOL* val) override {
    *val = ToVariantBool(initialized_);
    return S_OK;
  }
  HRESULT Close() override {
    closed = true;
    return S_OK;
  }

 private:
  // Private, so that only Release can end the object and no one can delete it while references
  // remain.
  virtual ~UnregistrableDriver() = default;
  // Starts at 0: the new object has no owner until QueryInterface adds the first reference for its
  // caller.
  std::atomic<ULONG> refs_{0};
  bool initialized_ = false;
};

TEST(RegistrationTest, FailuresBeforeASessionExistsAreToldOnSessionZero) {
  struct Case {
    const char* name;
    ClassCreateFunction create;
    ViStatus status;
    const char* text;
  };
  // The first class fails before there is an object at all, the second after a successful
  // Initialize. Neither leaves a session to hold the error, so both are read from session 0.
  const Case cases[] = {
      {"the driver cannot be made",
       [](REFIID, void** out) -> HRESULT {
         *out = nullptr;
         // An HRESULT is only a number; the text travels beside it as error information and must
         // come out of GetError unchanged.
         ivic_test::LeaveErrorInfo("ZELKScanner: no memory");
         return static_cast<HRESULT>(0x80047056);
       },
       VI_ERROR, "ZELKScanner: no memory"},
      {"the initialised driver cannot be registered",
       [](REFIID iid, void** out) { return (new UnregistrableDriver)->QueryInterface(iid, out); },
       ZELKSCANNER_ERROR_CANNOT_RECOVER,
       "Could not register IVI-COM driver pointer in global interface table."},
  };
  com::EnterServerClasses();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassCookie cookie = RegisterComClass({CLSID_ZELKScanner, "", c.create, {}});
    (void)ZELKScanner_ClearError(0);
    ViSession vi = 5;
    EXPECT_EQ(ZELKScanner_init(kResource, VI_FALSE, VI_FALSE, &vi), c.status);
    EXPECT_EQ(vi, 0u);
    ViStatus code = 0;
    char text[128];
    EXPECT_EQ(ZELKScanner_GetError(0, &code, sizeof text, text), VI_SUCCESS);
    EXPECT_EQ(code, c.status);
    EXPECT_STREQ(text, c.text);
    // Each round removes its class, so the next one creates its driver through its own function.
    UnregisterComClass(cookie);
  }
  // The driver registration failed for was closed before it went.
  EXPECT_TRUE(UnregistrableDriver::closed);
  // Every reference was given back on the failing path, including the one taken when the driver
  // was created.
  EXPECT_EQ(UnregistrableDriver::live, 0);
}

TEST_F(BridgeTest, ALockedSessionHoldsOtherThreadsCallsBack) {
  ViSession vi = Open();
  ViBoolean has_lock = VI_FALSE;
  ASSERT_EQ(ZELKScanner_LockSession(vi, &has_lock), VI_SUCCESS);
  // The holder's own calls lock the session again and go through.
  EXPECT_EQ(ZELKScanner_reset(vi), VI_SUCCESS);
  // The other thread's call sleeps until the holder unlocks, and goes through after.
  std::atomic<pid_t> id{0};
  // Set by the holder just before it unlocks and read by the other thread after its call, to tell
  // which came first.
  std::atomic<bool> unlocked{false};
  std::atomic<bool> done_after_unlock{false};
  std::thread other([&] {
    // The thread gives its id before making the call, so that the test can watch it fall asleep.
    id = testing_support::ThisThreadId();
    EXPECT_EQ(ZELKScanner_Disable(vi), VI_SUCCESS);
    done_after_unlock = unlocked.load();
  });
  // Without this wait the other thread might start only after the unlock, and the test would pass
  // without any call having been held back.
  EXPECT_TRUE(testing_support::WaitUntilBlocked(id));
  // Set before the unlock, not after: the other thread may finish at once and would otherwise
  // still read false.
  unlocked = true;
  ASSERT_EQ(ZELKScanner_UnlockSession(vi, &has_lock), VI_SUCCESS);
  other.join();
  EXPECT_TRUE(done_after_unlock);
  EXPECT_EQ(has_lock, VI_FALSE);
}

TEST(ThreadComTest, JoinsOnceAndLeavesAThreadsOwnInitialisation) {
  // COM counts initialisations per thread, so each half runs on a new thread that starts from
  // zero.
  std::thread([] {
    EXPECT_EQ(ivic::EnsureThreadComInitialized(), S_OK);
    EXPECT_EQ(ivic::EnsureThreadComInitialized(), S_OK);
    EXPECT_EQ(CoInitializeCount(), 1);  // once, and kept
  }).join();
  std::thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);  // the thread's owner
    // CoInitializeEx answers S_FALSE on a thread that has already joined, yet the caller is told
    // S_OK in this case too.
    EXPECT_EQ(ivic::EnsureThreadComInitialized(), S_OK);
    EXPECT_EQ(CoInitializeCount(), 1);  // ours undone
    CoUninitialize();
  }).join();
}

TEST(GuardedTest, NoExceptionLeavesAnExport) {
  (void)ZELKScanner_ClearError(0);
  // The exception must be turned into a status inside Guarded, since a C caller cannot catch it.
  // Memory failure has a status and a fixed text of its own.
  EXPECT_EQ(ivic::Guarded(0, []() -> ViStatus { throw std::bad_alloc(); }),
            ZELKSCANNER_ERROR_OUT_OF_MEMORY);
  ViStatus code = 0;
  char text[128];
  EXPECT_EQ(ZELKScanner_GetError(0, &code, sizeof text, text), VI_SUCCESS);
  EXPECT_STREQ(text, "Could not allocate necessary memory.");
  // Other standard exceptions become VI_ERROR with their what() as the text. A thrown int, as in
  // the last line, carries no text but gives the same status.
  EXPECT_EQ(ivic::Guarded(0, []() -> ViStatus { throw std::runtime_error("broken"); }), VI_ERROR);
  EXPECT_EQ(ZELKScanner_GetError(0, &code, sizeof text, text), VI_SUCCESS);
  EXPECT_STREQ(text, "broken");
  EXPECT_EQ(ivic::Guarded(0, []() -> ViStatus { throw 7; }), VI_ERROR);
}

}  // namespace
