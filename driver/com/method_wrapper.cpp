/*
 * Makes COM error information by hand for a call with no driver to report through, and returns the
 * matching HRESULT.
 */
#include "driver/com/method_wrapper.h"

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace com {

HRESULT ReportDetached(const CCallContext& context) {
  const HRESULT code = MessageHresult(kMsgNotConnected);
  const MessageEntry* entry = FindMessage(kMsgNotConnected);
  ComPtr<ICreateErrorInfo> info;
  // Without a table entry or error object the code goes back alone, and the thread's earlier error
  // information stays.
  if (entry == nullptr || FAILED(CreateErrorInfo(info.Put()))) return code;
  const std::u16string source = Utf16FromUtf8(kDriverProgId);
  const std::u16string text = Utf16FromUtf8(std::string(entry->text));
  info->SetGUID(context.InterfaceId);
  info->SetSource(source.c_str());
  info->SetDescription(text.c_str());
  ComPtr<IErrorInfo> error;
  if (SUCCEEDED(info->QueryInterface(IErrorInfo::kIid, error.PutVoid()))) {
    // The thread holds its own reference, so the local pointers can go.
    SetErrorInfo(0, error.Get());
  }
  return code;
}

}  // namespace com
