// A scripted library scanner object for the driver-object tests: it records every operation that
// reaches it, answers the inherent texts and flags the way the scanner library does, and throws
// or warns where a test says so. The driver makes it through com::SetLibraryFactory.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libzelk/scanner/lib_scanner.h"
#include "libzelk/scanner/lib_scanner_dmm.h"
#include "libzelk/session/zelk_exception.h"

namespace com_test {

// What the fake saw and what it is to do; shared by the fake and its facades.
struct FakeLibrary {
  std::vector<std::string> calls;                 // operation names, in order
  std::map<std::string, ZELKException> failures;  // operation -> exception it throws
  std::map<std::string, std::int32_t> warnings;   // operation -> positive status it returns
  std::map<std::string, std::string> texts;       // text getters' answers
  std::map<std::string, bool> flags;              // flag getters' answers, setters' last value
  std::map<std::string, std::int32_t> numbers;    // number getters' answers
  std::map<std::string, double> values;           // the DMM facades' numbers, by "Facade.get_X"
  std::map<std::string, double> early;            // written to a getter's output before it runs
  std::string last_text;                          // the last text an operation received
  std::vector<double> readings, seconds, fractions;  // what Read answers
  // The arguments of the last Initialize.
  std::string resource, options;
  bool id_query = false, reset = false, initialized = false;
  int alive = 0;  // fake objects not yet deleted
  bool without_facades = false;  // objects made from now on offer no inherent facades

  // Records the call and throws or answers as scripted.
  std::int32_t Hit(std::string_view name) {
    calls.emplace_back(name);
    if (auto f = failures.find(std::string(name)); f != failures.end()) throw f->second;
    auto w = warnings.find(std::string(name));
    return w == warnings.end() ? 0 : w->second;
  }
  std::int32_t Text(std::string_view name, std::string* out) {
    std::int32_t status = Hit(name);
    *out = texts[std::string(name)];
    return status;
  }
  std::int32_t Flag(std::string_view name, bool* out) {
    std::int32_t status = Hit(name);
    *out = flags[std::string(name)];
    return status;
  }
  std::int32_t Number(std::string_view name, std::int32_t* out) {
    Early(name, out);
    std::int32_t status = Hit(name);
    *out = numbers[std::string(name)];
    return status;
  }
  // A number of the DMM facades (kept as a double whatever its type), as Number.
  template <class T>
  std::int32_t Value(const std::string& name, T* out) {
    Early(name, out);
    std::int32_t status = Hit(name);
    *out = static_cast<T>(values[name]);
    return status;
  }
  // Records "put_X" and keeps the value as "get_X"'s answer once the call succeeds.
  template <class T>
  std::int32_t PutValue(const std::string& prefix, const char* property, T v) {
    std::int32_t status = Hit(prefix + ".put_" + property);
    values[prefix + ".get_" + property] = static_cast<double>(v);
    return status;
  }
  // What a library that hands its cached value out before the exchange writes first.
  template <class T>
  void Early(std::string_view name, T* out) {
    if (auto e = early.find(std::string(name)); e != early.end()) *out = static_cast<T>(e->second);
  }
  std::int32_t Put(std::string_view name, bool on) {
    std::int32_t status = Hit(name);
    flags[std::string(name).replace(0, 4, "get_")] = on;
    return status;
  }
  // The answer of a row by the type of its output or input: a getter answers from texts, flags,
  // numbers or values; a flag setter keeps its value as Put does, a text setter its text; any
  // other operation is recorded, an output text answered from texts.
  std::int32_t Answer(std::string_view name, std::string* out) { return Text(name, out); }
  std::int32_t Answer(std::string_view name, bool* out) { return Flag(name, out); }
  std::int32_t Answer(std::string_view name, std::int32_t* out) { return Number(name, out); }
  std::int32_t Answer(std::string_view name, double* out) { return Value(std::string(name), out); }
  std::int32_t Store(std::string_view name, bool on) { return Put(name, on); }
  std::int32_t Store(std::string_view name, const std::string& text) {
    last_text = text;
    return Hit(name);
  }
  template <class T>
  std::int32_t Store(std::string_view name, T) {
    return Hit(name);
  }
  std::int32_t Call(std::string_view name, std::string* out) { return Text(name, out); }
  template <class... Arguments>
  std::int32_t Call(std::string_view name, Arguments&&...) {
    return Hit(name);
  }
  bool Called(std::string_view name) const {
    for (const std::string& c : calls) {
      if (c == name) return true;
    }
    return false;
  }
};

template <class Facade>
class FakeFacade : public Facade {
 public:
  FakeFacade(FakeLibrary* lib, std::string prefix) : lib_(lib), prefix_(std::move(prefix)) {}

 protected:
  std::int32_t Method(const char* name) { return lib_->Hit(prefix_ + "." + name); }
  FakeLibrary* lib_;
  std::string prefix_;
};

// The fakes of the scanner's DMM facades (FakeDmm, FakeDmmTrigger, FakeDmmMath,
// FakeDmmTemperature, FakeDmmRTD) record their calls as "Dmm.get_Range", "RTD.put_Type" and so
// on; an operation that is not a property is recorded by name and does nothing else.
template <class Lib>
class FakeAnswers : public Lib {
 public:
  explicit FakeAnswers(FakeLibrary* lib) : lib_(lib) {}

 protected:
  FakeLibrary* lib_;
};

// The fakes of the inherent capabilities and of the scanner's own members (FakeUtilityRows,
// FakeIdentity, FakeOperation, FakeScannerRows) answer each member from the fake library
// (FakeLibrary::Answer, Store and Call) under the operation's own name; a fake overrides by hand
// what answers otherwise. Both kinds are written from the member table with the members of their
// interfaces.
#include "tests/com/fake_facades.h"

// The error query answers a number and a text; the scanner's self-test writes neither output
// (as the rows answer it).
class FakeUtility : public FakeUtilityRows {
 public:
  using FakeUtilityRows::FakeUtilityRows;
  std::int32_t ErrorQuery(std::int32_t* code, std::string* text) override {
    lib_->Number("ErrorQuery", code);
    return lib_->Text("ErrorQuery.text", text);
  }
};

class FakeScanner : public FakeScannerRows {
 public:
  explicit FakeScanner(FakeLibrary* lib)
      : FakeScannerRows(lib), utility_(lib), identity_(lib), operation_(lib) {
    ++lib_->alive;
    if (lib_->without_facades) return;
    Utility = &utility_;
    Identity = &identity_;
    DriverOperation = &operation_;
    Dmm = &dmm_;
    dmm_.Trigger = &trigger_;
    dmm_.Math = &math_;
    dmm_.Temperature = &temperature_;
    temperature_.RTD = &rtd_;
  }
  ~FakeScanner() override { --lib_->alive; }

  std::int32_t Close() override {
    lib_->initialized = false;
    return lib_->Hit("Close");
  }
  std::int32_t Initialize(std::string_view resource, bool id_query, bool reset) override {
    return Initialize(resource, id_query, reset, "");
  }
  std::int32_t Initialize(std::string_view resource, bool id_query, bool reset,
                          std::string_view options) override {
    lib_->resource = resource;
    lib_->options = options;
    lib_->id_query = id_query;
    lib_->reset = reset;
    std::int32_t status = lib_->Hit("Initialize");
    lib_->initialized = true;
    return status;
  }
  std::int32_t get_Initialized(bool* v) override {
    std::int32_t status = lib_->Hit("get_Initialized");
    *v = lib_->initialized;
    return status;
  }
  std::int32_t get_Delay(double* v) override {
    *v = 0.25;  // written before the exchange, as the library does
    std::int32_t status = lib_->Hit("get_Delay");
    *v = 0.5;
    return status;
  }
  std::int32_t Add(std::string_view setup, std::string_view sweep) override {
    lib_->last_text = std::string(setup) + "|" + std::string(sweep);
    return lib_->Hit("Add");
  }
  std::int32_t Read(std::int32_t, std::int32_t, std::vector<double>* r, std::vector<double>* s,
                    std::vector<double>* f) override {
    std::int32_t status = lib_->Hit("Read");
    *r = lib_->readings;
    *s = lib_->seconds;
    *f = lib_->fractions;
    return status;
  }

 private:
  FakeUtility utility_;
  FakeIdentity identity_;
  FakeOperation operation_;
  FakeDmm dmm_{lib_, "Dmm"};
  FakeDmmTrigger trigger_{lib_, "Trigger"};
  FakeDmmMath math_{lib_, "Math"};
  FakeDmmTemperature temperature_{lib_, "Temperature"};
  FakeDmmRTD rtd_{lib_, "RTD"};
};

}  // namespace com_test
