#include "driver/ivic/bridge.h"

#include <atomic>
#include <cstdint>

#include "driver/com/gen_interfaces.h"
#include "driver/com/server.h"
#include "platform/com/classes.h"
#include "platform/com/errorinfo.h"
#include "platform/com/git.h"
#include "platform/ivi/session.h"

namespace ivic {
namespace {

constexpr ViStatus kNoTable = ZELKSCANNER_ERROR_CANNOT_RECOVER;
constexpr const char* kNoTableText = "Could not access global interface table.";

// Set once this layer has initialised COM on the thread; never undone.
thread_local bool thread_com_initialized = false;

ViAddr CookieToData(DWORD cookie) {
  return reinterpret_cast<ViAddr>(static_cast<std::uintptr_t>(cookie));
}
DWORD DataToCookie(ViAddr data) {
  return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(data));
}

// The process's table. It lives as long as the process, so every call after the first that gets
// it takes the one kept here (with a reference that is never released, so the pointer handed out
// is not counted) instead of asking for it again; a failure is not kept, and the next call asks
// anew.
HRESULT GlobalTable(IGlobalInterfaceTable** table) {
  static std::atomic<IGlobalInterfaceTable*> kept{nullptr};
  if (IGlobalInterfaceTable* found = kept.load(std::memory_order_acquire)) {
    *table = found;
    return S_OK;
  }
  ComPtr<IGlobalInterfaceTable> made;
  const HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL,
                                      IGlobalInterfaceTable::kIid, made.PutVoid());
  if (FAILED(hr)) return hr;
  IGlobalInterfaceTable* none = nullptr;
  // The first to keep one keeps its reference; a table made by a racing call is released and
  // the kept one (in `none` after a failed exchange) handed out.
  if (kept.compare_exchange_strong(none, made.Get(), std::memory_order_acq_rel)) {
    *table = made.Detach();
  } else {
    *table = none;
  }
  return S_OK;
}

// A new driver object, COM joined first. The driver's classes are entered here too, so creation
// never depends on the library's load-time entry having been linked in.
HRESULT CreateDriver(ComPtr<IUnknown>* object) {
  HRESULT hr = EnsureThreadComInitialized();
  if (FAILED(hr)) return hr;
  com::EnterServerClasses();
  return CoCreateInstance(CLSID_ZELKScanner, nullptr, CLSCTX_ALL, IID_IUnknown, object->PutVoid());
}

}  // namespace

HRESULT EnsureThreadComInitialized() {
  if (thread_com_initialized) return S_OK;
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // A thread that lives in a single-threaded apartment keeps it.
  if (hr == RPC_E_CHANGED_MODE) return S_OK;
  if (hr == S_FALSE) {
    CoUninitialize();  // already joined by its owner: undo only our count
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  thread_com_initialized = true;
  return S_OK;
}

ViStatus GetSessionDriver(ViSession vi, REFIID iid, void** driver) {
  *driver = nullptr;
  if (FAILED(EnsureThreadComInitialized())) {
    return SetSessionError(vi, kNoTable, "Could not initialize COM.");
  }
  ViAddr data = nullptr;
  if (ViStatus status = platform::GetDataPtrWhenFree(vi, &data); status != VI_SUCCESS) {
    return status;
  }
  IGlobalInterfaceTable* table = nullptr;
  if (FAILED(GlobalTable(&table))) return SetSessionError(vi, kNoTable, kNoTableText);
  const HRESULT hr = table->GetInterfaceFromGlobal(DataToCookie(data), iid, driver);
  if (hr == E_NOINTERFACE) return HResultToViStatus(vi, hr);  // the object is there
  if (FAILED(hr)) {
    // A close on another thread since the cookie was read: the session goes before its cookie
    // (UnregisterSessionDriver), so a cookie already revoked is a session already gone.
    if (ViStatus status = platform::GetDataPtrWhenFree(vi, &data); status != VI_SUCCESS) {
      return status;
    }
    return SetSessionError(
        vi, kNoTable, "Could not retrieve pointer to IVI-COM driver from global interface table.");
  }
  return VI_SUCCESS;
}

ViStatus RegisterSessionDriver(IIviDriver* driver, ViSession* vi) {
  *vi = 0;
  if (ViStatus status = IviSession_New(vi); status != VI_SUCCESS) {
    return SetSessionError(0, status, GetIviCErrorMessage(status).data());
  }
  IGlobalInterfaceTable* table = nullptr;
  ViStatus status = VI_SUCCESS;
  const char* text = nullptr;
  DWORD cookie = 0;
  if (FAILED(GlobalTable(&table))) {
    status = kNoTable;
    text = kNoTableText;
  } else if (FAILED(table->RegisterInterfaceInGlobal(driver, IID_IUnknown, &cookie))) {
    status = kNoTable;
    text = "Could not register IVI-COM driver pointer in global interface table.";
  } else if ((status = IviSession_SetDataPtr(*vi, CookieToData(cookie))) != VI_SUCCESS) {
    text = GetIviCErrorMessage(status).data();
    (void)table->RevokeInterfaceFromGlobal(cookie);  // just registered: cannot be unknown
  } else {
    return VI_SUCCESS;
  }
  // Nobody can reach a session without its driver: it goes, and the failure is told on session 0.
  (void)IviSession_Dispose(*vi);  // made above, not handed out yet
  *vi = 0;
  return SetSessionError(0, status, text);
}

ViStatus UnregisterSessionDriver(ViSession vi) {
  ViAddr data = nullptr;
  if (ViStatus status = IviSession_GetDataPtr(vi, &data); status != VI_SUCCESS) return status;
  // The session goes first, so a call on another thread that read the cookie before finds the
  // session gone when the cookie is; a failure to revoke is then told on this thread's slot,
  // where GetError reads it for the handle.
  // A session disposed of meanwhile was closed by another thread, which revokes the cookie.
  if (ViStatus status = IviSession_Dispose(vi); status != VI_SUCCESS) return status;
  IGlobalInterfaceTable* table = nullptr;
  if (FAILED(GlobalTable(&table))) return SetSessionError(vi, kNoTable, kNoTableText);
  if (FAILED(table->RevokeInterfaceFromGlobal(DataToCookie(data)))) {
    return SetSessionError(vi, kNoTable,
                           "Could not remove IVI-COM driver pointer from global interface table.");
  }
  return VI_SUCCESS;
}

ViStatus OpenDriverSession(ViConstString resource, ViBoolean id_query, ViBoolean reset,
                           ViConstString options, ViSession* vi) {
  if (vi == nullptr) return ZELKSCANNER_ERROR_NULL_POINTER;
  *vi = 0;
  ComPtr<IUnknown> object;
  // Told on session 0 with what the failed creation left, so no older error stands for it.
  if (FAILED(CreateDriver(&object))) return SetSessionGenericError(0);
  ComPtr<IIviDriver> driver;
  if (HRESULT hr = object.As(&driver); FAILED(hr)) return HResultToViStatus(0, hr);
  Bstr resource_text = ToBstr(resource);
  Bstr option_text = ToBstr(options);
  HRESULT hr = driver->Initialize(resource_text.Get(), VariantBoolFromVi(id_query),
                                  VariantBoolFromVi(reset), option_text.Get());
  // A failed Initialize leaves no session: its error is told on session 0, and releasing the
  // object here destroys it.
  if (FAILED(hr)) return HResultToViStatus(0, hr);
  if (ViStatus status = RegisterSessionDriver(driver.Get(), vi); status != VI_SUCCESS) {
    // The driver is connected but nobody can reach it: close it before it goes.
    (void)driver->Close();
    (void)SetErrorInfo(0, nullptr);  // the registration's failure is the one told
    return status;
  }
  return HResultToViStatus(*vi, hr);
}

ViStatus CloseDriverSession(ViSession vi) {
  ComPtr<IUnknown> object;
  if (ViStatus status = GetSessionDriver(vi, IID_IUnknown, object.PutVoid());
      status != VI_SUCCESS) {
    return status;
  }
  ComPtr<IIviDriver> driver;
  HRESULT hr = object.As(&driver);
  if (SUCCEEDED(hr)) hr = driver->Close();
  // The session goes whatever Close answers, so its failure is told on the thread's slot, which
  // GetError reads for the handle once it is gone.
  ViStatus close_status = HResultToViStatus(0, hr);
  ViStatus unregister_status = UnregisterSessionDriver(vi);
  return close_status != VI_SUCCESS ? close_status : unregister_status;
}

ViStatus GetDriverIdentity(ViSession vi, IIviDriverIdentity** identity) {
  *identity = nullptr;
  if (vi != 0) {
    return GetSessionDriver(vi, IIviDriverIdentity::kIid, reinterpret_cast<void**>(identity));
  }
  ComPtr<IUnknown> object;
  if (FAILED(CreateDriver(&object))) return SetSessionGenericError(0);
  return HResultToViStatus(
      vi, object->QueryInterface(IIviDriverIdentity::kIid, reinterpret_cast<void**>(identity)));
}

Bstr ToBstr(ViConstString text) {
  if (text == nullptr) return Bstr();
  Bstr converted(text);
  if (converted.Get() == nullptr) throw std::bad_alloc();
  return converted;
}

ViStatus ReturnString(ViStatus status, BSTR value, ViChar* buffer, ViInt32 buffer_size) {
  if (status < VI_SUCCESS) return status;
  ViInt32 copied = CopyStringToViBuffer(value, buffer, buffer_size);
  return status != VI_SUCCESS ? status : copied;
}

void CopyToFixedBuffer(BSTR value, ViChar* buffer) {
  constexpr ViInt32 kFixedSize = 256;
  // The size a longer text would need is not the caller's status: the buffer size is fixed.
  (void)CopyStringToViBuffer(value, buffer, kFixedSize);
}

}  // namespace ivic
