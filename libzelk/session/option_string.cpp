#include "libzelk/session/option_string.h"

#include <cstdlib>
#include <limits>

#include "libzelk/session/lib_session.h"
#include "libzelk/session/status_codes.h"
#include "libzelk/utils/string_utils.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Lower case, no blanks: how keys, keyword values and message copies are compared and shown.
std::string Normalized(std::string_view text) {
  std::string result(text);
  utils::removeBlanks(result);
  utils::toLower(result);
  return result;
}

OptionItem MakeItem(std::string_view text) {
  OptionItem item;
  const std::size_t equals = text.find('=');
  item.key = Normalized(text.substr(0, equals));
  if (equals != std::string_view::npos) {
    item.has_value = true;
    item.value = Trim(text.substr(equals + 1));
  }
  return item;
}

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> SplitOptionItems(std::string_view text) {
  std::vector<std::string_view> items;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      if (depth > 0) --depth;
    } else if (text[i] == ',' && depth == 0) {
      items.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  items.push_back(text.substr(start));
  return items;
}

OptionPart::OptionPart(std::string_view text) : copy_(Normalized(text)) {
  for (std::string_view entry : SplitOptionItems(text)) {
    if (Trim(entry).empty()) continue;
    items_.push_back(MakeItem(entry));
  }
}

OptionItem* OptionPart::Find(std::string_view key) {
  for (OptionItem& item : items_) {
    if (!item.taken && item.key == key) return &item;
  }
  return nullptr;
}

bool OptionPart::HasLeftover() const {
  for (const OptionItem& item : items_) {
    if (!item.taken) return true;
  }
  return false;
}

OptionParts SplitOptionString(std::string_view options) {
  OptionParts parts;
  std::size_t offset = 0;
  for (std::string_view entry : SplitOptionItems(options)) {
    const std::size_t equals = entry.find('=');
    if (equals != std::string_view::npos && Normalized(entry.substr(0, equals)) == "driversetup") {
      parts.main = OptionPart(options.substr(0, offset));
      parts.driver_setup = OptionPart(options.substr(offset + equals + 1));
      parts.has_driver_setup = true;
      return parts;
    }
    offset += entry.size() + 1;  // the entry and its comma
  }
  parts.main = OptionPart(options);
  return parts;
}

std::int32_t ReadBoolOption(LibSession& session, std::string_view key, OptionPart& part,
                            bool* value) {
  OptionItem* item = part.Find(key);
  if (item == nullptr) return kSuccess;
  const std::string word = Normalized(item->value);
  // Containment, in this order, is how values have always been read: "10" reads as true.
  if (Contains(word, "true") || Contains(word, "vi_true") || Contains(word, "1")) {
    *value = true;
  } else if (Contains(word, "false") || Contains(word, "vi_false") || Contains(word, "0")) {
    *value = false;
  } else {
    return session.GetErrorManager().Report(kErrUnknownOptionValue, word);
  }
  item->taken = true;
  return kSuccess;
}

std::int32_t ReadStringOption(LibSession&, std::string_view key, OptionPart& part,
                              std::string* value) {
  OptionItem* item = part.Find(key);
  if (item == nullptr) return kSuccess;
  *value = item->value;
  item->taken = true;
  return kSuccess;
}

std::int32_t ReadIntOption(LibSession&, std::string_view key, OptionPart& part,
                           std::int32_t* value) {
  OptionItem* item = part.Find(key);
  if (item == nullptr) return kSuccess;
  std::int64_t number = 0;
  for (char c : Normalized(item->value)) {
    if (c < '0' || c > '9') break;
    number = std::min<std::int64_t>(number * 10 + (c - '0'),
                                    std::numeric_limits<std::int32_t>::max());
  }
  *value = static_cast<std::int32_t>(number);
  item->taken = true;
  return kSuccess;
}

std::vector<std::string> SplitResourceList(std::string_view resource) {
  std::string text(resource);
  utils::removeBlanks(text);
  std::vector<std::string> addresses;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view entry =
        std::string_view(text).substr(start, comma == std::string::npos ? comma : comma - start);
    std::string address;
    const std::size_t first = entry.find("::");
    if (Contains(entry, "TCPIP") && Contains(entry, "INSTR") && first != std::string_view::npos) {
      // The address runs to the next "::", which must begin at least one character later.
      const std::size_t begin = first + 2;
      const std::size_t second = entry.find("::", begin + 1);
      if (second != std::string_view::npos) address = entry.substr(begin, second - begin);
    }
    addresses.push_back(std::move(address));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return addresses;
}

std::int32_t GetLibFilePath(std::string_view file_name, std::string* path) {
  const char* folder = std::getenv("ZELKLibs");
  if (folder == nullptr) return kErrLibPathNotSet;
  std::string result(folder);
  // An empty value ends in no separator, so it gets one: "/<file name>".
  if (result.empty() || (result.back() != '/' && result.back() != '\\')) result += '/';
  result += file_name;
  *path = std::move(result);
  return kSuccess;
}
