#include "libzelk/session/lib_session.h"

#include <algorithm>
#include <limits>
#include <new>
#include <set>

#include "libzelk/session/option_string.h"
#include "libzelk/session/slot_number.h"
#include "libzelk/session/status_codes.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/utils/string_utils.h"

namespace {

// The leading decimal digits of a text; 0 when there are none.
std::int32_t LeadingNumber(std::string_view text) {
  std::int64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    number = std::min<std::int64_t>(number * 10 + (c - '0'),
                                    std::numeric_limits<std::int32_t>::max());
  }
  return static_cast<std::int32_t>(number);
}

// A keyword value (a log mode) as it is compared: lower case, no blanks.
std::string Keyword(std::string text) {
  utils::removeBlanks(text);
  utils::toLower(text);
  return text;
}

// The slot list of "slots=(...)": the text inside the parentheses, lower case and without
// blanks. Anything after the closing parenthesis goes to `rest`.
std::string SlotList(std::string_view value, std::string* rest) {
  std::string list = Keyword(std::string(value));
  if (!list.empty() && list.front() == '(') list.erase(0, 1);
  const std::size_t close = list.find(')');
  if (close != std::string::npos) {
    *rest = list.substr(close + 1);
    list.resize(close);
  }
  return list;
}

}  // namespace

LibSession::LibSession() try
    : driver_log_(*this), error_manager_(*this), connection_manager_(*this) {
  state_.Clear();
} catch (const std::bad_alloc&) {
  throw ZELKException(kErrOutOfMemory, FormatErrorMessage(kErrOutOfMemory, {}));
}

LibSession::~LibSession() = default;

std::int32_t LibSession::SetSimulate(bool on) {
  if (state_.simulate_option) return on ? kSuccess : kErrSimulationLocked;
  simulate_ = on;
  connection_manager_.SetSimulating(on);
  return kSuccess;
}

std::int32_t LibSession::ParseOptions(std::int32_t library_type, std::string_view resource,
                                      std::string_view options, std::vector<SlotRecord>* slots,
                                      bool use_default_slot) {
  if (slots == nullptr) return kErrInternalNullPointer;
  slots->clear();

  // A failed parse leaves no trace: no records, the settings as they were, and no log that it
  // opened itself (a later initialise could not open it again).
  bool opened_driver_log = false;
  bool opened_self_test_log = false;
  const auto fail = [&](std::int32_t status) {
    slots->clear();
    if (opened_driver_log) driver_log_.Close();
    if (opened_self_test_log) self_test_log_.Close();
    return status;
  };

  OptionParts parts = SplitOptionString(options);
  bool query_instrument_status = false;
  bool simulate = false;
  bool cache = true;
  bool individual_relay_mode = false;
  bool debug_print = false;
  // Read and taken out, but the IVI layer above keeps these settings.
  bool interchange_check = false;
  bool range_check = true;
  bool record_coercions = false;

  const std::pair<const char*, bool*> main_keys[] = {
      {"queryinstrstatus", &query_instrument_status},
      {"simulate", &simulate},
      {"cache", &cache},
      {"interchangecheck", &interchange_check},
      {"rangecheck", &range_check},
      {"recordcoercions", &record_coercions},
  };
  for (const auto& [key, value] : main_keys) {
    const std::int32_t rc = ReadBoolOption(*this, key, parts.main, value);
    if (rc < 0) return fail(rc);
  }

  std::vector<std::string> addresses;
  if (!simulate) {
    addresses = SplitResourceList(resource);
    if (std::ranges::any_of(addresses, [](const std::string& a) { return a.empty(); })) {
      return fail(kErrUnknownResource);
    }
  }

  OptionPart& setup = parts.driver_setup;
  for (const auto& [key, value] : {std::pair{"individualrelaymode", &individual_relay_mode},
                                   std::pair{"debugprint", &debug_print}}) {
    const std::int32_t rc = ReadBoolOption(*this, key, setup, value);
    if (rc < 0) return fail(rc);
  }

  std::string log_file;
  ReadStringOption(*this, "logfile", setup, &log_file);
  if (!log_file.empty()) {
    std::string mode = "w";
    ReadStringOption(*this, "logmode", setup, &mode);
    const std::int32_t rc = driver_log_.Open(log_file, Keyword(mode));
    if (rc < 0) return fail(rc);
    opened_driver_log = true;
    std::int32_t level = 1;
    ReadIntOption(*this, "loglevel", setup, &level);
    driver_log_.SetLevel(level);
  }

  std::string self_test_file;
  ReadStringOption(*this, "selftestlog", setup, &self_test_file);
  if (!self_test_file.empty()) {
    std::string mode = "w";
    ReadStringOption(*this, "selftestlogmode", setup, &mode);
    const std::int32_t rc = self_test_log_.Open(self_test_file, Keyword(mode));
    if (rc < 0) return fail(rc);
    opened_self_test_log = true;
  }

  if (const std::int32_t rc =
          SelectSlots(setup, addresses, library_type, simulate, use_default_slot, slots);
      rc < 0) {
    return fail(rc);
  }

  for (const OptionPart* part : {&parts.main, &parts.driver_setup}) {
    if (part->HasLeftover()) {
      return fail(error_manager_.Report(kErrInvalidValue, part->Copy(), "Initialize",
                                        "optionsString"));
    }
  }

  state_.Clear();
  state_.cache = cache;
  state_.driver_setup = parts.driver_setup.Copy();
  state_.resource = resource;
  state_.query_instrument_status = query_instrument_status;
  simulate_ = simulate;
  state_.simulate_option = simulate;
  connection_manager_.SetSimulating(simulate);
  state_.single_slot = slots->size() == 1 ? slots->front().slot_number : -1;
  state_.individual_relay_mode = individual_relay_mode;
  state_.library_type = library_type;
  debug_print_ = debug_print;
  return kSuccess;
}

std::int32_t LibSession::SelectSlots(OptionPart& driver_setup,
                                     const std::vector<std::string>& addresses,
                                     std::int32_t library_type, bool simulate,
                                     bool use_default_slot, std::vector<SlotRecord>* slots) {
  OptionItem* item = driver_setup.Find("slots");
  if (item == nullptr) {
    if (simulate) {
      if (!use_default_slot) return kErrSimulationNeedsSlots;
      slots->emplace_back("", library_type, 1);
      return kSuccess;
    }
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      std::vector<SlotRecord> found;
      const std::int32_t rc =
          connection_manager_.FindSlotsOfType(addresses[i], library_type, &found);
      if (rc < 0) return rc;
      for (const SlotRecord& module : found) {
        slots->emplace_back(addresses[i], module.module_type,
                            MakeSlotNumber(static_cast<std::int32_t>(i), module.slot_number));
      }
    }
    if (slots->empty()) return error_manager_.Report(kErrConnectFailed, "No slots to connect to");
    return kSuccess;
  }

  std::string rest;
  const std::string list = SlotList(item->value, &rest);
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
        return error_manager_.Report(kErrUnknownOptionValue, std::string(entry.substr(0, dash)));
      }
    } else {
      first = last = LeadingNumber(entry);
      if (!NamesSlot(first)) {
        return error_manager_.Report(kErrUnknownOptionValue, std::string(entry));
      }
    }
    // Counted in 64 bits: a range may end at the largest slot number there is.
    for (std::int64_t number = first; number <= last; ++number) {
      const auto slot = static_cast<std::int32_t>(number);
      std::string address;
      if (!simulate) {
        // A slot of a mainframe that the resource string does not list.
        const auto index = static_cast<std::size_t>(ResourceIndexOfSlot(slot));
        if (index >= addresses.size()) {
          return error_manager_.Report(kErrUnknownOptionValue, "slots");
        }
        address = addresses[index];
      }
      slots->emplace_back(std::move(address), library_type, slot, model);
    }
  }
  // Text after the closing parenthesis is left for the leftover check to report.
  item->taken = rest.empty();

  std::set<std::int32_t> seen;
  for (const SlotRecord& slot : *slots) {
    if (!seen.insert(slot.slot_number).second) {
      return error_manager_.Report(kErrUnknownOptionValue, "slots");
    }
  }
  if (simulate && !use_default_slot) {
    for (const SlotRecord& slot : *slots) {
      if (slot.model.empty()) return kErrUnknownModuleType;
    }
  }
  return kSuccess;
}
