#include "libzelk/session/option_string.h"

#include <algorithm>
#include <limits>
#include <set>
#include <variant>

#include "libzelk/session/slot_number.h"
#include "libzelk/utils/string_utils.h"

namespace session {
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

// The leading decimal digits of a text, at most the largest 32-bit value; 0 when there are none.
std::int32_t LeadingNumber(std::string_view text) {
  std::int64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    number =
        std::min<std::int64_t>(number * 10 + (c - '0'), std::numeric_limits<std::int32_t>::max());
  }
  return static_cast<std::int32_t>(number);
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

// A value that the option string may not hold: "The <value> value in the option string is
// unknown."
OptionFailure UnknownValue(std::string value, OptionStage stage) {
  return {.code = kErrUnknownOptionValue,
          .reported = true,
          .inserts = {std::move(value)},
          .stage = stage};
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

OptionFailure ReadBoolOption(std::string_view key, OptionPart& part, bool* value) {
  OptionItem* item = part.Find(key);
  if (item == nullptr) return {};
  const std::string word = Normalized(item->value);
  // Containment, in this order, is how values have always been read: "10" reads as true.
  if (Contains(word, "true") || Contains(word, "vi_true") || Contains(word, "1")) {
    *value = true;
  } else if (Contains(word, "false") || Contains(word, "vi_false") || Contains(word, "0")) {
    *value = false;
  } else {
    return UnknownValue(word, OptionStage::kSettings);
  }
  item->taken = true;
  return {};
}

void ReadStringOption(std::string_view key, OptionPart& part, std::string* value) {
  OptionItem* item = part.Find(key);
  if (item == nullptr) return;
  *value = item->value;
  item->taken = true;
}

void ReadIntOption(std::string_view key, OptionPart& part, std::int32_t* value) {
  OptionItem* item = part.Find(key);
  if (item == nullptr) return;
  *value = LeadingNumber(Normalized(item->value));
  item->taken = true;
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

namespace {

using SlotList = std::optional<std::vector<NamedSlot>>;

// The list of "slots=(...)": the text inside the parentheses, lower case and without blanks.
// Anything after the closing parenthesis goes to `rest`.
std::string SlotListText(std::string_view value, std::string* rest) {
  std::string list = Normalized(value);
  if (!list.empty() && list.front() == '(') list.erase(0, 1);
  const std::size_t close = list.find(')');
  if (close != std::string::npos) {
    *rest = list.substr(close + 1);
    list.resize(close);
  }
  return list;
}

// The "slots" key: the slots it names, each with its mainframe's address (none when simulating).
OptionFailure ReadSlotsOption(std::string_view key, OptionPart& part,
                              const std::vector<std::string>& addresses, bool simulate,
                              SlotList* slots) {
  OptionItem* item = part.Find(key);
  if (item == nullptr) return {};
  std::string rest;
  const std::string list = SlotListText(item->value, &rest);
  std::vector<NamedSlot> named;
  for (std::string_view entry : SplitOptionItems(list)) {
    // "n=model" or "n-m=model": the model applies to every slot of the entry.
    std::string model;
    if (const std::size_t equals = entry.find('='); equals != std::string_view::npos) {
      model = entry.substr(equals + 1);
      entry = entry.substr(0, equals);
    }
    std::int32_t first = 0;
    std::int32_t last = 0;
    if (const std::size_t dash = entry.find('-'); dash != std::string_view::npos) {
      first = LeadingNumber(entry.substr(0, dash));
      last = LeadingNumber(entry.substr(dash + 1));
      // A range stays inside one mainframe and runs upwards.
      if (!NamesSlot(first) || first >= last ||
          ResourceIndexOfSlot(first) != ResourceIndexOfSlot(last)) {
        return UnknownValue(std::string(entry.substr(0, dash)), OptionStage::kSlotList);
      }
    } else {
      first = last = LeadingNumber(entry);
      if (!NamesSlot(first)) return UnknownValue(std::string(entry), OptionStage::kSlotList);
    }
    // Counted in 64 bits: a range may end at the largest slot number there is.
    for (std::int64_t number = first; number <= last; ++number) {
      const auto slot = static_cast<std::int32_t>(number);
      std::string address;
      if (!simulate) {
        // A slot of a mainframe that the resource string does not list.
        const auto index = static_cast<std::size_t>(ResourceIndexOfSlot(slot));
        if (index >= addresses.size()) return UnknownValue("slots", OptionStage::kSlotList);
        address = addresses[index];
      }
      named.push_back({std::move(address), slot, model});
    }
  }
  std::set<std::int32_t> seen;
  for (const NamedSlot& slot : named) {
    if (!seen.insert(slot.slot_number).second) {
      return UnknownValue("slots", OptionStage::kSlotList);
    }
  }
  // Text after the closing parenthesis is left for the leftover check to report.
  item->taken = rest.empty();
  *slots = std::move(named);
  return {};
}

enum class Part { kMain, kDriverSetup };

// The field a key sets; its type picks the reader.
using Field = std::variant<bool InitOptions::*, std::int32_t InitOptions::*,
                           std::string InitOptions::*, SlotList InitOptions::*>;

struct OptionKey {
  std::string_view key;  // lower case, without blanks
  Part part;
  Field field;
  // When set, the key is read only if this text is not empty: a log's mode and level go with its
  // file, and without the file they are left over.
  std::string InitOptions::*needs = nullptr;
  // A keyword is kept as it is compared: lower case, without blanks.
  bool keyword = false;
};
constexpr bool kKeyword = true;

// Every key of the option string, in the order they are read: the main part, then (after the
// resource string) the DriverSetup part. Within a part the order decides which bad value is
// reported first; the slot list comes last, once the addresses are known.
constexpr OptionKey kOptionKeys[] = {
    {"queryinstrstatus", Part::kMain, &InitOptions::query_instrument_status},
    {"simulate", Part::kMain, &InitOptions::simulate},
    {"cache", Part::kMain, &InitOptions::cache},
    {"interchangecheck", Part::kMain, &InitOptions::interchange_check},
    {"rangecheck", Part::kMain, &InitOptions::range_check},
    {"recordcoercions", Part::kMain, &InitOptions::record_coercions},
    {"individualrelaymode", Part::kDriverSetup, &InitOptions::individual_relay_mode},
    {"debugprint", Part::kDriverSetup, &InitOptions::debug_print},
    {"logfile", Part::kDriverSetup, &InitOptions::log_file},
    {"logmode", Part::kDriverSetup, &InitOptions::log_mode, &InitOptions::log_file, kKeyword},
    {"loglevel", Part::kDriverSetup, &InitOptions::log_level, &InitOptions::log_file},
    {"selftestlog", Part::kDriverSetup, &InitOptions::self_test_log_file},
    {"selftestlogmode", Part::kDriverSetup, &InitOptions::self_test_log_mode,
     &InitOptions::self_test_log_file, kKeyword},
    {"slots", Part::kDriverSetup, &InitOptions::slots},
};

// Reads one key into its field.
struct KeyReader {
  const OptionKey& row;
  OptionPart& part;
  InitOptions& options;

  OptionFailure operator()(bool InitOptions::*field) const {
    return ReadBoolOption(row.key, part, &(options.*field));
  }
  OptionFailure operator()(std::int32_t InitOptions::*field) const {
    ReadIntOption(row.key, part, &(options.*field));
    return {};
  }
  OptionFailure operator()(std::string InitOptions::*field) const {
    std::string& value = options.*field;
    ReadStringOption(row.key, part, &value);
    if (row.keyword) value = Normalized(value);
    return {};
  }
  OptionFailure operator()(SlotList InitOptions::*field) const {
    return ReadSlotsOption(row.key, part, options.addresses, options.simulate, &(options.*field));
  }
};

// Reads the keys of one part in table order; false at the first failure, which it records.
bool ReadKeys(Part which, OptionPart& part, InitOptions& options) {
  for (const OptionKey& row : kOptionKeys) {
    if (row.part != which) continue;
    if (row.needs != nullptr && (options.*row.needs).empty()) continue;
    options.failure = std::visit(KeyReader{row, part, options}, row.field);
    if (options.failure.failed()) return false;
  }
  return true;
}

}  // namespace

InitOptions ParseOptionString(std::string_view resource, std::string_view option_string) {
  InitOptions options;
  OptionParts parts = SplitOptionString(option_string);
  options.driver_setup = parts.driver_setup.Copy();
  if (!ReadKeys(Part::kMain, parts.main, options)) return options;

  if (!options.simulate) {
    options.addresses = SplitResourceList(resource);
    if (std::ranges::any_of(options.addresses, [](const std::string& a) { return a.empty(); })) {
      options.failure.code = kErrUnknownResource;  // its text takes no insert
      return options;
    }
  }

  if (!ReadKeys(Part::kDriverSetup, parts.driver_setup, options)) return options;

  // What no key took: an unknown key, a key given twice, or text after the slot list.
  for (const OptionPart* part : {&parts.main, &parts.driver_setup}) {
    if (part->HasLeftover()) {
      options.failure = {.code = kErrInvalidValue,
                         .reported = true,
                         .inserts = {part->Copy(), "Initialize", "optionsString"},
                         .stage = OptionStage::kLeftover};
      return options;
    }
  }
  return options;
}

}  // namespace session
