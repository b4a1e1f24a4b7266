// The pack-format walk and the small helpers around received arrays.
#include <cstdlib>
#include <cstring>

#include "libzelk/net/net.h"
#include "libzelk/net/net_internal.h"

namespace {

// Only this much of a format is looked at.
constexpr std::size_t kFormatLimit = 1024;

bool is_size_digit(char c) { return c >= '1' && c <= '9'; }

using net_internal::is_packable_size;

// Whether the caller's argument can hold what the item describes. Unknown widths (void pointers,
// null pointer constants) pass; the steps deal with null pointers.
bool argument_fits(const NetFormatItem& item) {
  if (!is_packable_size(item.size)) return true;  // the step refuses the size itself
  if (!item.array) return item.value.width <= 0 || item.value.width == item.size;
  if (item.count.width > 0 && item.count.width != 4) return false;
  if (item.value.width == 0) return true;
  if (item.value.element_width < 0) return false;  // not a pointer to a data pointer
  return item.value.element_width == 0 || item.value.element_width == item.size;
}

}  // namespace

std::int32_t net_process_format(const char* format, const NetArguments* arguments,
                                NetFormatStep step, void* context) {
  if (format == nullptr) return 0;
  if (arguments == nullptr || (arguments->count > 0 && arguments->items == nullptr)) {
    return kNetInvalidBuffer;
  }
  std::size_t used = 0;
  auto take = [&](NetArgument* argument) {
    if (used >= arguments->count) return false;
    *argument = arguments->items[used++];
    return true;
  };

  // The walk reads one character at a time and stops at the terminator or the limit, so the
  // format's length is never measured.
  const char* p = format;
  const char* const limit = format + kFormatLimit;
  const auto at_end = [&] { return p == limit || *p == '\0'; };
  std::int32_t fields = 0;
  while (!at_end()) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    if (*p != '%') return kNetBadFormat;
    ++p;
    if (at_end()) break;  // a lone "%" at the end adds no field

    NetFormatItem item;
    if (*p == 'a') {
      item.array = true;
      ++p;
    }
    if (at_end() || !is_size_digit(*p)) return kNetBadFormat;
    item.size = *p++ - '0';
    if (!at_end() && is_size_digit(*p)) item.second = *p++ - '0';

    const bool have = item.array ? take(&item.count) && take(&item.value) : take(&item.value);
    if (!have || !argument_fits(item)) return kNetArgumentMismatch;
    if (step != nullptr) {
      const std::int32_t result = step(context, item);
      if (result < 0) return result;
    }
    fields += item.array ? 2 : 1;
  }
  if (used != arguments->count) return kNetArgumentMismatch;
  return fields;
}

void net_free_buffer(void* buffer) { std::free(buffer); }

std::string net_received_text(const void* bytes, std::int32_t count) {
  if (bytes == nullptr || count < 1) return {};
  const auto* text = static_cast<const char*>(bytes);
  return std::string(text, ::strnlen(text, static_cast<std::size_t>(count)));
}
