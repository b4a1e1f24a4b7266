// Model and enumeration tables: which instrument models the driver knows and to which family
// each belongs, and converters between enumeration values and instrument command strings whose
// tables may differ by model.
//
//   const ModelTable& models = GetModelTable();
//   bool known = models.modelMap.count("kq5417-dmm") != 0;
//
//   CEnumCommandConverter<short> converter({new CEnumCommand<short>("KQ5417", {{1, {"ON"}}})});
//   std::string command;
//   converter.ValueToCommand("kq5417-8152", 1, &command);   // "ON": the family's table
//
// The process-wide tables are built once, on first use, and never change.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct ModelTable {
  std::unordered_map<std::string, std::set<std::string>> familyMap;  // family -> models
  std::unordered_map<std::string, std::string> modelMap;             // model -> family
};

// Builds the two maps from (model, family) pairs; an empty family enters the model map only.
ModelTable MakeModelTable(std::initializer_list<std::pair<const char*, const char*>> pairs);
// The driver's model table.
const ModelTable& GetModelTable();

// Base of every model-dependent table: the model or family it serves ("" for every model).
class CModelBasedType {
 public:
  explicit CModelBasedType(std::string name) : name_(std::move(name)) {}
  virtual ~CModelBasedType() = default;
  // Asked of the table already registered for a model when another is about to be registered
  // for it by family; every table here defers.
  virtual bool DefersTo(const CModelBasedType& /*other*/) const { return true; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// One command table: value -> primary command string, command string -> value.
template <class T>
class CEnumCommand : public CModelBasedType {
 public:
  struct Entry {
    T value;
    std::vector<std::string> commands;  // the first is the primary one
  };

  CEnumCommand(std::string name, std::initializer_list<Entry> entries)
      : CModelBasedType(std::move(name)) {
    for (const Entry& e : entries) {
      valueMap[e.value] = e.commands.empty() ? std::string() : e.commands.front();
      for (const std::string& c : e.commands) commandMap[c] = e.value;
    }
  }

  std::unordered_map<T, std::string> valueMap;
  std::unordered_map<std::string, T> commandMap;
};

// Model name ("" for every model) -> the table serving it; owns what it registered.
template <class Table>
class CModelBasedMap : public std::unordered_map<std::string, Table*> {
 public:
  CModelBasedMap() = default;
  CModelBasedMap(const CModelBasedMap&) = delete;
  CModelBasedMap& operator=(const CModelBasedMap&) = delete;
  virtual ~CModelBasedMap() = default;

  // Registers a table under its name, its model or every model of its family; a table named
  // after none of these is dropped.
  void Register(std::unique_ptr<Table> table, const ModelTable& models) {
    Table* t = table.get();
    const std::string& name = t->Name();
    if (name.empty() || models.modelMap.count(name) != 0) {
      (*this)[name] = t;
    } else if (auto family = models.familyMap.find(name); family != models.familyMap.end()) {
      for (const std::string& model : family->second) {
        auto it = this->find(model);
        if (it == this->end() || !t->DefersTo(*it->second)) (*this)[model] = t;
      }
    } else {
      return;  // neither registered nor owned
    }
    owned_.push_back(std::move(table));
  }

  // The table registered for the model, else the one for every model, else null.
  const Table* Serving(const std::string& model) const {
    auto it = this->find(model);
    if (it == this->end()) it = this->find(std::string());
    return it == this->end() ? nullptr : it->second;
  }

 private:
  std::vector<std::unique_ptr<Table>> owned_;
};

class IEnumCommandConverter {
 public:
  virtual ~IEnumCommandConverter() = default;
  virtual bool ValueToCommand(const std::string& model, std::int32_t value,
                              std::string* command) const = 0;
  virtual bool CommandToValue(const std::string& model, const std::string& command,
                              std::int32_t* value) const = 0;
  virtual std::int32_t GetMaxCommandLength() const = 0;
};

template <class T>
class CEnumCommandConverter : public IEnumCommandConverter {
 public:
  // Takes the tables in order; the longest command counts every table, registered or not.
  CEnumCommandConverter(std::initializer_list<CEnumCommand<T>*> tables,
                        const ModelTable& models = GetModelTable()) {
    for (CEnumCommand<T>* table : tables) {
      std::unique_ptr<CEnumCommand<T>> owned(table);
      for (const auto& [command, value] : owned->commandMap) {
        if (static_cast<std::int32_t>(command.size()) > max_command_length_)
          max_command_length_ = static_cast<std::int32_t>(command.size());
      }
      map_.Register(std::move(owned), models);
    }
  }

  bool ValueToCommand(const std::string& model, std::int32_t value,
                      std::string* command) const override {
    const CEnumCommand<T>* table = map_.Serving(model);
    if (table == nullptr) return false;
    auto it = table->valueMap.find(static_cast<T>(value));
    if (it == table->valueMap.end()) return false;
    *command = it->second;
    return true;
  }

  bool CommandToValue(const std::string& model, const std::string& command,
                      std::int32_t* value) const override {
    const CEnumCommand<T>* table = map_.Serving(model);
    if (table == nullptr) return false;
    auto it = table->commandMap.find(Trim(command));
    if (it == table->commandMap.end()) return false;
    *value = static_cast<std::int32_t>(it->second);
    return true;
  }

  std::int32_t GetMaxCommandLength() const override { return max_command_length_; }

 private:
  static std::string Trim(const std::string& s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
  }

  std::int32_t max_command_length_ = 0;
  CModelBasedMap<CEnumCommand<T>> map_;
};

// 1 and -1 give "1", 0 gives "0"; "1" reads back as -1 and "0" as 0.
const IEnumCommandConverter& GetVariantBoolConverter();

class CDriver;
// The converter of an enumeration type by name (any letter case); null when there is none.
const IEnumCommandConverter* GetEnumConverter(const std::string& type_name, CDriver* driver);
