// The formatted I/O session a node may talk to a message-based instrument through. The session
// itself lies outside the framework (this driver has none; see CDriver::GetIoSession); these are
// the operations the node's I/O family calls on one, each given a time-out in milliseconds
// (-2: the session's own default).
#pragma once

#include <span>
#include <string>

#include "driver/framework/node.h"
#include "platform/com/variant.h"

class IEnumFormatter;

class IFormattedIoSession {
 public:
  virtual ~IFormattedIoSession() = default;

  virtual HRESULT Open(const std::string& resource, IInstrErrorPoller* poller,
                       IErrorReporter* reporter, IEnumFormatter* formatter) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Clear() = 0;
  virtual HRESULT ReadStatusByte(SHORT* status) = 0;
  virtual HRESULT SetTimeout(LONG milliseconds) = 0;
  virtual HRESULT GetTimeout(LONG* milliseconds) = 0;
  // 0, 1 or 2.
  virtual HRESULT SetNumberFormat(LONG mode) = 0;
  virtual HRESULT FlushWrite(bool send_end, LONG timeout) = 0;
  // Two forms of formatted write.
  virtual HRESULT Printf(const std::string& format, std::span<const VARIANT> args, LONG timeout) = 0;
  virtual HRESULT PrintfEx(const std::string& format, std::span<const VARIANT> args, LONG timeout) = 0;
  virtual HRESULT Scanf(const std::string& format, std::span<VARIANT> outputs, LONG timeout) = 0;
  virtual HRESULT FormatValue(const std::string& text, const std::string& format, LONG count,
                              const void* value, LONG last) = 0;
  // Two forms of text write and read.
  virtual HRESULT WriteString(const std::string& text, bool flush, LONG timeout) = 0;
  virtual HRESULT WriteStringEx(const std::string& text, bool flush, LONG timeout) = 0;
  virtual HRESULT ReadString(std::string* text, LONG timeout) = 0;
  virtual HRESULT ReadStringEx(std::string* text, LONG timeout) = 0;
  // The text the session ends its reads at.
  virtual HRESULT GetTermination(std::string* text) = 0;
  virtual HRESULT SetTermination(const std::string& text) = 0;
  // Typed scalars: the VARIANT carries the element type's value.
  virtual HRESULT WriteNumber(IoElementType type, const VARIANT& value, bool flush, LONG timeout) = 0;
  virtual HRESULT ReadNumber(IoElementType type, VARIANT* value, LONG timeout) = 0;
  // Typed arrays.
  virtual HRESULT WriteArray(IoElementType type, SAFEARRAY* values, bool flush, LONG timeout) = 0;
  virtual HRESULT ReadArray(IoElementType type, SAFEARRAY** values, LONG timeout) = 0;
};
