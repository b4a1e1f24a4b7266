// The rules of repeated-capability calls over a scripted driver whose collection hands out
// scripted items: every name resolved before any item is touched, a set going on past a warning
// and stopping at an error, a get naming exactly one instance, and the configure functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "driver/ivic/repcap.h"
#include "tests/com/catalogue_driver.h"
#include "tests/ivic/fake_driver.h"

namespace {

using ivic_test::Fakes;
using ItemPtr = ComPtr<ComObject<com_test::CatalogueItem>>;

constexpr HRESULT kUnknownName = static_cast<HRESULT>(0x80047065);
constexpr HRESULT kWarning = static_cast<HRESULT>(0x00047066);
constexpr HRESULT kFailure = static_cast<HRESULT>(0x80047010);

// A session whose trigger-alarm collection answers its n-th get_Item with items_[n] (or, when
// lookup_answers_ says so, with a failure and no item), and whose items answer the scripted
// results of their calls.
class RepCapRulesTest : public ivic_test::FakeDriverTest {
 protected:
  void SetUp() override {
    FakeDriverTest::SetUp();
    vi_ = Open();
    ASSERT_FALSE(Fakes().live.empty());
    driver_ = Fakes().live.back();
    driver_->body = [this](const std::string& name) -> HRESULT {
      if (name != "IZELKScannerTriggerAlarms_get_Item") return S_OK;
      std::size_t n = lookups_++;
      return n < lookup_answers_.size() ? lookup_answers_[n] : S_OK;
    };
    driver_->store = [this](const std::string& name, std::span<void* const> pointers) {
      if (name != "IZELKScannerTriggerAlarms_get_Item") return;
      std::size_t n = lookups_;  // store runs before body counts the lookup
      if (n < lookup_answers_.size() && FAILED(lookup_answers_[n])) return;
      if (n < items_.size()) {
        items_[n]->AddRef();
        *static_cast<IZELKScannerTriggerAlarm**>(pointers[0]) = items_[n].Get();
      }
    };
  }

  // `count` items linked to the driver; item i answers answers[i] to every call.
  void MakeItems(std::vector<HRESULT> answers) {
    for (HRESULT answer : answers) {
      ItemPtr item = com_test::NewCatalogueItem();
      item->Link(driver_);
      item->body = [answer](const std::string&) { return answer; };
      items_.push_back(item);
    }
  }
  std::vector<std::string> ReachedBy(std::size_t item) const { return items_.at(item)->reached; }

  void TearDown() override {
    for (const ItemPtr& item : items_) item->Unlink();
    items_.clear();
    FakeDriverTest::TearDown();
  }

  ViSession vi_ = 0;
  ivic_test::FakeDriver* driver_ = nullptr;
  std::vector<ItemPtr> items_;
  std::vector<HRESULT> lookup_answers_;
  std::size_t lookups_ = 0;
};

ViStatus SetPeriod(ViSession vi, const char* selector) {
  return ivic::ApplyToEach(vi, selector, ivic::ResolveTriggerAlarms,
                           [](IZELKScannerTriggerAlarm* alarm) { return alarm->put_Period(2.5); });
}

const std::vector<std::string> kPut = {"IZELKScannerTriggerAlarm_put_Period"};
const std::vector<std::string> kNone = {};

TEST_F(RepCapRulesTest, ASetGoesOnPastAWarningAndStopsAtAnError) {
  MakeItems({S_OK, kWarning, kWarning, kFailure, S_OK});
  EXPECT_EQ(SetPeriod(vi_, "a1-a5"), ZELKSCANNER_ERROR_INVALID_VALUE);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(ReachedBy(i), kPut) << i;
  EXPECT_EQ(ReachedBy(4), kNone) << "an item after the error was changed";
  EXPECT_EQ(TakeError(vi_).first, ZELKSCANNER_ERROR_INVALID_VALUE);
}

TEST_F(RepCapRulesTest, ASetReturnsItsFirstWarningWithThatWarningsText) {
  MakeItems({S_OK, kWarning, S_OK});
  items_[1]->body = [](const std::string&) {
    ivic_test::LeaveErrorInfo("first warning");
    return kWarning;
  };
  items_[2]->body = [](const std::string&) {
    ivic_test::LeaveErrorInfo("second warning");
    return static_cast<HRESULT>(0x00047067);
  };
  EXPECT_EQ(SetPeriod(vi_, "a,b,c"), ZELKSCANNER_WARN_RESET_NOT_SUPPORTED);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ReachedBy(i), kPut) << i;
  EXPECT_EQ(TakeError(vi_),
            std::make_pair(ZELKSCANNER_WARN_RESET_NOT_SUPPORTED, std::string("first warning")));
}

TEST_F(RepCapRulesTest, AnUnknownNameChangesNothing) {
  MakeItems({S_OK, S_OK, S_OK});
  lookup_answers_ = {S_OK, S_OK, kUnknownName};
  EXPECT_EQ(SetPeriod(vi_, "a,b,c"), ZELKSCANNER_ERROR_UNKNOWN_NAME_IN_SELECTOR);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ReachedBy(i), kNone) << i;
  EXPECT_EQ(lookups_, 3u);
}

TEST_F(RepCapRulesTest, ALookupWithoutAnItemIsAFailure) {
  // The collection answers S_OK and hands out nothing.
  EXPECT_EQ(SetPeriod(vi_, "a"), VI_ERROR);
}

TEST_F(RepCapRulesTest, SelectorsThatSelectNothingOrTooMuch) {
  MakeItems({S_OK, S_OK});
  struct Case {
    const char* selector;
    bool set;
    ViStatus status;
    std::size_t lookups;
  };
  const Case cases[] = {
      // A set without a path has nothing to do; a get has nothing to read.
      {"[]", true, VI_SUCCESS, 0},
      {":", true, VI_SUCCESS, 0},
      {"[]", false, ZELKSCANNER_ERROR_BADLY_FORMED_SELECTOR, 0},
      {"ch1: ", false, ZELKSCANNER_ERROR_BADLY_FORMED_SELECTOR, 0},
      // A get names one instance.
      {"a,b", false, ZELKSCANNER_ERROR_BADLY_FORMED_SELECTOR, 0},
      {"[a,b]", false, ZELKSCANNER_ERROR_BADLY_FORMED_SELECTOR, 0},
      // A selector error is told before anything is looked up.
      {"a,a", true, ZELKSCANNER_ERROR_BADLY_FORMED_SELECTOR, 0},
      {"a3-a1", true, ZELKSCANNER_ERROR_INVALID_RANGE_IN_SELECTOR, 0},
      // Several levels: one lookup per path.
      {"a:x,b:y", true, VI_SUCCESS, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    lookups_ = 0;
    double period = -1;
    ViStatus status = c.set ? SetPeriod(vi_, c.selector)
                            : ivic::ReadFromOne(vi_, c.selector, ivic::ResolveTriggerAlarms,
                                                [&](IZELKScannerTriggerAlarm* a) {
                                                  return a->get_Period(&period);
                                                });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(lookups_, c.lookups);
    if (status != VI_SUCCESS) {
      EXPECT_EQ(TakeError(vi_).first, status);
    }
  }
}

// A configure function: every selected item's settings are read before any item is configured;
// when one refuses, it and every item before it are configured back, the last first, and the
// refusal is what the caller is told; an item that cannot be read stops it before any change.
TEST_F(RepCapRulesTest, ConfigureReadsEveryItemFirstAndPutsBackWhatItReachedOnARefusal) {
  const auto reads = [](std::size_t i) {
    const std::string item = std::to_string(i) + " get_";
    return std::vector<std::string>{item + "TimeSeconds", item + "TimeFraction", item + "Period",
                                    item + "RepeatCount", item + "Enabled"};
  };
  const auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* name;
    std::string refusal;  // "<item> <member>" refused the first time, or empty
    ViStatus status;
    std::vector<std::string> log;  // "<item> <member>", in order
  } cases[] = {
      {"all configured", "", VI_SUCCESS,
       join({reads(0), reads(1), reads(2), {"0 Configure", "1 Configure", "2 Configure"}})},
      // The alarm's enabled state is written back after its values. A restore that fails (the
      // first item's) ends that item's and does not replace the refusal.
      {"the second refuses: both configured back, the second first", "1 Configure",
       ZELKSCANNER_ERROR_INVALID_VALUE,
       join({reads(0),
             reads(1),
             reads(2),
             {"0 Configure", "1 Configure", "1 Configure", "1 put_Enabled", "0 Configure"}})},
      {"the third cannot be read: none configured", "2 get_Period", ZELKSCANNER_ERROR_INVALID_VALUE,
       join({reads(0), reads(1), {"2 get_TimeSeconds", "2 get_TimeFraction", "2 get_Period"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const ItemPtr& item : items_) item->Unlink();
    items_.clear();
    lookups_ = 0;
    MakeItems({S_OK, S_OK, S_OK});
    std::vector<std::string> log;
    for (std::size_t i = 0; i < 3; ++i) {
      items_[i]->body = [&, i](const std::string& member) {
        const std::string call = std::to_string(i) + " " + member.substr(member.find('_') + 1);
        const bool again = std::count(log.begin(), log.end(), call) > 0;
        log.push_back(call);
        if (call == c.refusal && !again) {
          ivic_test::LeaveErrorInfo("refused");
          return kFailure;
        }
        if (call == "0 Configure" && again) {
          ivic_test::LeaveErrorInfo("not put back");
          return static_cast<HRESULT>(0x80047056);
        }
        return S_OK;
      };
    }
    EXPECT_EQ(ZELKScanner_SystemTriggerAlarmConfigure(vi_, "x1 - x3", 10, 0.5, 1, 3), c.status);
    EXPECT_EQ(log, c.log);
    if (c.status != VI_SUCCESS) {
      EXPECT_EQ(TakeError(vi_), std::make_pair(c.status, std::string("refused")));
    }
  }
}

}  // namespace
