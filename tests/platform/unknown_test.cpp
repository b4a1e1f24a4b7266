// Object life and QueryInterface rules of the COM layer.
#include <gtest/gtest.h>

#include "tests/platform/probe.h"

namespace {

// Uses the default construct result, S_OK. The returned pointer carries the one reference that the
// object is born with.
ComPtr<ComObject<Probe>> NewProbe() {
  ComPtr<ComObject<Probe>> p;
  EXPECT_EQ(ComObject<Probe>::CreateInstance(p.Put()), S_OK);
  return p;
}

TEST(ComObjectTest, BornWithOneReferenceAndDestroyedAtTheLastRelease) {
  // Both counters are shared by the whole program and not reset between tests, so the checks
  // compare with the values found here.
  int live = live_probes, released = final_releases;
  {
    auto probe = NewProbe();
    EXPECT_EQ(probe->RefCount(), 1u);  // FinalConstruct's own references are gone again
    ComPtr<IProbeB> b;
    ASSERT_EQ(probe.As(&b), S_OK);
    EXPECT_EQ(probe->RefCount(), 2u);
    EXPECT_EQ(live_probes, live + 1);
  }
  EXPECT_EQ(live_probes, live);
  EXPECT_EQ(final_releases, released + 1);
}

TEST(ComObjectTest, AFailingFinalConstructDestroysTheObjectAndHandsOutNothing) {
  int live = live_probes, released = final_releases;
  // A pointer that is neither null nor valid, and is never followed. Finding null afterwards
  // proves that CreateInstance wrote the output even though it failed.
  ComObject<Probe>* probe = reinterpret_cast<ComObject<Probe>*>(0x1);
  // The extra argument reaches Probe's constructor and comes back as the result of FinalConstruct.
  EXPECT_EQ(ComObject<Probe>::CreateInstance(&probe, E_OUTOFMEMORY), E_OUTOFMEMORY);
  EXPECT_EQ(probe, nullptr);
  EXPECT_EQ(live_probes, live);
  // FinalRelease runs even for an object whose FinalConstruct failed, so it has to cope with one
  // that is only partly set up.
  EXPECT_EQ(final_releases, released + 1);
}

TEST(QueryInterfaceTest, Rules) {
  auto probe = NewProbe();
  IUnknown* through_a = nullptr;
  IUnknown* through_b = nullptr;
  // The two casts enter through different base subobjects with different addresses, so equal
  // results are not a given. Each success adds a reference, hence the two releases.
  ASSERT_EQ(static_cast<IProbeA*>(probe.Get())->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&through_a)), S_OK);
  ASSERT_EQ(static_cast<IProbeB*>(probe.Get())->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&through_b)), S_OK);
  EXPECT_EQ(through_a, through_b) << "IUnknown is one pointer per object";
  through_a->Release();
  through_b->Release();

  struct Case {
    const char* what;
    IID iid;
    HRESULT result;
    int answer;  // what A() or B() of the pointer gives; 0 for none
  };
  const Case cases[] = {
      {"first interface", IProbeA::kIid, S_OK, 1},
      {"second interface", IProbeB::kIid, S_OK, 2},
      {"unknown interface", kIidUnserved, E_NOINTERFACE, 0},
      {"null IID is no interface", GUID_NULL, E_NOINTERFACE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ULONG before = probe->RefCount();
    // Starts as a junk value, so that a refused interface must visibly store null.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(probe->QueryInterface(c.iid, &out), c.result);
    if (c.answer == 0) {
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(probe->RefCount(), before);
    } else {
      // `out` has lost its type and must be cast to exactly the interface asked for. The expected
      // answer, 1 or 2, tells which.
      int got = c.answer == 1 ? static_cast<IProbeA*>(out)->A() : static_cast<IProbeB*>(out)->B();
      EXPECT_EQ(got, c.answer);
      EXPECT_EQ(probe->RefCount(), before + 1);
      static_cast<IUnknown*>(static_cast<IProbeA*>(out))->Release();
    }
  }
  EXPECT_EQ(probe->QueryInterface(IProbeA::kIid, nullptr), E_POINTER);
}

TEST(GuidTest, TextRoundTripAndEquality) {
  constexpr GUID g = MakeGuid("{47ED5184-A398-11D4-BA58-000064657374}");
  EXPECT_EQ(GuidToString(g), "{47ED5184-A398-11D4-BA58-000064657374}");
  GUID parsed;
  // Lower-case digits are accepted, while GuidToString writes upper case.
  ASSERT_TRUE(GuidFromString("{47ed5184-a398-11d4-ba58-000064657374}", &parsed));
  EXPECT_EQ(parsed, g);
  EXPECT_FALSE(parsed == GUID_NULL);
  EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
  // The last group has 11 digits instead of 12. The next two texts have a plus for a hyphen and a
  // G among the digits.
  EXPECT_FALSE(GuidFromString("{47ED5184-A398-11D4-BA58-00006465737}", &parsed));
  EXPECT_FALSE(GuidFromString("{47ED5184+A398-11D4-BA58-000064657374}", &parsed));
  EXPECT_FALSE(GuidFromString("{47ED5184-A398-11D4-BA58-00006465737G}", &parsed));
}

TEST(HresultTest, SystemErrorsAndErrnoValues) {
  // Success must stay 0 and not become a failure code with the 0x8007 prefix that system errors
  // get.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), MakeHresult(0x80070002));
  // The errno value is first matched to a system error, so ENOENT gives the same result as
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(HresultFromErrno(ENOENT), MakeHresult(0x80070002));
  EXPECT_EQ(HresultFromErrno(EACCES), E_ACCESSDENIED);
  EXPECT_EQ(HresultFromErrno(ENOMEM), MakeHresult(0x80070008));
  EXPECT_TRUE(FAILED(HresultFromErrno(EXDEV)));
  // S_FALSE is a success, so comparing with S_OK is stricter than SUCCEEDED.
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

}  // namespace
