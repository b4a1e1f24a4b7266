/*
 * Builds the description of a simulated mainframe, either as a fixed default chassis or from JSON,
 * and looks up its nodes. LoadMainframe reads a file and hands the text to ParseMainframe, which
 * works in two passes: the JSON parser builds a tree while ParsePosition follows its events, then
 * ConfigReader checks the tree and fills in a Mainframe. On both routes switch modules can receive
 * a built-in definition in their flash. A slot's place in the list sets its node number, so empty
 * slots are kept as entries.
 */
#include "sim/mainframe.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "sim/builtin_files.h"

namespace sim {

// Out-of-range nodes give null, while an empty slot gives a real entry of type kEmptySlot: with
// eight slots, node 8 is slots[7] and node 9 is null. The pointer refers into this object, so
// adding slots can invalidate it.
const ModuleDescription* Mainframe::Node(int node) const {
  if (node == 0) return &chassis;
  if (node >= 1 && node <= slot_count()) return &slots[static_cast<std::size_t>(node - 1)];
  return nullptr;
}

namespace {

const BuiltinFile* FindBuiltin(std::string_view name) {
  for (const BuiltinFile& file : BuiltinDefinitionFiles()) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

// The library names a definition document lists (<library name="..."/>), outside comments.
std::vector<std::string> LibraryNames(std::span<const std::uint8_t> document) {
  std::string text(document.begin(), document.end());
  // Cuts a comment and searches again from the same place, where the following text has moved up:
  // in "a<!--x-->b" open is 1 and close 6, so 8 characters go and "ab" is left. An unclosed
  // comment takes the rest of the text with it.
  for (auto open = text.find("<!--"); open != std::string::npos; open = text.find("<!--", open)) {
    const auto close = text.find("-->", open + 4);
    text.erase(open, close == std::string::npos ? std::string::npos : close + 3 - open);
  }
  std::vector<std::string> names;
  const std::string tag = "<library", key = "name=\"";
  for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
    const auto end = text.find('>', at);
    const auto name = text.find(key, at);
    // A name found past the tag's '>' belongs to a later element, so this one has none and is
    // skipped.
    if (name == std::string::npos || name > end) continue;
    const auto first = name + key.size();
    const auto last = text.find('"', first);
    if (last != std::string::npos && last < end) names.push_back(text.substr(first, last - first));
  }
  return names;
}

}  // namespace

bool AddBuiltinDefinition(ModuleDescription& module) {
  const BuiltinFile* definition = FindBuiltin(module.model + ".dcf");
  if (!definition) return false;
  auto store = [&module](std::string_view name, std::span<const std::uint8_t> content) {
    module.flash[std::string(name)] = std::vector<std::uint8_t>(content.begin(), content.end());
  };
  store(kModuleDefinitionFile, definition->content);
  for (const std::string& name : LibraryNames(definition->content)) {
    // A library with no built-in file is passed over and the result is still true; names inside a
    // library document are not followed further.
    if (const BuiltinFile* library = FindBuiltin(name)) store(name, library->content);
  }
  return true;
}

namespace {

ModuleDescription Module(std::int32_t type, std::string model, std::string serial,
                         std::string description, std::string identification) {
  ModuleDescription m;
  m.type = type;
  m.model = std::move(model);
  m.serial_number = std::move(serial);
  m.description = std::move(description);
  m.identification = std::move(identification);
  return m;
}

}  // namespace

Mainframe DefaultMainframe() {
  Mainframe m;
  m.chassis = Module(kMainframe, "KQ5417", "KQ17A00412", "KQ5417 8-Slot LXI Switching Mainframe",
                     "Rev D");
  m.firmware_revision = "3.2.14";
  // The position sets the node number, so the empty entry is what keeps the digital I/O module at
  // node 7 and the attenuator at node 8.
  m.slots = {
      Module(kSystem, "kq5417-9100", "S9100-20231", "System Controller Module", "Rev B"),
      Module(kDmm, "kq5417-6500", "D6500-10877", "6.5 Digit DMM Module", "Rev C"),
      Module(kSwitch, "kq5417-7713", "M7713-31442", "16-Channel Multiplexer", "Rev A"),
      Module(kSwitch, "kq5417-7721", "M7721-05120", "4x8 Matrix", "Rev B"),
      Module(kSwitch, "kq5417-7740", "M7740-11873", "General Purpose Relays", "Rev A"),
      ModuleDescription{},  // slot 6 left empty
      Module(kSwitch, "kq5417-7750", "M7750-00391", "Digital I/O Module", "Rev A"),
      Module(kSwitch, "kq5417-7760", "M7760-02218", "Programmable Attenuator", "Rev A"),
  };
  for (ModuleDescription& slot : m.slots) {
    if (slot.type == kSwitch) AddBuiltinDefinition(slot);
  }
  return m;
}

// ---- JSON description ----

namespace {

using nlohmann::json;

// Reads one description, remembering where it came from for messages.
class ConfigReader {
 public:
  ConfigReader(std::string_view origin, std::filesystem::path base)
      : origin_(origin), base_(std::move(base)) {}

  Mainframe Read(const json& root) {
    if (!root.is_object()) Fail("", "the description must be a JSON object");
    // Rejecting unknown keys turns a misspelt one into an error; Text would otherwise treat the
    // intended key as absent and leave the field empty.
    CheckKeys(root, "", {"model", "firmware", "serial", "description", "identification", "slots"});
    Mainframe m;
    m.chassis.type = kMainframe;
    m.chassis.model = Text(root, "", "model", "");
    m.firmware_revision = Text(root, "", "firmware", "");
    m.chassis.serial_number = Text(root, "", "serial", "");
    m.chassis.description = Text(root, "", "description", "");
    m.chassis.identification = Text(root, "", "identification", "");

    auto slots = root.find("slots");
    if (slots == root.end()) Fail("slots", "missing (list the slots, null for an empty one)");
    if (!slots->is_array()) Fail("slots", "must be a list");
    // With node s % 100, slot 100 would become node 0 and collide with the chassis, hence the
    // limit of 99. An empty list passes and gives a chassis without slots.
    if (slots->size() > static_cast<std::size_t>(kMaxSlots)) {
      Fail("slots", std::to_string(slots->size()) + " slots; a chassis holds at most " +
                        std::to_string(kMaxSlots));
    }
    for (std::size_t i = 0; i < slots->size(); ++i) {
      m.slots.push_back(Slot((*slots)[i], "slots[" + std::to_string(i) + "]"));
    }
    return m;
  }

 private:
  // Builds messages such as "lab.json: slots[1].serial: must be a text"; an empty where drops the
  // middle part. Being noreturn, it lets callers use the checked value straight afterwards and
  // lets Type end without a return.
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw ConfigError(origin_ + ": " + (where.empty() ? "" : where + ": ") + what);
  }

  void CheckKeys(const json& object, const std::string& where,
                 std::initializer_list<std::string_view> known) const {
    const std::set<std::string_view> allowed(known);
    for (const auto& item : object.items()) {
      if (!allowed.contains(item.key())) {
        Fail(where, "unknown key \"" + item.key() + "\"");
      }
    }
  }

  std::string Text(const json& object, const std::string& where, const char* key,
                   const char* fallback) const {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_string()) Fail(Join(where, key), "must be a text");
    return it->get<std::string>();
  }

  static std::string Join(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
  }

  ModuleDescription Slot(const json& slot, const std::string& where) {
    ModuleDescription m;
    if (slot.is_null()) return m;  // empty slot
    if (!slot.is_object()) Fail(where, "must be an object, or null for an empty slot");
    CheckKeys(slot, where, {"type", "model", "serial", "description", "identification", "flash"});
    m.type = Type(slot, where);
    if (m.type == kEmptySlot) {
      // The type key itself counts as one, so {"type": "empty", "model": "x"} has size 2 and is
      // refused.
      if (slot.size() > 1) Fail(where, "an empty slot takes no other keys");
      return m;
    }
    m.model = Text(slot, where, "model", "");
    m.serial_number = Text(slot, where, "serial", "");
    m.description = Text(slot, where, "description", "");
    m.identification = Text(slot, where, "identification", "");
    if (auto flash = slot.find("flash"); flash != slot.end()) {
      if (!flash->is_object()) Fail(Join(where, "flash"), "must map file names to file paths");
      for (const auto& item : flash->items()) {
        const std::string at = Join(where, "flash") + "[\"" + item.key() + "\"]";
        if (item.key().empty()) Fail(at, "empty file name");
        if (!item.value().is_string()) Fail(at, "must be a file path");
        m.flash[item.key()] = ReadFile(item.value().get<std::string>(), at);
      }
    }
    // Done after the flash entries are read, so a definition supplied by the description wins over
    // the built-in one. A model without a built-in definition is accepted and gets none.
    if (m.type == kSwitch && !m.flash.contains(kModuleDefinitionFile)) AddBuiltinDefinition(m);
    return m;
  }

  std::int32_t Type(const json& slot, const std::string& where) const {
    auto it = slot.find("type");
    const std::string at = Join(where, "type");
    if (it == slot.end()) Fail(at, "missing");
    if (it->is_string()) {
      const auto name = it->get<std::string>();
      if (name == "switch") return kSwitch;
      if (name == "dmm") return kDmm;
      if (name == "system") return kSystem;
      if (name == "empty") return kEmptySlot;
      Fail(at, "unknown module type \"" + name + "\" (switch, dmm, system, empty or a number >= 1)");
    }
    // Other module kinds have other positive type numbers.
    if (it->is_number_integer() && it->get<std::int64_t>() >= 1 &&
        it->get<std::int64_t>() <= INT32_MAX) {
      // The range was checked in 64 bits, so the cast loses nothing. Zero and negative numbers are
      // refused because they stand for the mainframe, an empty slot and a node past the chassis.
      return static_cast<std::int32_t>(it->get<std::int64_t>());
    }
    Fail(at, "must be switch, dmm, system, empty or a number >= 1");
  }

  std::vector<std::uint8_t> ReadFile(const std::string& name, const std::string& where) const {
    const std::filesystem::path path = base_ / name;
    std::error_code error;
    // Opening a directory as a stream can succeed on Linux, so the kind of path is tested first.
    if (!std::filesystem::is_regular_file(path, error)) {
      Fail(where, "\"" + path.string() + "\" is not a readable file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(where, "cannot read \"" + path.string() + "\"");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string origin_;
  std::filesystem::path base_;
};

// Where the parser is in the text, kept from its events, for the errors it raises in the middle
// of a value: "slots[1].serial" while it reads the value of that key.
class ParsePosition {
 public:
  // Keeps one level per open object or array. For {"slots":[null,{"serial":1e400}]} the null moves
  // the array's index to 1, the inner object adds a level with key serial, and the number then
  // throws, leaving Where() at slots[1].serial. The result is true throughout because false would
  // make the parser discard the value.
  bool Follow(json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        levels_.push_back({event == json::parse_event_t::array_start, 0, {}});
        break;
      case json::parse_event_t::key:
        if (!levels_.empty()) levels_.back().key = parsed.get<std::string>();
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!levels_.empty()) levels_.pop_back();
        // The closed container is itself an element of its parent, so it is popped first and
        // counted there.
        ElementDone();
        break;
      case json::parse_event_t::value:
        ElementDone();
        break;
    }
    return true;
  }

  std::string Where() const {
    std::string where;
    for (const Level& level : levels_) {
      if (level.array) {
        where += "[" + std::to_string(level.index) + "]";
      } else if (!level.key.empty()) {
        where += (where.empty() ? "" : ".") + level.key;
      }
    }
    return where;
  }

 private:
  struct Level {
    bool array;
    std::size_t index;
    std::string key;
  };

  void ElementDone() {
    if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
  }

  std::vector<Level> levels_;
};

}  // namespace

Mainframe ParseMainframe(std::string_view json_text, std::string_view origin,
                         const std::filesystem::path& base) {
  json root;
  // Declared outside the try block so that the handler can still read it; the lambda captures it
  // by reference, so the events update this object even if the parser copies the callback.
  ParsePosition position;
  try {
    root = json::parse(json_text, [&position](int, json::parse_event_t event, json& parsed) {
      return position.Follow(event, parsed);
    });
  } catch (const json::parse_error& e) {
    throw ConfigError(std::string(origin) + ": not valid JSON: " + e.what());
  } catch (const json::out_of_range&) {
    // A number beyond what a double holds, such as 1e400.
    const std::string where = position.Where();
    throw ConfigError(std::string(origin) + ": " + (where.empty() ? "" : where + ": ") +
                      "a number beyond the range of a double");
  }
  return ConfigReader(origin, base).Read(root);
}

Mainframe LoadMainframe(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    throw ConfigError(file.string() + ": no such mainframe description file");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ConfigError(file.string() + ": cannot open the mainframe description");
  std::ostringstream text;
  text << in.rdbuf();
  // For a bare file name parent_path is empty, so flash paths resolve against the working
  // directory, which is that file's folder. An empty file gives empty text, which the parser
  // rejects as invalid JSON.
  return ParseMainframe(text.str(), file.string(), file.parent_path());
}

}  // namespace sim
