// The tokens of a switch scan list: the text between two separators and the separator that ends
// it. The scan-list parser takes them one at a time, so that a broken separator further on never
// hides an error in a token before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace switching {

// One token: its text as written (white space kept) and the separator after it: '-' for "->",
// '~', '`', '&', ';' or '/' as written, '\0' for the end of the text.
struct ScanToken {
  std::string_view text;
  char separator = '\0';
};

class ScanListTokenizer {
 public:
  explicit ScanListTokenizer(std::string_view text) : text_(text) {}

  // The next token into *token: kSuccess, or kErrScanListSyntax when its separator is a "-" not
  // followed by ">" or a ">" alone. The token ending at '\0' is the last.
  [[nodiscard]] std::int32_t Next(ScanToken* token);

 private:
  std::string_view text_;
  std::size_t start_ = 0;
};

}  // namespace switching
