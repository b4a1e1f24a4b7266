// A formatted I/O session for the framework tests that records every call it receives.
#pragma once

#include <string>
#include <vector>

#include "driver/framework/formatted_io.h"
#include "platform/com/system.h"

namespace framework_test {

// Records every call as text; answers from `reply`, fails the operation named in `fail`.
class RecordingSession : public IFormattedIoSession {
 public:
  // Grows until the test clears it. Tests compare the whole list, so a change to the text of a
  // call below also changes what they have to expect.
  std::vector<std::string> calls;
  // A bare method name such as "Printf". The default empty string matches no call. Once set it
  // stays in force, so later calls of that method fail as well.
  std::string fail;
  HRESULT fail_result = E_FAIL;  // what the failing operation returns
  std::string reply = "0";
  std::string termination = "\n";
  LONG integer = 0;       // what a 32-bit read gives
  LONG scan_code = 0;     // what Scanf gives a 32-bit output
  std::string scan_text;  // and a text output

  // Every operation ends here, which gives all of them one way to record and one way to fail.
  // "Printf(x,0,-2)" is stored whole, and its part before the bracket, "Printf", is compared with
  // `fail`. A failing call is therefore recorded too.
  HRESULT Note(std::string call) {
    // Taken before the next line moves the text away; afterwards `call` can no longer be relied
    // on.
    std::string name = call.substr(0, call.find('('));
    calls.push_back(std::move(call));
    return name == fail ? fail_result : S_OK;
  }
  // Only the resource is recorded. The poller, the reporter and the formatter are ignored, so this
  // session never calls back into the driver.
  HRESULT Open(const std::string& r, IInstrErrorPoller*, IErrorReporter*,
               IEnumFormatter*) override {
    return Note("Open(" + r + ")");
  }
  HRESULT Close() override { return Note("Close()"); }
  HRESULT Clear() override { return Note("Clear()"); }
  // The output is written before Note decides on the result, so it is set even when the call is
  // told to fail. A negative value lets a test see whether the sign survives widening.
  HRESULT ReadStatusByte(SHORT* s) override {
    *s = -2;
    return Note("ReadStatusByte()");
  }
  HRESULT SetTimeout(LONG ms) override { return Note(FormatC("SetTimeout(%d)", ms)); }
  HRESULT GetTimeout(LONG* ms) override {
    *ms = 5;
    return Note("GetTimeout()");
  }
  HRESULT SetNumberFormat(LONG mode) override { return Note(FormatC("SetNumberFormat(%d)", mode)); }
  HRESULT FlushWrite(bool end, LONG t) override {
    return Note(FormatC("FlushWrite(%d,%d)", end, t));
  }
  HRESULT Printf(const std::string& f, std::span<const VARIANT> a, LONG t) override {
    return Note(FormatC("Printf(%s,%zu,%d)", f.c_str(), a.size(), t));
  }
  HRESULT PrintfEx(const std::string& f, std::span<const VARIANT> a, LONG t) override {
    return Note(FormatC("PrintfEx(%s,%zu,%d)", f.c_str(), a.size(), t));
  }
  HRESULT Scanf(const std::string& f, std::span<VARIANT> o, LONG t) override {
    // The type tag that the caller put in each output selects the answer. Outputs of other types
    // stay as they were. A text output receives a newly allocated string, which is the caller's to
    // free.
    for (VARIANT& v : o) {
      if (v.vt == VT_I4) v.lVal = scan_code;
      if (v.vt == VT_BSTR) v.bstrVal = BstrFromUtf8(scan_text);
    }
    return Note(FormatC("Scanf(%s,%zu,%d)", f.c_str(), o.size(), t));
  }
  // The pointer to the value is not read or recorded, so tests may pass null for it; the text, the
  // format and the two numbers are all that show.
  HRESULT FormatValue(const std::string& text, const std::string& f, LONG n, const void*,
                      LONG last) override {
    return Note(FormatC("FormatValue(%s,%s,%d,%d)", text.c_str(), f.c_str(), n, last));
  }
  HRESULT WriteString(const std::string& s, bool fl, LONG t) override {
    return Note(FormatC("WriteString(%s,%d,%d)", s.c_str(), fl, t));
  }
  HRESULT WriteStringEx(const std::string& s, bool fl, LONG t) override {
    return Note(FormatC("WriteStringEx(%s,%d,%d)", s.c_str(), fl, t));
  }
  HRESULT ReadString(std::string* s, LONG t) override {
    *s = reply;
    // Also records the termination in force at this moment, which lets a test prove that a
    // temporary change was active during the read. A newline is written as LF to keep the entry on
    // one line.
    return Note(
        FormatC("ReadString(%d,term=%s)", t, termination == "\n" ? "LF" : termination.c_str()));
  }
  HRESULT ReadStringEx(std::string* s, LONG t) override {
    *s = reply;
    return Note(FormatC("ReadStringEx(%d)", t));
  }
  HRESULT GetTermination(std::string* s) override {
    *s = termination;
    return Note("GetTermination()");
  }
  // Stores the new value before the result is decided, and GetTermination returns it later, so
  // code that saves and restores the termination gets a real round trip.
  HRESULT SetTermination(const std::string& s) override {
    termination = s;
    return Note("SetTermination(" + (s == "\n" ? std::string("LF") : s) + ")");
  }
  HRESULT WriteNumber(IoElementType type, const VARIANT& v, bool fl, LONG t) override {
    return Note(FormatC("WriteNumber(%d,vt=%d,%d,%d)", type, v.vt, fl, t));
  }
  // Only 64-bit real and 32-bit integer reads supply a value. For other types the caller's variant
  // is left alone, and the type tag is never set here. A null output is accepted.
  HRESULT ReadNumber(IoElementType type, VARIANT* v, LONG t) override {
    if (v != nullptr && type == kIoReal64) v->dblVal = 2.5;
    if (v != nullptr && type == kIoInt32) v->lVal = integer;
    return Note(FormatC("ReadNumber(%d,%d)", type, t));
  }
  // Shows only whether an array was passed, not its contents.
  HRESULT WriteArray(IoElementType type, SAFEARRAY* a, bool fl, LONG t) override {
    return Note(FormatC("WriteArray(%d,%s,%d,%d)", type, a ? "array" : "null", fl, t));
  }
  // Creates a new one-element array of doubles on every call, whatever type was requested. The
  // caller has to destroy it; the requested type appears only in the recorded text.
  HRESULT ReadArray(IoElementType type, SAFEARRAY** a, LONG t) override {
    *a = SafeArrayCreateVector(VT_R8, 0, 1);
    return Note(FormatC("ReadArray(%d,%d)", type, t));
  }
};

}  // namespace framework_test
