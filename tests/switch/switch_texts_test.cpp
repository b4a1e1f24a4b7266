// The switch state's text forms over a small multiplexer: channel lists, path strings, relay lists
// and scan lists, each a table of texts with what they give.
#include <gtest/gtest.h>

#include "libzelk/status/status.h"
#include "libzelk/switch/scan_list_tokenizer.h"
#include "tests/switch/switch_fixture.h"

namespace switch_test {
namespace {

using namespace switching;

// gtest builds a fresh fixture for each test, so no state passes between them. With one module
// loaded, a name without a slot prefix resolves to it, and the tables can mix CH1 and 3!CH2.
class TextsTest : public SwitchTest {
 protected:
  TextsTest() : SwitchTest("DriverSetup=Slots=(3)") { LoadModule(state_, session_, 3); }

  // The channels' names, "!" prefixes dropped, joined by blanks.
  static std::string Names(const std::vector<path::Channel*>& channels) {
    std::string names;
    for (path::Channel* channel : channels) {
      if (channel == nullptr) continue;  // a break item not yet complete
      if (!names.empty()) names += " ";
      const std::string name = channel->GetName();
      // A name without "!" is kept whole: find then returns npos, and npos + 1 wraps to 0. With a
      // prefix, 3!CH1 is cut after position 1, which leaves CH1.
      names += name.substr(name.find('!') + 1);
    }
    return names;
  }
};

// A refused text still has a channels value, as the parsers keep what they appended before the
// error. The scan list table reuses the type, with the text of describe in channels.
struct TextCase {
  const char* text;
  std::int32_t status;
  const char* channels;  // what the parser appended
};

TEST_F(TextsTest, ChannelListsAndPathStrings) {
  // A comma or blanks at the end add no item, but an empty item between two commas is refused as
  // an unknown name, after CH1 was already appended. A channel may stand in the list twice.
  for (const TextCase& c : std::vector<TextCase>{
           {"", 0, ""},
           {"CH1, 3!CH2 ,", 0, "CH1 CH2"},
           {"CH1,,CH2", kErrUnknownChannelName, "CH1"},
           {"CH1,CH1", 0, "CH1 CH1"},
       }) {
    std::vector<path::Channel*> channels;
    EXPECT_EQ(state_.ParseChannelList(c.text, channels), c.status) << c.text;
    EXPECT_EQ(Names(channels), c.channels) << c.text;
  }
  // A channel that ends one leg and starts the next is listed once, so CH1->COM,COM->CH2 gives
  // three channels, not four. In the third text the second leg starts at CH2 instead of COM and is
  // refused before CH2 is appended. CH1->CH2,CH2->CH3 is continuous but fails because CH2, the
  // channel between, is no configuration channel.
  for (const TextCase& c : std::vector<TextCase>{
           {"", 0, ""},
           {"CH1->COM,COM->CH2,", 0, "CH1 COM CH2"},
           {"CH1->COM,CH2->CH3", kErrLegNotContinuous, "CH1 COM"},
           {"CH1->CH2,CH2->CH3", kErrNotConfigurationChannel, "CH1 CH2"},
           {"CH1->COM,COM->CH1", kErrDuplicateChannel, "CH1 COM"},
           {"CH1->CH1", kErrLegSameChannels, "CH1"},
           {"CH1->", kErrLegWithoutSecond, "CH1"},
           {"CH1->,", kErrLegWithoutSecond, "CH1"},
           {"->CH2", kErrLegWithoutFirst, ""},
           {"CH1>CH2", kErrInvalidPathString, ""},
           {"CH1-CH2", kErrInvalidPathString, ""},
           {"CH9->CH2", kErrUnknownChannelName, ""},
       }) {
    std::vector<path::Channel*> channels;
    EXPECT_EQ(state_.ParsePathString(c.text, channels), c.status) << c.text;
    EXPECT_EQ(Names(channels), c.channels) << c.text;
  }
}

TEST_F(TextsTest, RelayListsFindTheirSlotAndBits) {
  std::vector<RelayListEntry> entries;
  std::map<std::int32_t, std::int32_t> lowest;
  std::map<std::int32_t, std::int32_t> highest;
  ASSERT_EQ(state_.ParseRelayList("3!K4, K2", entries, lowest, highest), 0);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].slotIndex, Index(3));
  EXPECT_EQ(entries[0].driveBit, 33);
  EXPECT_EQ(entries[1].driveBit, 1);
  EXPECT_EQ(lowest[Index(3)], 1);
  EXPECT_EQ(highest[Index(3)], 33);
  // Relay names are matched by case, and a blank may stand before the slot number but not between
  // it and the "!"; the call after this loop takes the leading blank.
  for (const char* text : {"9!K1", "x!K1", "K1,,K2", "k1", "3!K9", " 3 !K1"}) {
    entries.clear();
    EXPECT_EQ(state_.ParseRelayList(text, entries, lowest, highest), kErrUnknownRelay) << text;
  }
  entries.clear();
  EXPECT_EQ(state_.ParseRelayList(" 3!K1 spare", entries, lowest, highest), 0);
}

TEST_F(TextsTest, ScanListsBuildTheirEntries) {
  // One entry as text: [paths] (breaks) flags; waits as W<count>; ";" or "/" for how it ends.
  auto describe = [](const std::vector<ScanListEntry>& entries) {
    std::string out;
    for (const ScanListEntry& e : entries) {
      if (!out.empty()) out += " | ";
      if (e.waitCount >= 0) out += "W" + std::to_string(e.waitCount);
      for (const auto& p : e.paths) out += "[" + Names(p) + "]";
      for (const auto& [a, b] : e.breakPairs) out += "(" + Names({a, b}) + ")";
      if (e.disconnectAll) out += "ALL";
      if (e.backquoteBreaks) out += "`";
      if (e.tildeBreaks) out += "~";
      out += e.semicolon ? ";" : "";
      out += e.slash ? "/" : "";
    }
    return out;
  };
  // In ;;; the first separator ends the path entry, and the two empty items after it share one
  // wait entry: the first gives count 0, the second raises it to 1. In ;/ the separators differ,
  // so two entries with count 0 result. A refused text shows how far its entry got: a backquote
  // and CH1 leave a break pair with neither channel set, hence ().
  for (const TextCase& c : std::vector<TextCase>{
           {"", 0, ""},
           {"CH1->CH2;CH2->CH3", 0, "[CH1 CH2]; | [CH2 CH3];"},
           {"CH1->CH2&CH1->CH3/ CH2->CH3", 0, "[CH1 CH2][CH1 CH3]/ | [CH2 CH3];"},
           {"CH1->CH2;;;CH2->CH3", 0, "[CH1 CH2]; | W1; | [CH2 CH3];"},
           {"`CH1->CH2&CH1->COM->CH3", 0, "[CH1 COM CH3](CH1 CH2)`;"},
           {"~ALL;CH1->CH2", 0, "ALL~; | [CH1 CH2];"},
           {";/", 0, "W0; | W0/"},
           {"CH1->CH2`CH1->CH3", kErrScanListSyntax, "[CH1]"},
           {"`CH1", kErrScanListSyntax, "()`"},
           {"CH1;", kErrScanListSyntax, ""},
           {"CH1->CH2->CH3", kErrNotConfigurationChannel, "[CH1]"},
           {"CH1-CH2", kErrScanListSyntax, ""},
           {"CH1->CH9", kErrUnknownChannelName, "[CH1]"},
       }) {
    std::vector<ScanListEntry> entries;
    EXPECT_EQ(state_.ParseScanList(c.text, entries), c.status) << c.text;
    EXPECT_EQ(describe(entries), c.channels) << c.text;
  }
}

// The tokens of a scan list, each as its text and its separator ("$" for the end), up to the
// end or to the broken separator ("!").
std::string Tokens(std::string_view text) {
  ScanListTokenizer tokenizer(text);
  std::string out;
  for (;;) {
    ScanToken token;
    const std::int32_t status = tokenizer.Next(&token);
    if (!out.empty()) out += " ";
    out += "[" + std::string(token.text) + "]";
    // The text goes out before the status is checked, so the token ahead of a broken separator is
    // seen: A- gives [A]!. A status that is neither 0 nor the syntax error shows as "?" and fails
    // the comparison.
    if (status != 0) return out + (status == kErrScanListSyntax ? "!" : "?");
    if (token.separator == '\0') return out + "$";
    out += token.separator;
  }
}

TEST(ScanListTokenizerTest, CutsAtEverySeparatorWithTheArrowAsOne) {
  // Blanks stay in the token, and a text that ends in a separator gives one more, empty token.
  // A->>B is cut after the arrow and then meets a lone ">" with an empty token before it.
  for (const auto& [text, tokens] : std::vector<std::pair<const char*, const char*>>{
           {"", "[]$"},
           {" CH1 -> COM ", "[ CH1 ]- [ COM ]$"},
           {"A->B->C&~ALL/", "[A]- [B]- [C]& []~ [ALL]/ []$"},
           {";;`", "[]; []; []` []$"},
           {"A->", "[A]- []$"},
           {"A-", "[A]!"},
           {"A->B-C", "[A]- [B]!"},
           {"A>B", "[A]!"},
           {"A-->B", "[A]!"},
           {"A->>B", "[A]- []!"},
       }) {
    EXPECT_EQ(Tokens(text), tokens) << text;
  }
}

class TwoModuleTextsTest : public SwitchTest {
 protected:
  TwoModuleTextsTest() : SwitchTest("DriverSetup=Slots=(3,4)") {
    LoadModule(state_, session_, 3);
    LoadModule(state_, session_, 4);
  }
};

TEST_F(TwoModuleTextsTest, NamesWithoutPrefixAreUnknownWithTwoModules) {
  // Two modules are loaded, so no single slot can complete the name: the normalized text stays
  // without a prefix and the lookup fails. Outer blanks, tabs and line ends are dropped.
  EXPECT_EQ(state_.NormalizeChannelName(" CH1\r\n"), "CH1");
  EXPECT_EQ(state_.FindChannel("CH1"), nullptr);
  EXPECT_NE(state_.FindChannel("\t4!CH1 "), nullptr);
  std::vector<RelayListEntry> entries;
  std::map<std::int32_t, std::int32_t> lowest;
  std::map<std::int32_t, std::int32_t> highest;
  EXPECT_EQ(state_.ParseRelayList("K1", entries, lowest, highest), kErrUnknownRelay);
  EXPECT_EQ(state_.ParseRelayList("4!K1", entries, lowest, highest), 0);
  EXPECT_EQ(entries.at(0).slotIndex, Index(4));
}

}  // namespace
}  // namespace switch_test
