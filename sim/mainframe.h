// What a simulated mainframe holds: its own identity and, per slot, the module plugged into it.
// A description comes from a JSON file or from the built-in default chassis.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Module types as the module-type request reports them.
enum ModuleType : std::int32_t {
  kMainframe = 0,
  kSwitch = 1,
  kDmm = 2,
  kSystem = 3,
  kEmptySlot = -1,    // a slot inside the chassis with no module in it
  kPastChassis = -2,  // a node beyond the chassis's last slot
};

// Slots are nodes 1..kMaxSlots: the driver addresses slot s of a mainframe as node s % 100.
inline constexpr int kMaxSlots = 99;

// The identity of a module, or of the mainframe itself (node 0).
struct ModuleDescription {
  std::int32_t type = kEmptySlot;
  std::string model;
  std::string serial_number;
  std::string description;
  std::string identification;  // the second identification text, e.g. the hardware revision
  // Files in the module's flash memory, by name.
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> flash;
};

struct Mainframe {
  ModuleDescription chassis;       // node 0; its type is always kMainframe
  std::string firmware_revision;
  std::vector<ModuleDescription> slots;  // slot s (1-based) is slots[s - 1]

  int slot_count() const { return static_cast<int>(slots.size()); }
  // The description of a node: the chassis for 0, a slot for 1..slot_count(), else null.
  const ModuleDescription* Node(int node) const;
};

// A mainframe description that cannot be used; the message names the file and the bad entry.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name under which a switch module keeps its definition document in flash.
inline constexpr std::string_view kModuleDefinitionFile = "moduleDefinition.dcf";

// Puts the built-in definition of the module's model ("<model>.dcf" from sim/dcf) into its flash
// as "moduleDefinition.dcf", with the library documents it names under their own names. Returns
// false, changing nothing, when there is no built-in definition for the model.
bool AddBuiltinDefinition(ModuleDescription& module);

// The built-in chassis: eight slots with a system module, a DMM, several kinds of switch module
// (each carrying its built-in definition) and one empty slot.
Mainframe DefaultMainframe();

// Reads a description from a JSON file:
//   {"model": "KQ5417", "firmware": "3.2.14", "serial": "...", "description": "...",
//    "identification": "...",
//    "slots": [{"type": "switch", "model": "kq5417-7713", "serial": "...", "description": "...",
//               "identification": "...", "flash": {"notes.txt": "files/notes.txt"}},
//              null, ...]}
// "type" is switch, dmm, system, empty or a positive number; null is an empty slot. Flash paths
// are taken from the file's folder. A switch module whose flash names no "moduleDefinition.dcf"
// gets the built-in definition of its model, when there is one. Throws ConfigError.
Mainframe LoadMainframe(const std::filesystem::path& file);

// Reads a description from JSON text; `origin` names it in messages and `base` resolves relative
// paths. Throws ConfigError.
Mainframe ParseMainframe(std::string_view json_text, std::string_view origin,
                         const std::filesystem::path& base);

}  // namespace sim
