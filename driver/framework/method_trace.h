// One method-trace record per traced COM call: a "Method" element with the call's in
// parameters, the calls nested inside it, its out parameters, its HRESULT (and error text)
// and its execution time.
//
//   HRESULT hr = 0;
//   {
//     CMethodTrace trace(GetTraceManager(), "IIviDriver", "get_Initialized", &hr,
//                        {CTraceParameter::OutBool("val", val)});
//     if (hr >= 0) hr = Body(val);
//   }   // the record ends here, with the final HRESULT
//
// A call that runs on every method gives its parameters as a function that makes them, so that
// nothing is built while no trace is open:
//
//   CMethodTrace trace(traces, "IIviDriver", "get_Initialized", &hr, [&] {
//     return CTraceParameters{CTraceParameter::OutBool("val", val)};
//   });
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "driver/framework/trace_manager.h"
#include "platform/com/variant.h"

class CTraceParameter {
 public:
  enum Direction : std::int32_t { kIn = 0, kOut = 1, kInOut = 2 };

  static CTraceParameter InBstr(const char* name, BSTR value);
  static CTraceParameter OutBstr(const char* name, BSTR* value);
  static CTraceParameter InDouble(const char* name, double value);
  static CTraceParameter OutDouble(const char* name, double* value);
  static CTraceParameter InOutDouble(const char* name, double* value);
  static CTraceParameter InBool(const char* name, VARIANT_BOOL value);
  static CTraceParameter OutBool(const char* name, VARIANT_BOOL* value);
  static CTraceParameter InLong(const char* name, LONG value);
  static CTraceParameter OutLong(const char* name, LONG* value);
  static CTraceParameter OutInterface(const char* name, IUnknown** value);
  static CTraceParameter InOutArray(const char* name, SAFEARRAY** value);

  Direction direction() const { return direction_; }
  void Write(CTraceManager& manager) const;

 private:
  CTraceParameter(const char* name, Direction direction) : name_(name), direction_(direction) {}
  void WriteArray(CTraceManager& manager, SAFEARRAY* array) const;

  std::string name_;
  Variant value_;
  SAFEARRAY* array_ = nullptr;
  SAFEARRAY** array_reference_ = nullptr;
  Direction direction_;
};

// The value text and type name of a VARIANT in a trace record.
std::string TraceValueText(const VARIANT& value);
std::string TraceTypeName(VARTYPE vt);

using CTraceParameters = std::vector<CTraceParameter>;

class CMethodTrace {
 public:
  static constexpr std::size_t kMaxParameters = 25;

  // Writes the start when the manager is open; records beyond the 25th are ignored.
  CMethodTrace(CTraceManager* manager, const char* interface_name, const char* method_name,
               HRESULT* result, std::initializer_list<CTraceParameter> parameters);
  // The same with the records made by `make_parameters`, which runs only when the manager is
  // open, at the moment the records would otherwise be made.
  template <class MakeParameters>
    requires std::convertible_to<std::invoke_result_t<MakeParameters&>, CTraceParameters>
  CMethodTrace(CTraceManager* manager, const char* interface_name, const char* method_name,
               HRESULT* result, MakeParameters&& make_parameters)
      : manager_(manager), result_(result) {
    if (!Enter()) return;
    try {
      CTraceParameters parameters = make_parameters();
      if (parameters.size() > kMaxParameters) {
        parameters.erase(parameters.begin() + kMaxParameters, parameters.end());
      }
      Start(interface_name, method_name, std::move(parameters));
    } catch (...) {
      manager_->LeaveRecord();  // no destructor runs for a record that was never made
      throw;
    }
  }
  // Writes the end, flushes at the save interval and closes the file when a Close asked.
  virtual ~CMethodTrace();
  CMethodTrace(const CMethodTrace&) = delete;
  CMethodTrace& operator=(const CMethodTrace&) = delete;

  virtual void WriteStart();
  virtual bool WriteEnd();

 private:
  // Keeps the manager for this record (when there is one); true when a trace is open, so that the
  // record is to be written.
  bool Enter();
  // Takes the names and records and writes the start.
  void Start(const char* interface_name, const char* method_name, CTraceParameters parameters);

  bool active_ = false;
  CTraceManager* manager_;
  std::string interface_name_;
  std::string method_name_;
  HRESULT* result_;
  CTraceParameters parameters_;
  std::int64_t start_ = 0;
};
