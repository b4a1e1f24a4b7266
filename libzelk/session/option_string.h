// The option string of an initialise: a main part of "key=value" items separated by commas, and
// after an item "DriverSetup=..." the DriverSetup part, made of items in the same form. Keys are
// compared whole and without regard to case or blanks, so a key never matches inside a longer one
// ("logmode" is not found in "selftestlogmode"). A value keeps its case and inner blanks, which a
// log file path needs; readers of keyword values (booleans, modes) lower-case them themselves.
// Commas inside parentheses belong to their item: "Slots=(101,102=kq5417-7713)" is one item.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LibSession;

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

// Option readers. Each looks for the key among the part's items and does nothing (result 0,
// value untouched) when it is absent; otherwise it takes the item out and sets the value.
//
// A boolean value is true when it contains "true", "vi_true" or "1", else false when it contains
// "false", "vi_false" or "0" (searched in this order, case ignored); any other value is reported
// as kErrUnknownOptionValue with the value as insert, its code returned and the item left.
std::int32_t ReadBoolOption(LibSession& session, std::string_view key, OptionPart& part,
                            bool* value);
// The value as written, outer blanks trimmed.
std::int32_t ReadStringOption(LibSession& session, std::string_view key, OptionPart& part,
                              std::string* value);
// The leading decimal digits of the value (0 when there are none).
std::int32_t ReadIntOption(LibSession& session, std::string_view key, OptionPart& part,
                           std::int32_t* value);

// The addresses of a resource string: one per comma-separated entry, in order. An entry of the
// form TCPIP::<address>::INSTR (also TCPIP0::<address>::inst0::INSTR) gives its address; any
// other entry gives an empty address. Blanks are ignored; "TCPIP" and "INSTR" are case-sensitive.
std::vector<std::string> SplitResourceList(std::string_view resource);

// The path of a local definition file: the folder named by the environment variable "ZELKLibs",
// a "/" unless the folder ends in "/" or "\" (an empty folder does not), then the file name.
// kErrLibPathNotSet (path untouched) when the variable is not set.
std::int32_t GetLibFilePath(std::string_view file_name, std::string* path);
