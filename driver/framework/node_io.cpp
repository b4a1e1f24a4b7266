// The node's formatted instrument I/O: each operation asks for the node's I/O session and calls
// one or more of its operations. Without a session every operation returns the error the
// session accessor reported; nothing is thrown.
#include "driver/framework/driver.h"
#include "driver/framework/enum_tables.h"
#include "driver/framework/formatted_io.h"

namespace {

// Passed to the session wherever a method takes no time-out from its caller, and for the write
// step of the node-format reads.
constexpr LONG kDefaultTimeout = -2;

// An empty list yields empty text, so a node with no write or read format still makes its session
// call, with an empty format, and does not fail here.
std::string First(const std::vector<std::string>& list) {
  return list.empty() ? std::string() : list.front();
}

// Building a std::string from a null pointer is undefined, so a null format from a caller becomes
// empty text before it reaches the session.
std::string FormatText(const char* format) { return format == nullptr ? std::string() : format; }

// A COM element type as a session element type; false for one the session does not take.
bool ElementType(VARTYPE vt, bool text_allowed, IoElementType* out) {
  switch (vt) {
    case VT_UI1: *out = kIoUInt8; return true;
    case VT_I2: *out = kIoInt16; return true;
    case VT_I4: *out = kIoInt32; return true;
    case VT_R4: *out = kIoReal32; return true;
    case VT_R8: *out = kIoReal64; return true;
    // For text, *out is set even when the answer is false, so callers must go by the return value
    // and not by *out. The match is on the exact type: VT_I4 combined with VT_BYREF or VT_ARRAY
    // falls to the default and is refused.
    case VT_BSTR:
      *out = kIoText;
      return text_allowed;
    default: return false;
  }
}

// Reverse of ElementType, used to tag an array result with its COM type. A value outside the
// enumeration, such as 3, gives VT_EMPTY.
VARTYPE VarTypeOf(IoElementType type) {
  switch (type) {
    case kIoUInt8: return VT_UI1;
    case kIoInt16: return VT_I2;
    case kIoInt32: return VT_I4;
    case kIoReal32: return VT_R4;
    case kIoReal64: return VT_R8;
    case kIoText: return VT_BSTR;
  }
  return VT_EMPTY;
}

}  // namespace

// Runs `steps` on the node's session; a node without one returns the accessor's error.
template <class Steps>
static HRESULT WithSession(CNode* node, Steps steps) {
  HRESULT hr = S_OK;
  IFormattedIoSession* io = node->GetIoSession(&hr);
  // A null session must never look like success, because the steps did not run. If the accessor
  // left the result at S_OK, E_FAIL is returned in its place.
  if (io == nullptr) return FAILED(hr) ? hr : E_FAIL;
  return steps(*io);
}

// A write followed by the end-of-message flush when the write succeeded.
static HRESULT Flushed(IFormattedIoSession& io, HRESULT written, LONG timeout = kDefaultTimeout) {
  // After a failed write nothing is flushed and the write's own error comes back. After a
  // successful one the flush decides the result, so a success code such as S_FALSE from the write
  // is not passed on.
  if (FAILED(written)) return written;
  return io.FlushWrite(true, timeout);
}

// ---- Node-format operations ----

HRESULT CNode::NodePrintf(std::span<const VARIANT> args) {
  // The lambda may capture locals and arguments by reference because WithSession runs it before
  // returning and does not keep it.
  return WithSession(this, [&](IFormattedIoSession& io) {
    return Flushed(io, io.Printf(First(commandPrefixes), args, kDefaultTimeout));
  });
}

HRESULT CNode::NodeWriteString() {
  return WithSession(this, [&](IFormattedIoSession& io) {
    // The flush is requested through the session call's own flag, so no Flushed step follows.
    return io.WriteString(First(commandPrefixes), true, kDefaultTimeout);
  });
}

HRESULT CNode::NodePrintfEx(std::span<const VARIANT> args) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    return Flushed(io, io.PrintfEx(First(commandPrefixes), args, kDefaultTimeout));
  });
}

HRESULT CNode::NodeWriteStringEx() {
  return WithSession(this, [&](IFormattedIoSession& io) {
    return io.WriteStringEx(First(commandPrefixes), true, kDefaultTimeout);
  });
}

HRESULT CNode::NodeQueryf(std::span<const VARIANT> args, std::span<VARIANT> outputs, LONG timeout) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    // The caller's time-out applies separately to the write, the flush and the read. With 2000,
    // each of the three gets 2000, so the whole query can last longer than that.
    HRESULT hr = Flushed(io, io.PrintfEx(First(commandPrefixes), args, timeout), timeout);
    if (FAILED(hr)) return hr;
    return io.Scanf(First(commandSuffixes), outputs, timeout);
  });
}

// ---- Session passthroughs ----

HRESULT CNode::IoClear() {
  return WithSession(this, [](IFormattedIoSession& io) { return io.Clear(); });
}

HRESULT CNode::IoReadStatusByte(LONG* status) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    // The session delivers a SHORT, which is widened into the caller's LONG. With a null `status`
    // the read still takes place and its value is dropped; on failure *status stays untouched.
    SHORT value = 0;
    HRESULT hr = io.ReadStatusByte(&value);
    if (SUCCEEDED(hr) && status != nullptr) *status = value;
    return hr;
  });
}

HRESULT CNode::IoSetTimeout(LONG milliseconds) {
  return WithSession(this, [&](IFormattedIoSession& io) { return io.SetTimeout(milliseconds); });
}

HRESULT CNode::IoGetTimeout(LONG* milliseconds) {
  return WithSession(this, [&](IFormattedIoSession& io) { return io.GetTimeout(milliseconds); });
}

// ---- Node-format reads ----

HRESULT CNode::NodeReadString(std::string* text, LONG timeout) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    // The write must succeed before the read starts, since otherwise there would be no answer to
    // wait for. `timeout` governs only the read.
    HRESULT hr = io.WriteStringEx(First(commandPrefixes), true, kDefaultTimeout);
    return FAILED(hr) ? hr : io.ReadString(text, timeout);
  });
}

HRESULT CNode::NodeReadStringEx(std::string* text, LONG timeout) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    HRESULT hr = io.WriteStringEx(First(commandPrefixes), true, kDefaultTimeout);
    return FAILED(hr) ? hr : io.ReadStringEx(text, timeout);
  });
}

HRESULT CNode::NodeReadNumber(IoElementType type, VARIANT* value, LONG timeout) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    HRESULT hr = io.WriteStringEx(First(commandPrefixes), true, kDefaultTimeout);
    return FAILED(hr) ? hr : io.ReadNumber(type, value, timeout);
  });
}

// Only reads: the command that causes the answer must already have been sent. `option` goes to the
// session in the place where the other reads pass their time-out. The output is cleared first, so
// every later failure leaves it at VARIANT_FALSE.
HRESULT CNode::ReadVariantBool(VARIANT_BOOL* value, LONG option) {
  if (value == nullptr) return E_POINTER;
  *value = 0;
  std::string text;
  HRESULT hr = WithSession(this, [&](IFormattedIoSession& io) { return io.ReadString(&text, option); });
  if (FAILED(hr)) return hr;
  // Bounds both what the converter sees and what the error message quotes: of a 1500-character
  // answer, the first 1024 are used.
  if (text.size() > 1024) text.resize(1024);
  LONG converted = 0;
  if (ConvertResponse(GetVariantBoolConverter(), text, &converted)) {
    *value = static_cast<VARIANT_BOOL>(converted);
    return S_OK;
  }
  const CCallContext* context = nullptr;
  // The context only supplies the method name for the message. If fetching it throws HresultError,
  // the pointer stays null and the unrecognized answer is still reported, with an empty name.
  try {
    context = GetCallContext();
  } catch (const HresultError&) {
  }
  std::string method = context == nullptr ? std::string() : context->QualifiedName;
  return ReportErrorWithText(
      kMsgUnexpectedResponse,
      FormatC("Method %s received unrecognized string '%s'.", method.c_str(), text.c_str()), {});
}

// ---- Formatted writes ----

HRESULT CNode::Printf(const char* format, std::span<const VARIANT> args) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    return Flushed(io, io.Printf(FormatText(format), args, kDefaultTimeout));
  });
}

HRESULT CNode::PrintfEx(const char* format, std::span<const VARIANT> args) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    return Flushed(io, io.PrintfEx(FormatText(format), args, kDefaultTimeout));
  });
}

HRESULT CNode::FormatValue(const std::string& text, LONG count, const void* value, LONG last) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    // Uses a fixed format and has no Flushed step here, unlike Printf and PrintfEx.
    return io.FormatValue(text, "%#$Cs", count, value, last);
  });
}

// ---- Typed writes ----

HRESULT CNode::WriteNumber(IoElementType type, const VARIANT& value, LONG timeout) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    return io.WriteNumber(type, value, true, timeout);
  });
}

// ---- Formatted queries ----

HRESULT CNode::QueryString(const char* format, std::span<const VARIANT> args, std::string* text) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    HRESULT hr = Flushed(io, io.PrintfEx(FormatText(format), args, kDefaultTimeout));
    return FAILED(hr) ? hr : io.ReadStringEx(text, kDefaultTimeout);
  });
}

HRESULT CNode::QueryNumber(IoElementType type, const char* format, std::span<const VARIANT> args,
                           VARIANT* value) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    HRESULT hr = Flushed(io, io.PrintfEx(FormatText(format), args, kDefaultTimeout));
    return FAILED(hr) ? hr : io.ReadNumber(type, value, kDefaultTimeout);
  });
}

// ---- Direct forwards ----

HRESULT CNode::WriteString(const std::string& text, bool flush) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    return io.WriteString(text, flush, kDefaultTimeout);
  });
}

HRESULT CNode::WriteArray(IoElementType type, SAFEARRAY* values) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    return io.WriteArray(type, values, true, kDefaultTimeout);
  });
}

HRESULT CNode::ReadStringRaw(std::string* text, bool keep_termination) {
  return WithSession(this, [&](IFormattedIoSession& io) {
    // With `keep_termination` the session's current termination setting applies to the read and is
    // not touched.
    if (keep_termination) return io.ReadString(text, kDefaultTimeout);
    std::string saved;
    HRESULT hr = io.GetTermination(&saved);
    if (FAILED(hr)) return hr;
    hr = io.SetTermination("");
    if (FAILED(hr)) return hr;
    hr = io.ReadString(text, kDefaultTimeout);
    // The saved termination is put back whether or not the read succeeded, because the setting
    // belongs to the session and would affect later reads. The read's result is the one returned.
    io.SetTermination(saved);
    return hr;
  });
}

HRESULT CNode::WriteVariant(const VARIANT& value, bool flush) {
  IoElementType type;
  // The type is checked before the session is requested, so text or an unsupported type gives
  // E_INVALIDARG even on a node without a session. `type` is set once this check passes.
  if (value.vt == VT_BSTR || !ElementType(value.vt, false, &type)) return E_INVALIDARG;
  return WithSession(this, [&](IFormattedIoSession& io) {
    return io.WriteNumber(type, value, flush, kDefaultTimeout);
  });
}

// ---- Reads and array transfers ----

HRESULT CNode::ReadReal64Variant(VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  // Clearing releases what the caller's variant held, so it must be initialized beforehand. It
  // stays VT_EMPTY if the session is missing or the read fails.
  VariantClear(value);
  return WithSession(this, [&](IFormattedIoSession& io) {
    // Reading into a local keeps a half-filled result of a failed read away from the caller.
    VARIANT read;
    VariantInit(&read);
    read.vt = VT_R8;
    HRESULT hr = io.ReadNumber(kIoReal64, &read, kDefaultTimeout);
    if (SUCCEEDED(hr)) {
      value->vt = VT_R8;
      value->dblVal = read.dblVal;
    }
    return hr;
  });
}

HRESULT CNode::ReadArray(VARTYPE vt, SAFEARRAY** values) {
  IoElementType type;
  if (!ElementType(vt, false, &type)) return E_INVALIDARG;
  return WithSession(this, [&](IFormattedIoSession& io) {
    return io.ReadArray(type, values, kDefaultTimeout);
  });
}

HRESULT CNode::ReadArrayOrText(VARTYPE vt, SAFEARRAY** values) {
  IoElementType type;
  if (!ElementType(vt, true, &type)) return E_INVALIDARG;
  return WithSession(this, [&](IFormattedIoSession& io) {
    return io.ReadArray(type, values, kDefaultTimeout);
  });
}

HRESULT CNode::ReadArrayVariant(VARTYPE vt, VARIANT* values) {
  if (values == nullptr) return E_POINTER;
  IoElementType type;
  if (!ElementType(vt, true, &type)) return E_INVALIDARG;
  return WithSession(this, [&](IFormattedIoSession& io) {
    SAFEARRAY* array = nullptr;
    HRESULT hr = io.ReadArray(type, &array, kDefaultTimeout);
    if (SUCCEEDED(hr)) {
      // The old content is released only after a successful read, so a failure leaves the caller's
      // variant as it was, unlike in ReadReal64Variant.
      VariantClear(values);
      // VT_R8 (5) becomes VT_ARRAY | VT_R8, which is 0x2005. The array then belongs to the
      // variant, and the caller's VariantClear destroys it.
      values->vt = static_cast<VARTYPE>(VT_ARRAY | VarTypeOf(type));
      values->parray = array;
    }
    return hr;
  });
}

HRESULT CNode::WriteArrayVariant(IoElementType type, const VARIANT& values) {
  // A by-reference variant holds the address of the array pointer, so it needs one more
  // dereference; a null address gives a null array. `values` must hold an array, as only the
  // VT_BYREF bit is examined here. The variant keeps ownership.
  SAFEARRAY* array = (values.vt & VT_BYREF) != 0
                         ? (values.pparray == nullptr ? nullptr : *values.pparray)
                         : values.parray;
  return WithSession(this, [&](IFormattedIoSession& io) {
    return io.WriteArray(type, array, true, kDefaultTimeout);
  });
}

// ---- Settings ----

HRESULT CNode::IoFlushWrite(bool send_end, LONG timeout) {
  return WithSession(this, [&](IFormattedIoSession& io) { return io.FlushWrite(send_end, timeout); });
}

HRESULT CNode::IoSetNumberFormat(LONG mode) {
  // Maps 16, 32 and 48 to the session codes 0, 1 and 2. Any other mode, for example 8, becomes -1
  // and is refused before the session is requested.
  LONG code = mode == 16 ? 0 : mode == 32 ? 1 : mode == 48 ? 2 : -1;
  if (code < 0) return E_INVALIDARG;
  return WithSession(this, [&](IFormattedIoSession& io) { return io.SetNumberFormat(code); });
}
