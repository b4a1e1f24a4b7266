/*
 * Keeps one error object per thread and supplies the object that is put there. One object serves
 * both interfaces: a method fills it through ICreateErrorInfo, then stores it as IErrorInfo with
 * SetErrorInfo, and the caller on the same thread takes it out with GetErrorInfo. The slot is
 * thread-local and so needs no lock.
 */
#include "platform/com/errorinfo.h"

#include <string>

namespace {

class ErrorObject : public ComObjectRoot, public IErrorInfo, public ICreateErrorInfo {
 public:
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<ErrorObject, IErrorInfo>(),
                                               InterfaceEntry::Of<ErrorObject, ICreateErrorInfo>()};
    return table;
  }

  HRESULT GetGUID(GUID* out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return Copy(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return Copy(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return Copy(help_file_, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = help_context_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID guid) override {
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(LPCOLESTR text) override { return Keep(text, &source_); }
  HRESULT SetDescription(LPCOLESTR text) override { return Keep(text, &description_); }
  HRESULT SetHelpFile(LPCOLESTR text) override { return Keep(text, &help_file_); }
  HRESULT SetHelpContext(DWORD context) override {
    help_context_ = context;
    return S_OK;
  }

 private:
  // Text that was not set is reported as S_OK with a null BSTR, so a null result alone does not
  // mean failure. The caller frees the copy.
  static HRESULT Copy(const Bstr& text, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (text.Get() == nullptr) return S_OK;
    *out = SysAllocStringLen(text.Get(), SysStringLen(text.Get()));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
  }
  // Null text clears the field. A null copy of real text means memory ran out, and the old text
  // then stays. Otherwise the assignment swaps the strings, and the temporary frees the old one.
  static HRESULT Keep(LPCOLESTR text, Bstr* into) {
    BSTR copy = SysAllocString(text);
    if (text != nullptr && copy == nullptr) return E_OUTOFMEMORY;
    *into = Bstr(copy);
    return S_OK;
  }

  GUID guid_;
  Bstr source_;
  Bstr description_;
  Bstr help_file_;
  DWORD help_context_ = 0;
};

// Whatever is still in the slot is released when the thread ends.
thread_local ComPtr<IErrorInfo> thread_error;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  ComObject<ErrorObject>* object = nullptr;
  HRESULT hr = ComObject<ErrorObject>::CreateInstance(&object);
  // On failure `*out` is already null.
  if (FAILED(hr)) return hr;
  *out = object;  // the reference CreateInstance gave
  return S_OK;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  ComPtr<IErrorInfo>& slot = thread_error;
  // Every successful call clears the slot, which is nearly always clear already.
  if (info == nullptr && slot.Get() == nullptr) return S_OK;
  ComPtr<IErrorInfo> old = std::move(slot);
  slot = ComPtr<IErrorInfo>(info);
  return S_OK;  // `old` is released here, after the slot holds the new object
}

// The slot's reference moves to the caller, so a second call in a row gives S_FALSE. A refused
// call leaves the slot as it was.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** out) {
  if (out == nullptr || reserved != 0) return E_INVALIDARG;
  *out = thread_error.Detach();
  return *out == nullptr ? S_FALSE : S_OK;
}
