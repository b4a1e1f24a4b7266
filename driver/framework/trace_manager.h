// The method-trace manager of a driver root: the XML trace file, its settings from DriverSetup,
// the element writer the call records use, and the listeners that receive each finished call.
//
//   <?xml version="1.0"?>
//   <?xml-stylesheet type="text/xsl" href="file:///opt/ivi/Components/Vendor/trace.xslt"?>
//   <TraceRecords>
//   	<Method Name="get_Initialized" Interface="IIviDriver" StartTime="14:5:9:12" ...>
//   		<Parameter Name="val" Direction="Out" Value="true" DataType="Boolean"/>
//   		<HRESULT Value="0x00000000"/>
//   		<Execution ExecutionTime="1.200000e-05"/>
//   	</Method>
//   </TraceRecords>
//
// Lines end with CR LF, one tab per level. The manager takes no lock: the driver root's callers
// hold the object lock, and a thread keeps the manager for its whole top-level record (see
// CMethodTrace) so that two threads' records never interleave.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

// The component category of trace listeners: classes in it receive "OnTraceEvent".
inline constexpr CATID CATID_ZelkTraceListeners = MakeGuid("{7A3E51C2-6B0D-4E8F-9C31-2D5B8E4F0A17}");

class CTraceManager {
 public:
  enum State : std::int32_t { kOpen = 0, kClosed = 1, kStopped = 2 };

  CTraceManager();
  ~CTraceManager();
  CTraceManager(const CTraceManager&) = delete;
  CTraceManager& operator=(const CTraceManager&) = delete;

  // ---- Settings ----
  void SetTraceName(std::string name) { trace_name_ = std::move(name); }
  void SetDriverIdentifier(std::string id) { driver_identifier_ = std::move(id); }
  // The company whose folder under the IVI components holds the stylesheets.
  void SetCompanyName(std::string name) { company_name_ = std::move(name); }
  void SetStylesheet(std::string s) { stylesheet_ = std::move(s); }
  // Off ends and closes an open or stopped file, in any state.
  void SetEnabled(bool on);
  void SetSizeLimit(std::int32_t bytes) { size_limit_ = bytes; }
  void SetTraceArrays(bool on) { trace_arrays_ = on; }
  void SetArrayElementLimit(std::int32_t n) { array_element_limit_ = n; }
  void SetSaveInterval(std::int32_t minutes) { save_interval_ = minutes; }

  State GetState() const { return state_; }
  bool IsEnabled() const { return enabled_; }
  bool TraceArrays() const { return trace_arrays_; }
  std::int32_t ArrayElementLimit() const { return array_element_limit_; }
  const std::string& FilePath() const { return path_; }

  // Asks for the file to be closed once the record of the current call has been written.
  void SetClosePending() { close_pending_ = true; }
  bool IsClosePending() const { return close_pending_; }

  // ---- File ----
  HRESULT Open();
  HRESULT WriteHeader(const std::string& path);
  HRESULT PeriodicFlush();
  // Ends the root element and closes the file; the state becomes closed.
  HRESULT Close();

  // ---- Element writer ----
  void OpenElement(const char* name, bool mirror);
  void WriteAttribute(const char* name, const std::string& value);
  void CloseElement(bool mirror);
  // How many elements are open (the root element counts).
  std::size_t OpenElements() const { return elements_.size(); }

  // ---- Listeners ----
  // Releases the listeners of an earlier Initialize and creates one per class of the listener
  // category.
  HRESULT LoadListeners();
  void AddListener(const CLSID& clsid);
  std::size_t ListenerCount() const { return listeners_.size(); }
  void SendToListeners();
  void FireTraceEvent(std::int32_t kind, const std::string& text);

  // ---- File names ----
  std::string ResolveTraceFileName(const std::string& name) const;
  std::string DefaultTraceFileName(const std::string& identifier, std::int64_t time) const;
  std::string ResolveStylesheetPath(const std::string& name) const;
  std::string StylesheetFolder() const;
  static std::string CurrentDirectory();

  // A thread holds the manager through its top-level record.
  void EnterRecord();
  void LeaveRecord();

 private:
  void Write(const std::string& text, bool mirror);

  std::string trace_name_;
  std::string driver_identifier_;
  std::string company_name_;
  std::string stylesheet_;
  bool close_pending_ = false;
  std::int64_t last_flush_time_ = 0;
  std::uint32_t process_id_ = 0;
  State state_ = kClosed;
  bool enabled_ = false;
  std::int32_t size_limit_ = 1000000;
  bool trace_arrays_ = false;
  std::int32_t array_element_limit_ = 10;
  std::int32_t save_interval_ = 1;
  int depth_ = 0;
  bool start_tag_open_ = false;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string listener_text_;
  struct Element {
    std::string name;
    bool hasChildren;
  };
  std::vector<Element> elements_;
  std::vector<ComPtr<IDispatch>> listeners_;
  std::recursive_mutex record_lock_;
};

// The "IviStandardRootDir" value under the local machine's "SOFTWARE\IVI" key; empty when
// missing or not a string.
std::string GetIviStandardRootDir();
// A time (seconds since 1970) as local time with a strftime format; empty when too long.
std::string FormatLocalTime(std::int64_t time, const char* format);
