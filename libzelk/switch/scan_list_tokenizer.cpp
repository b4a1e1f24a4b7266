/*
 * Cuts a scan list into tokens, one per call, with start_ carrying the position from call to call.
 */
#include "libzelk/switch/scan_list_tokenizer.h"

#include <algorithm>

#include "libzelk/status/status.h"

namespace switching {

std::int32_t ScanListTokenizer::Next(ScanToken* token) {
  constexpr std::string_view kSeparators = "->~`&;/";
  const std::size_t from = std::min(start_, text_.size());  // past the end: empty end tokens
  const std::size_t at = std::min(text_.find_first_of(kSeparators, from), text_.size());
  token->text = text_.substr(from, at - from);
  token->separator = at < text_.size() ? text_[at] : '\0';
  // At the end of the text this becomes size + 1, on which substr would throw without the clamp
  // above.
  start_ = at + 1;
  if (token->separator != '-' && token->separator != '>') return kSuccess;
  if (token->separator == '>' || start_ >= text_.size() || text_[start_] != '>') {
    return kErrScanListSyntax;
  }
  ++start_;  // "->" is one separator
  return kSuccess;
}

}  // namespace switching
