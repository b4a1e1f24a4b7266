// The IVI-C functions of a session's life and of its errors and lock: opening and closing go to
// the bridge, the rest straight to the session library.
#include "driver/ivic/ZELKScanner.h"
#include "driver/ivic/bridge.h"
#include "platform/ivi/session.h"

using ivic::Guarded;

extern "C" {

ViStatus ZELKScanner_init(ViRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset, ViSession* Vi) {
  if (Vi == nullptr) return ZELKSCANNER_ERROR_NULL_POINTER;
  return ZELKScanner_InitWithOptions(ResourceName, IdQuery, Reset, "", Vi);
}

ViStatus ZELKScanner_InitWithOptions(ViRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset,
                                     ViConstString OptionString, ViSession* Vi) {
  return Guarded(
      0, [&] { return ivic::OpenDriverSession(ResourceName, IdQuery, Reset, OptionString, Vi); });
}

ViStatus ZELKScanner_close(ViSession Vi) {
  return Guarded(Vi, [&] { return ivic::CloseDriverSession(Vi); });
}

ViStatus ZELKScanner_GetError(ViSession Vi, ViStatus* ErrorCode, ViInt32 BufferSize,
                              ViChar Description[]) {
  return IviSession_GetError(Vi, BufferSize, ErrorCode, Description);
}

ViStatus ZELKScanner_ClearError(ViSession Vi) { return IviSession_ClearError(Vi); }

ViStatus ZELKScanner_LockSession(ViSession Vi, ViBoolean* CallerHasLock) {
  return IviSession_Lock(Vi, CallerHasLock);
}

ViStatus ZELKScanner_UnlockSession(ViSession Vi, ViBoolean* CallerHasLock) {
  return IviSession_Unlock(Vi, CallerHasLock);
}

ViStatus ZELKScanner_error_message(ViSession /*Vi*/, ViStatus ErrorCode, ViChar ErrorMessage[]) {
  constexpr ViInt32 kFixedSize = 256;
  // The text is a constant of the table: the copy allocates nothing and cannot throw.
  (void)platform::CopyToViBuffer(ivic::GetIviCErrorMessage(ErrorCode), ErrorMessage, kFixedSize);
  return VI_SUCCESS;
}

}  // extern "C"
