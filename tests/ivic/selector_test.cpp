// The selector parser as one table: what each selector selects for a get and for a set, or the
// status and text it fails with; then the session road of a failure.
#include "driver/ivic/selector.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ivi/session.h"

namespace {

using ivic::RepCapSelector;

constexpr ViStatus kBad = ZELKSCANNER_ERROR_BADLY_FORMED_SELECTOR;
constexpr ViStatus kInvalidRange = ZELKSCANNER_ERROR_INVALID_RANGE_IN_SELECTOR;
constexpr ViStatus kLevels = ZELKSCANNER_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR;

constexpr const char* kBadText = "The repeated capability selector is badly-formed.";
constexpr const char* kInvalidRangeText =
    "Invalid range specified in repeated capability selector.";
constexpr const char* kLevelsText =
    "Invalid or inconsistent number of levels specified in repeated capability selector.";

// Paths written as one text each, names joined by ":".
using Paths = std::vector<std::string>;

Paths Joined(const RepCapSelector& selector) {
  Paths joined;
  selector.ForEachPath([&](const ivic::SelectorPath& path) {
    std::string text;
    for (std::size_t i = 0; i < path.size(); ++i) text += (i > 0 ? ":" : "") + path[i];
    joined.push_back(text);
    return true;
  });
  return joined;
}

enum class Mode { kGet, kSet, kBoth };

struct Case {
  const char* selector;  // nullptr: a NULL selector
  Mode mode;
  ViStatus status;
  Paths paths;  // when status is 0
};

void Check(const Case& c, bool allow_ranges) {
  SCOPED_TRACE(testing::Message() << "selector \"" << (c.selector ? c.selector : "(NULL)") << "\" "
                                  << (allow_ranges ? "set" : "get"));
  RepCapSelector selector(c.selector);
  ivic::SelectorResult result = selector.Parse(allow_ranges);
  EXPECT_EQ(result.status, c.status);
  if (c.status == VI_SUCCESS) {
    EXPECT_TRUE(selector.Parsed());
    EXPECT_EQ(Joined(selector), c.paths);
    EXPECT_EQ(selector.PathCount(), c.paths.size());
    return;
  }
  const char* text = c.status == kBad            ? kBadText
                     : c.status == kInvalidRange ? kInvalidRangeText
                                                 : kLevelsText;
  EXPECT_EQ(result.text, text);
  EXPECT_FALSE(selector.Parsed());
  EXPECT_EQ(selector.PathCount(), 0u) << "a failed parse leaves no path";
  EXPECT_TRUE(Joined(selector).empty());
}

TEST(RepCapSelectorTest, SelectsPathsOrFailsAsTheTableSays) {
  const Mode get = Mode::kGet, set = Mode::kSet, both = Mode::kBoth;
  const Case cases[] = {
      // The empty and NULL selector: one path of one empty name.
      {"", both, 0, {""}},
      {nullptr, both, 0, {""}},
      // Lists, brackets, levels and groups.
      {"ch1", both, 0, {"ch1"}},
      {"ch1,ch3", both, 0, {"ch1", "ch3"}},
      {"[ch1,ch3]", both, 0, {"ch1", "ch3"}},
      {"a:b,c:d", both, 0, {"a:b", "c:d"}},
      {"a:[b,c]", both, 0, {"a:b", "a:c"}},
      {"[a,b]:[x,y]", both, 0, {"a:x", "a:y", "b:x", "b:y"}},
      {"a:b,c", both, kLevels, {}},
      {"a,b:c", both, kLevels, {}},
      {"a,a,b:c", both, kLevels, {}},  // levels are judged as groups end, repeats at the end
      // Blanks and white space: around elements, levels and brackets; empty pieces dropped.
      {" \tch1 ,  ch2\t", both, 0, {"ch1", "ch2"}},
      {"\n[ ch1 , ch2 ]\r\n", both, 0, {"ch1", "ch2"}},
      {"::a::b:", both, 0, {"a:b"}},
      {",,ch1,,ch2,", both, 0, {"ch1", "ch2"}},
      {"ch1, ,ch2", both, kBad, {}},  // a blank element is no name
      {"ch 1", both, kBad, {}},
      // Names: letters, digits, "_" and "!"; case is kept.
      {"1!ch1", both, 0, {"1!ch1"}},
      {"Mux_A!CH01", both, 0, {"Mux_A!CH01"}},
      {"ch1.2", both, kBad, {}},
      {"ch-1", both, kBad, {}},
      // Brackets.
      {"[ch1", both, kBad, {}},
      {"ch1]", both, kBad, {}},
      {"[", both, kBad, {}},
      {"[[ch1]]", both, kBad, {}},
      {"[a:b]", both, kBad, {}},
      // Duplicates, also after expansion; case counts.
      {"ch1,ch1", both, kBad, {}},
      {"[a,a]", both, kBad, {}},
      {"ch2,ch1-ch3", set, kBad, {}},
      {"ch0-ch1,ch0", set, kBad, {}},
      {"ch2147483647,ch2147483646-ch2147483647", set, kBad, {}},
      {"a:x1-x3,a:x2", set, kBad, {}},
      {"[a1-a2]:x,a2:x", set, kBad, {}},
      {"ch1,CH1", both, 0, {"ch1", "CH1"}},
      {"ch1-ch2,CH2", set, 0, {"ch1", "ch2", "CH2"}},
      {"ch02,ch1-ch3", set, 0, {"ch02", "ch1", "ch2", "ch3"}},
      {"ch00,ch0-ch0", set, 0, {"ch00", "ch0"}},
      {"ch99999999999,ch1", both, 0, {"ch99999999999", "ch1"}},
      {"[a1-a2]:x,a2:y", set, 0, {"a1:x", "a2:x", "a2:y"}},
      {"a1:x,a2:y,a1:y", both, 0, {"a1:x", "a2:y", "a1:y"}},
      {"a1:x,a2:y,a1:x", both, kBad, {}},
      // Ranges: refused for a get, expanded for a set with the first prefix as written and the
      // numbers without leading zeros.
      {"ch1-ch3", get, kBad, {}},
      {"ch1-ch3", set, 0, {"ch1", "ch2", "ch3"}},
      {"ch1 - ch3", set, 0, {"ch1", "ch2", "ch3"}},
      {"ch1-CH3", set, 0, {"ch1", "ch2", "ch3"}},
      {"ch01-ch03", set, 0, {"ch1", "ch2", "ch3"}},
      {"ch7-ch7", set, 0, {"ch7"}},
      {"[x1-x2]:a", set, 0, {"x1:a", "x2:a"}},
      {"ch5-ch3", set, kInvalidRange, {}},
      {"ch5-ch3", get, kBad, {}},
      {"ch1-dh3", set, kInvalidRange, {}},
      {"1!ch1-1!ch3", set, kBad, {}},  // a range prefix holds no digits
      {"ch1-3", set, kBad, {}},
      {"ch1-ch3-ch5", set, kBad, {}},
      {"ch1 -", set, kBad, {}},
      // Limits: numbers beyond 32 bits and more names than the selector may hold, refused before
      // any name is built.
      {"ch2147483646-ch2147483647", set, 0, {"ch2147483646", "ch2147483647"}},
      {"ch1-ch2147483648", set, kInvalidRange, {}},
      {"ch99999999999999999999999-ch99999999999999999999999", set, kInvalidRange, {}},
      {"ch1-ch2000000000", set, kInvalidRange, {}},
      {"[a1-a300]:[b1-b300]", set, kInvalidRange, {}},
      {"a1-a40000,b1-b40000", set, kInvalidRange, {}},
      // The names of the paths count too: paths times levels.
      {"x1-x9902:,xx1-xx6:8:a:3333330:7:", set, kInvalidRange, {}},
      {"[a1-a20000]:b:c:d", set, kInvalidRange, {}},
      // Selectors that yield no path: separators only, an empty level, empty brackets.
      {":", both, 0, {}},
      {",", both, 0, {}},
      {" : , ", both, 0, {}},
      {"ch1: ", both, 0, {}},
      {"[]", both, 0, {}},
      {"a:[]", both, 0, {}},
  };
  for (const Case& c : cases) {
    if (c.mode != Mode::kSet) Check(c, false);
    if (c.mode != Mode::kGet) Check(c, true);
  }
}

TEST(RepCapSelectorTest, HoldsTheMostNamesItMayAndNoMore) {
  std::size_t max = ivic::kMaxSelectorNames;
  RepCapSelector at_limit(("a1-a" + std::to_string(max)).c_str());
  ASSERT_EQ(at_limit.Parse(true).status, VI_SUCCESS);
  EXPECT_EQ(at_limit.PathCount(), max);
  EXPECT_EQ(Joined(at_limit).back(), "a" + std::to_string(max));

  // One name beyond, plain or from a range.
  RepCapSelector over(("b,a1-a" + std::to_string(max)).c_str());
  EXPECT_EQ(over.Parse(true).status, kInvalidRange);
  std::string plain;
  for (std::size_t i = 0; i <= max; ++i) plain += "n" + std::to_string(i) + ",";
  RepCapSelector many(plain.c_str());
  EXPECT_EQ(many.Parse(false).status, kInvalidRange);
}

TEST(RepCapSelectorTest, HoldsTheMostNamesOverItsPathsAndNoMore) {
  const std::size_t max = ivic::kMaxSelectorNames;
  // Paths times levels: two levels of half the limit's paths, then one path more.
  RepCapSelector at_limit(("[a1-a" + std::to_string(max / 2) + "]:b").c_str());
  ASSERT_EQ(at_limit.Parse(true).status, VI_SUCCESS);
  EXPECT_EQ(at_limit.PathCount(), max / 2);
  RepCapSelector over(("[a1-a" + std::to_string(max / 2) + "]:b,c:d").c_str());
  EXPECT_EQ(over.Parse(true).status, kInvalidRange);

  // Few paths of very many levels: 6,000 paths of 6,000 levels.
  std::string deep = "x1-x6000";
  for (int i = 1; i < 6000; ++i) deep += ":b";
  RepCapSelector levels(deep.c_str());
  EXPECT_EQ(levels.Parse(true).status, kInvalidRange);
  EXPECT_LE(levels.Work(), 2 * deep.size()) << "refused before any path is looked at";
}

// A long name or prefix repeated over many paths costs the parse its text once, not once per
// path: the names are built only when a caller walks the paths.
TEST(RepCapSelectorTest, LongNamesOverManyPathsAreNotCopiedByTheParse) {
  const std::string name(8000, 'n');
  const std::string cases[] = {
      "[a1-a32768]:" + name,
      name + "1-" + name + "65536",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 16));
    RepCapSelector selector(text.c_str());
    ASSERT_EQ(selector.Parse(true).status, VI_SUCCESS);
    EXPECT_GT(selector.PathCount() * name.size(), 100'000'000u) << "the bytes of the expansion";
    EXPECT_LE(selector.Work(), 4 * text.size() + ivic::kMaxSelectorNames);
  }
  RepCapSelector selector(("[a1-a32768]:" + name).c_str());
  ASSERT_EQ(selector.Parse(true).status, VI_SUCCESS);
  std::vector<std::pair<std::string, std::size_t>> runs;
  selector.ForEachFirstName([&](const std::string& first, std::size_t paths) {
    runs.emplace_back(first, paths);
    return runs.size() < 2;
  });
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, std::size_t>>{{"a1", 1}, {"a2", 1}}));
}

TEST(RepCapSelectorTest, ParsesOnce) {
  RepCapSelector selector("ch1-ch2");
  ASSERT_EQ(selector.Parse(true).status, VI_SUCCESS);
  // Ranges refused now would fail a fresh parse: the first one stands.
  EXPECT_EQ(selector.Parse(false).status, VI_SUCCESS);
  EXPECT_EQ(Joined(selector), (Paths{"ch1", "ch2"}));
}

TEST(RepCapSelectorTest, RecordsAFailureOnTheSession) {
  ViSession vi = 0;
  ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
  RepCapSelector selector("ch5-ch3");
  EXPECT_EQ(selector.ParseRepCapSelector(vi, true), kInvalidRange);
  ViStatus code = 0;
  char text[128] = {};
  EXPECT_EQ(IviSession_GetError(vi, sizeof text, &code, text), VI_SUCCESS);
  EXPECT_EQ(code, kInvalidRange);
  EXPECT_STREQ(text, kInvalidRangeText);

  // The session library's own failure wins over the selector's.
  ASSERT_EQ(IviSession_Dispose(vi), VI_SUCCESS);
  RepCapSelector bad("[ch1");
  EXPECT_EQ(bad.ParseRepCapSelector(vi, true), platform::kViErrorInvalidSession);
}

}  // namespace
