// The entry skeleton every library operation runs on: the names it traces and reports, the order
// of its checks and the cache policies of its getters.
#include "libzelk/session/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzelk/session/lib_session.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/status/status.h"
#include "tests/session/temp_folder.h"
#include "tests/support/thrown.h"

// Naming an operation needs the class name alone, so an incomplete type must do; giving this class
// a definition would stop the tests from showing that.
class EntryOwner;  // named, never defined

// A class whose member functions take their own names.
class EntryProbe {
 public:
  // The macro picks up the name of the function it stands in, so renaming this function or its
  // class changes the texts the tests below expect.
  session::OperationName get_Value() const { return ZELK_OPERATION; }
  // Takes the class from the macro's argument and the function name from here, giving
  // "EntryOwner::Initiate" and not "EntryProbe::Initiate".
  session::OperationName Initiate() { return ZELK_OPERATION_OF(EntryOwner); }
};

namespace {

using testing_support::Thrown;

// Statuses are negative for failures, zero for success and positive for warnings. The two warnings
// differ so that a test can tell which of them became the result.
constexpr std::int32_t kStateWarning = 0x00010005;
constexpr std::int32_t kWorkWarning = 0x00010001;

TEST(OperationName, IsBuiltFromTheClassAndTheFunction) {
  // Static assertions require the class name to be known at compile time, for the incomplete class
  // too.
  static_assert(session::ClassName<EntryProbe>() == "EntryProbe");
  static_assert(session::ClassName<EntryOwner>() == "EntryOwner");
  EntryProbe probe;
  EXPECT_EQ(probe.get_Value().Text(), "EntryProbe::get_Value");
  EXPECT_EQ(probe.Initiate().Text(), "EntryOwner::Initiate");
  // The parts are class, accessor prefix and name. The "::" goes after the class, and an empty
  // name yields an empty text without it.
  EXPECT_EQ((session::OperationName{"ImpDmm", "get_", "Range"}).Text(), "ImpDmm::get_Range");
  EXPECT_EQ(session::OperationName{}.Text(), "");
}

class EntryTest : public testing::Test {
 protected:
  // Each entry made here carries the name "EntryProbe::get_Value", which the trace and error
  // checks look for.
  session::Entry Make() { return session::Entry(session_, EntryProbe().get_Value()); }

  LibSession session_;
};

TEST_F(EntryTest, TraceLineNamesTheOperationWithItsArguments) {
  session_test::TempFolder folder;
  DriverLog& log = session_.GetDriverLog();
  const session::Entry entry = Make();
  entry.Trace({log.FormatIntArg("x", 1)});  // no log open: nothing, and nothing breaks
  ASSERT_EQ(log.Open(folder.Path("driver.log"), "w"), kSuccess);
  entry.Trace({log.FormatIntArg("x", 1), log.FormatStringArg("name", "a")});
  entry.Trace();
  ASSERT_EQ(log.Close(), kSuccess);

  const std::vector<std::string> lines = session_test::ReadLines(folder.Path("driver.log"));
  ASSERT_EQ(lines.size(), 2u);
  // The clock is not fixed in this fixture, so the line is searched for its tail and not compared
  // whole with its time stamp.
  EXPECT_NE(lines[0].find("  EntryProbe::get_Value    x = 1, name = a"), std::string::npos)
      << lines[0];
  EXPECT_TRUE(lines[1].ends_with("  EntryProbe::get_Value    ")) << lines[1];
}

// Run goes through the state check, the output check and the work in that order. A failure at one
// step throws and keeps the later ones from running; a warning from the state check does not stop
// it and is returned unless the work fails or has a warning of its own.
TEST_F(EntryTest, RunChecksStateThenOutputsThenWorks) {
  struct Case {
    const char* what;
    std::int32_t state;
    bool output;
    std::int32_t work;
    std::int32_t expected;  // thrown when negative, else returned
    bool worked;
  };
  const Case cases[] = {
      {"state refuses before the output is looked at", kErrNotInitialized, false, 0,
       kErrNotInitialized, false},
      {"missing output once the state passed", 0, false, 0, kErrNullPointer, false},
      {"the work's failure is raised", 0, true, kErrInvalidValue, kErrInvalidValue, true},
      {"the work's success is returned", 0, true, 0, 0, true},
      // A warning of the state check (a module's answer to it) lets the operation go on.
      {"a warned state check lets the work run and is the result", kStateWarning, true, 0,
       kStateWarning, true},
      {"the work's failure wins over a warned state check", kStateWarning, true, kErrInvalidValue,
       kErrInvalidValue, true},
      {"the work's warning replaces the state check's", kStateWarning, true, kWorkWarning,
       kWorkWarning, true},
      {"a missing output after a warned state check", kStateWarning, false, 0, kErrNullPointer,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::int32_t value = 0;
    bool worked = false;
    std::int32_t returned = -1;
    ZELKException e;
    const std::int32_t thrown = Thrown(
        [&] {
          // The arguments are the trace arguments, the state check, the named outputs and the
          // work. "first" is valid in all cases, so an error naming "second" shows that the
          // missing output itself was found.
          returned = Make().Run(
              {}, [&] { return c.state; },
              session::Outputs("first", &value, "second", c.output ? &value : nullptr),
              [&] {
                worked = true;
                return c.work;
              });
        },
        &e);
    // Tells whether the work ran, which the status alone would not show when a check and the work
    // could fail alike.
    EXPECT_EQ(worked, c.worked);
    if (c.expected < 0) {
      EXPECT_EQ(thrown, c.expected);
    } else {
      EXPECT_EQ(thrown, 0);
      EXPECT_EQ(returned, c.expected);
    }
    if (c.expected == kErrNullPointer) {
      ASSERT_GE(e.GetParameters().size(), 2u);
      EXPECT_EQ(e.GetParameters()[0], "EntryProbe::get_Value");
      EXPECT_EQ(e.GetParameters()[1], "second");
    }
  }
}

// The policies differ in when output and cache are written. kStore and kOnSuccess fill the output
// after a successful fetch, and kStore also updates the cache. kPreset and kPresetUntilSuccess put
// the cached value into the output before the state check; after a failed fetch, kPreset hands out
// what the reply carried (9), while kPresetUntilSuccess keeps the cached 3.
TEST_F(EntryTest, GetterCachePolicies) {
  using session::Cache;
  // Four distinct values, so that the final output and cache reveal where their contents came
  // from.
  constexpr std::int32_t kCached = 3, kUnset = -1, kFetched = 7, kCarried = 9;
  struct Case {
    Cache policy;
    std::int32_t state;
    std::int32_t fetched;  // the work's status; on a failure the reply still carried kCarried
    std::int32_t output;
    std::int32_t cache;
  };
  const Case cases[] = {
      {Cache::kStore, 0, 0, kFetched, kFetched},
      {Cache::kStore, 0, kErrInvalidValue, kUnset, kCached},
      {Cache::kOnSuccess, 0, 0, kFetched, kCached},
      {Cache::kOnSuccess, 0, kErrInvalidValue, kUnset, kCached},
      {Cache::kPreset, 0, 0, kFetched, kCached},
      {Cache::kPreset, 0, kErrInvalidValue, kCarried, kCached},
      {Cache::kPreset, kErrNotInitialized, 0, kCached, kCached},
      {Cache::kPresetUntilSuccess, 0, 0, kFetched, kCached},
      {Cache::kPresetUntilSuccess, 0, kErrInvalidValue, kCached, kCached},
      {Cache::kPresetUntilSuccess, kErrNotInitialized, 0, kCached, kCached},
      // A warned state check lets the fetch run; its warning is the result.
      {Cache::kStore, kStateWarning, 0, kFetched, kFetched},
      {Cache::kPresetUntilSuccess, kStateWarning, 0, kFetched, kCached},
      {Cache::kStore, kStateWarning, kErrInvalidValue, kUnset, kCached},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "policy " << static_cast<int>(c.policy) << ", state "
                                    << c.state << ", fetch " << c.fetched);
    std::int32_t output = kUnset;
    std::int32_t cache = kCached;
    bool fetched = false;
    std::int32_t returned = -1;
    const std::int32_t thrown = Thrown([&] {
      returned = Make().Get<std::int32_t>([&] { return c.state; }, &output, cache, c.policy,
                                          [&](std::int32_t* value) {
                                            fetched = true;
                                            EXPECT_EQ(*value, kCached);  // preloaded from the cache
                                            *value = c.fetched == 0 ? kFetched : kCarried;
                                            return c.fetched;
                                          });
    });
    // A refusing state check wins because the fetch is then not run; otherwise the fetch decides.
    const std::int32_t failure = c.state < 0 ? c.state : c.fetched;
    EXPECT_EQ(thrown, failure);
    if (failure == 0) {
      // The fetch returned 0 here, so the result is the state check's own status, either 0 or its
      // warning.
      EXPECT_EQ(returned, c.state);
    }
    EXPECT_EQ(fetched, c.state >= 0);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(cache, c.cache);
  }
}

// The output is checked before the fetch and before a preset could write through it, so a null
// pointer is reported under the name "val" and neither the fetch nor the cache is touched.
TEST_F(EntryTest, GetterWithoutOutputReportsItAndLeavesTheCache) {
  for (const session::Cache policy : {session::Cache::kStore, session::Cache::kPreset}) {
    std::int32_t cache = 3;
    bool fetched = false;
    ZELKException e;
    EXPECT_EQ(Thrown(
                  [&] {
                    (void)Make().Get<std::int32_t>(session::AnyState,
                                                   static_cast<std::int32_t*>(nullptr), cache,
                                                   policy, [&](std::int32_t*) {
                                                     fetched = true;
                                                     return kSuccess;
                                                   });
                  },
                  &e),
              kErrNullPointer);
    EXPECT_FALSE(fetched);
    EXPECT_EQ(cache, 3);
    EXPECT_EQ(e.GetParameters()[1], "val");
  }
}

}  // namespace
