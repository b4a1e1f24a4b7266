// The option string of an initialise: a main part of "key=value" items separated by commas, and
// after an item "DriverSetup=..." the DriverSetup part, made of items in the same form. Keys are
// compared whole and without regard to case or blanks, so a key never matches inside a longer one
// ("logmode" is not found in "selftestlogmode"). A value keeps its case and inner blanks, which a
// log file path needs; readers of keyword values (booleans, modes) lower-case them themselves.
// Commas inside parentheses belong to their item: "Slots=(101,102=kq5417-7713)" is one item.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/session/error_text.h"
#include "libzelk/status/status.h"

namespace session {

struct OptionItem {
  std::string key;    // lower-cased, blanks removed
  std::string value;  // what follows the first "=", outer blanks trimmed
  bool has_value = false;  // whether an "=" followed the key
  bool taken = false;      // read by the parser
};

// One part of an option string, as items that the readers take out one by one.
class OptionPart {
 public:
  OptionPart() = default;
  explicit OptionPart(std::string_view text);

  // The first item not yet taken whose key is `key` (lower case, without blanks), or null.
  OptionItem* Find(std::string_view key);

  // Whether any item with text in it is left untaken.
  bool HasLeftover() const;

  // The part as reported in messages and kept as the session's driver setup text: lower-cased
  // and without blanks.
  const std::string& Copy() const { return copy_; }

 private:
  std::vector<OptionItem> items_;
  std::string copy_;
};

// The two parts of an option string. The DriverSetup part starts after the "=" of the first item
// whose key is "driversetup" and runs to the end of the string, commas included.
struct OptionParts {
  OptionPart main;
  OptionPart driver_setup;
  bool has_driver_setup = false;
};
OptionParts SplitOptionString(std::string_view options);

// Cuts a text at the commas that are not inside parentheses. Every entry is returned, empty ones
// included; an unclosed parenthesis runs to the end of the text.
std::vector<std::string_view> SplitOptionItems(std::string_view text);

// A failure of the option parse. The parse meets it without touching files or the network, but
// an initialise reports it where a reading that acts as it goes would meet it, so that a bad
// option string gives the same status whatever else is wrong with the set-up:
enum class OptionStage {
  kSettings,  // a bad value or resource: before any log is opened
  kSlotList,  // a bad "slots" list: after the logs are opened, in place of the slot selection
  kLeftover,  // an unknown or repeated key: after the slot selection (which may ask the network)
};

struct OptionFailure {
  std::int32_t code = kSuccess;  // kSuccess: the strings were read whole
  // Reported with `inserts` when set; otherwise the code is returned as it stands (its text takes
  // no insert).
  bool reported = false;
  ErrorParameters inserts;
  OptionStage stage = OptionStage::kSettings;

  bool failed() const { return code != kSuccess; }
  bool operator==(const OptionFailure&) const = default;
};

// A slot that the "slots" key names.
struct NamedSlot {
  std::string address;  // its mainframe's address from the resource string; empty when simulating
  std::int32_t slot_number = 0;
  std::string model;  // lower case, without blanks; empty when the entry names none

  bool operator==(const NamedSlot&) const = default;
};

// What the resource string and the option string of an initialise ask for. Every field starts at
// its default; the parse sets those the strings give, in the order of its key table, and stops
// at the first failure (the fields it had not reached keep their defaults).
struct InitOptions {
  // The main part.
  bool query_instrument_status = false;
  bool simulate = false;
  bool cache = true;
  // Read and taken out; the session does not keep these three, the IVI layer above does.
  bool interchange_check = false;
  bool range_check = true;
  bool record_coercions = false;

  // The mainframes of the resource string, one address per entry in order. Empty when simulating:
  // a simulated instrument has no mainframes, so the resource string is not read.
  std::vector<std::string> addresses;

  // The DriverSetup part.
  bool individual_relay_mode = false;
  bool debug_print = false;
  // A log is opened when its file is named; its mode (and the driver log's level) is read only
  // then. Modes are lower case and without blanks, as the logs compare them; a path keeps its
  // case and inner blanks.
  std::string log_file;
  std::string log_mode = "w";
  std::int32_t log_level = 1;
  std::string self_test_log_file;
  std::string self_test_log_mode = "w";
  // The slots of the "slots" key, in the order written; absent without the key, when the slots
  // come from discovery (or the default slot). The key's value is a list in parentheses of
  // entries "n" or "n-m", each with an optional "=model" for all its slots; a range stays within
  // one mainframe and runs upwards. A slot number divisible by 100, a slot of a mainframe that the
  // resource string does not list (when not simulating) or a slot named twice is a
  // kErrUnknownOptionValue failure; text after the closing parenthesis is left over.
  std::optional<std::vector<NamedSlot>> slots;

  // The DriverSetup part as the session keeps it: lower case, without blanks, whole.
  std::string driver_setup;

  OptionFailure failure;

  bool operator==(const InitOptions&) const = default;
};

// Reads the resource string and the option string of an initialise. Pure: no file, no network,
// no session; an initialise and any layer above it can read the same strings alike.
[[nodiscard]] InitOptions ParseOptionString(std::string_view resource,
                                            std::string_view option_string);

// Option readers. Each looks for the key among the part's items and does nothing (value
// untouched) when it is absent; otherwise it takes the item out and sets the value.
//
// A boolean value is true when it contains "true", "vi_true" or "1", else false when it contains
// "false", "vi_false" or "0" (searched in this order, case ignored); any other value is a
// kErrUnknownOptionValue failure with the value as insert, and the item stays.
[[nodiscard]] OptionFailure ReadBoolOption(std::string_view key, OptionPart& part, bool* value);
// The value as written, outer blanks trimmed. Any text is a string, so there is no failure.
void ReadStringOption(std::string_view key, OptionPart& part, std::string* value);
// The leading decimal digits of the value, blanks ignored (0 when there are none; at most the
// largest 32-bit value). Any text reads as a number, so there is no failure.
void ReadIntOption(std::string_view key, OptionPart& part, std::int32_t* value);

// The addresses of a resource string: one per comma-separated entry, in order. An entry of the
// form TCPIP::<address>::INSTR (also TCPIP0::<address>::inst0::INSTR) gives its address; any
// other entry gives an empty address. Blanks are ignored; "TCPIP" and "INSTR" are case-sensitive.
std::vector<std::string> SplitResourceList(std::string_view resource);

}  // namespace session
