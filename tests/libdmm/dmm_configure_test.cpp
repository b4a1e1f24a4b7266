// The Configure series of the DMM, its trigger and its multipoint settings: each is a fixed series
// of the object's own puts that stops at the first refusal.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libzelk/status/status.h"
#include "tests/libdmm/dmm_fixture.h"
#include "tests/session/temp_folder.h"
#include "tests/support/thrown.h"

namespace libdmm_test {
namespace {

using testing_support::Thrown;

constexpr std::int32_t kRefused = ToStatus(0x80028011);

struct Series {
  const char* name;
  std::function<std::int32_t(ImpDmm&)> configure;
  std::vector<Sent> puts;  // in the order they must go out
};

TEST_F(DmmTest, ConfigureSendsItsPutsInOrderAndStopsAtTheFirstRefusal) {
  const Series series[] = {
      {"DMM",
       [](ImpDmm& d) { return d.Configure(101, 100.0, 1e-6); },
       {{0x00020003, I32(101)}, {0x00020007, F64(100.0)}, {0x00020009, F64(1e-6)}}},
      {"trigger",
       [](ImpDmm& d) { return d.Trigger->Configure(3, 0.5); },
       {{0x00020078, I32(3)}, {0x00020074, F64(0.5)}}},
      // The sample delay and its slope are left alone.
      {"multipoint",
       [](ImpDmm& d) { return d.Trigger->MultiPoint->Configure(4, 25, 1, 0.01); },
       {{0x0002004C, I32(4)},
        {0x00020050, I32(25)},
        {0x00020054, I32(1)},
        {0x00020052, F64(0.01)}}},
  };
  for (const Series& s : series) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.configure(*dmm_), kSuccess);
    EXPECT_EQ(Received(), s.puts);
    for (std::size_t failing = 0; failing < s.puts.size(); ++failing) {
      SCOPED_TRACE(failing);
      const std::uint32_t code = s.puts[failing].code;
      Refuse(code, kRefused);
      EXPECT_EQ(Thrown([&] { s.configure(*dmm_); }), kRefused);
      const std::vector<Sent> sent(s.puts.begin(),
                                   s.puts.begin() + static_cast<std::ptrdiff_t>(failing) + 1);
      EXPECT_EQ(Received(), sent);
      // Taken again for the next position.
      Sim().SetHandler(sim::Scope::kDmm, code, [](sim::Call&) {});
    }
  }
}

// The configure line and one line per put, each put with its own name and value.
TEST_F(DmmTest, ConfigureTracesItselfAndEachPut) {
  session_test::TempFolder folder;
  const std::string path = folder.Path("driver.log");
  ASSERT_EQ(dmm_->Platform->OpenLogFile(path, "w"), kSuccess);
  ASSERT_EQ(dmm_->Trigger->Configure(1000, 0.5), kSuccess);
  ASSERT_EQ(dmm_->Platform->CloseLogFile(), kSuccess);
  const auto lines = session_test::ReadLines(path);
  ASSERT_EQ(lines.size(), 5u);
  const char* expected[] = {
      "ImpDmmPlatform::OpenLogFile    fileName = ",
      "ImpDmmTrigger::Configure    TriggerSource = 1000, TriggerDelay = 0.500000",
      "ImpDmmTrigger::put_Source    val = 1000",
      "ImpDmmTrigger::put_Delay    val = 0.500000",
      "ImpDmmPlatform::CloseLogFile    ",
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
  }
}

}  // namespace
}  // namespace libdmm_test
