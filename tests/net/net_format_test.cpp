// The pack-format walk, argument checking and the received-text helper.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "libzelk/net/net.h"

namespace {

struct WalkCase {
  const char* format;
  std::size_t arguments;  // how many argument pointers the caller passes
  std::int32_t expected;  // field count or status
};

void PrintTo(const WalkCase& c, std::ostream* out) {
  const std::string text = c.format ? c.format : "(null)";
  *out << '"' << (text.size() > 24 ? "..." + text.substr(text.size() - 8) : text) << "\" with "
       << c.arguments << " arguments";
}

class FormatWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(FormatWalk, CountsFieldsOrRefusesTheFormat) {
  const WalkCase& c = GetParam();
  std::vector<NetArgument> items(c.arguments);  // unknown widths: only the format is judged
  const NetArguments arguments{items.data(), items.size()};
  int steps = 0;
  auto count_step = [](void* context, const NetFormatItem&) -> std::int32_t {
    ++*static_cast<int*>(context);
    return 0;
  };
  EXPECT_EQ(net_process_format(c.format, &arguments, count_step, &steps), c.expected)
      << '"' << (c.format ? c.format : "(null)") << '"';
}

const std::string kPastTheLimit = std::string(1023, ' ') + "%4";

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatWalk,
    testing::Values(
        WalkCase{"%4 %a1 %a1", 5, 5}, WalkCase{"", 0, 0}, WalkCase{nullptr, 0, 0},
        WalkCase{"%1 %2 %4 %8", 4, 4}, WalkCase{"%4%4", 2, 2}, WalkCase{"  %4  ", 1, 1},
        WalkCase{"%84", 1, 1}, WalkCase{"%a84", 2, 2},
        // A lone "%" at the end adds no field.
        WalkCase{"%4 %", 1, 1},
        // Size digits the wire cannot carry are the steps' concern, not the walk's.
        WalkCase{"%3 %a7", 3, 3},
        // Only the first 1024 characters count: the "%" there is a lone one.
        WalkCase{kPastTheLimit.c_str(), 0, 0},
        WalkCase{"%0", 1, kNetBadFormat}, WalkCase{"%b", 1, kNetBadFormat},
        WalkCase{"%a", 2, kNetBadFormat}, WalkCase{"%a0", 2, kNetBadFormat},
        WalkCase{"%ax", 2, kNetBadFormat}, WalkCase{"% 4", 1, kNetBadFormat},
        WalkCase{"4", 1, kNetBadFormat}, WalkCase{"%4,%4", 2, kNetBadFormat},
        WalkCase{"%4\t%4", 2, kNetBadFormat}, WalkCase{"%411", 1, kNetBadFormat},
        // The arguments must match the format in number.
        WalkCase{"%4 %4", 1, kNetArgumentMismatch}, WalkCase{"%a1", 1, kNetArgumentMismatch},
        WalkCase{"%4", 2, kNetArgumentMismatch}, WalkCase{"", 1, kNetArgumentMismatch}));

TEST(FormatWalk, NullArgumentsAreAnInvalidBuffer) {
  EXPECT_EQ(net_process_format("%4", nullptr, nullptr, nullptr), kNetInvalidBuffer);
  EXPECT_EQ(net_process_format("", nullptr, nullptr, nullptr), kNetInvalidBuffer);
}

TEST(FormatWalk, StepFailureEndsTheWalk) {
  std::int32_t a = 0, b = 0;
  const std::array<NetArgument, 2> items{net_detail::MakeArgument(&a),
                                         net_detail::MakeArgument(&b)};
  const NetArguments arguments{items.data(), items.size()};
  int steps = 0;
  auto failing = [](void* context, const NetFormatItem&) -> std::int32_t {
    return ++*static_cast<int*>(context) == 1 ? kNetTimeout : 0;
  };
  EXPECT_EQ(net_process_format("%4 %4", &arguments, failing, &steps), kNetTimeout);
  EXPECT_EQ(steps, 1);
}

// The typed front end tells the walk what each pointer can hold; a field that would not fit its
// argument is refused before anything is packed or written.
TEST(FormatWalk, ArgumentWidthsMustFitTheirItems) {
  std::int32_t i32 = 0, count = 0;
  std::int64_t i64 = 0;
  double real = 0;
  std::uint8_t byte = 0;
  char* text = nullptr;
  std::int32_t* words = nullptr;
  void* anything = nullptr;
  auto walk = [](const char* format, auto... pointers) {
    const std::array<NetArgument, sizeof...(pointers)> items{net_detail::MakeArgument(pointers)...};
    const NetArguments arguments{items.data(), items.size()};
    return net_process_format(format, &arguments, nullptr, nullptr);
  };
  EXPECT_EQ(walk("%4 %8 %8 %1", &i32, &i64, &real, &byte), 4);
  EXPECT_EQ(walk("%a1 %a4 %a1", &count, &text, &count, &words, &count, &anything), 6);
  EXPECT_EQ(walk("%4", &i64), kNetArgumentMismatch);
  EXPECT_EQ(walk("%1", &i32), kNetArgumentMismatch);
  EXPECT_EQ(walk("%8", &i32), kNetArgumentMismatch);
  EXPECT_EQ(walk("%a4", &count, &text), kNetArgumentMismatch);     // bytes where words go
  EXPECT_EQ(walk("%a1", &i64, &text), kNetArgumentMismatch);       // the count is 32 bits
  EXPECT_EQ(walk("%a1", &count, &i32), kNetArgumentMismatch);      // not a data pointer
  EXPECT_EQ(walk("%4", nullptr), 1);  // null pointers are judged by the steps
}

struct TextCase {
  std::vector<char> bytes;
  std::int32_t count;
  std::string expected;
};

TEST(ReceivedText, EndsAtTheFirstZeroOrTheCount) {
  const std::vector<TextCase> cases = {
      {{'a', 'b', 'c', '\0'}, 4, "abc"},
      {{'a', 'b', '\0', 'd'}, 4, "ab"},
      {{'a', 'b', 'c'}, 3, "abc"},  // no terminator: never read past the count
      {{'a', 'b', 'c'}, 2, "ab"},
      {{'a'}, 0, ""},
      {{'a'}, -5, ""},
  };
  for (const TextCase& c : cases) {
    // An exact-size heap copy, so a read past the count shows under the sanitizers.
    std::unique_ptr<char[]> exact(new char[c.bytes.size()]);
    std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
    EXPECT_EQ(net_received_text(exact.get(), c.count), c.expected);
  }
  EXPECT_EQ(net_received_text(nullptr, 4), "");
}

}  // namespace
