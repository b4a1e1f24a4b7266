// The IVI-C session library: session handles with one pointer-sized data value, a lock and a last
// error each. The driver's IVI-C layer keeps nothing else per session.
//
//   ViSession vi = 0;
//   ViStatus status = IviSession_New(&vi);             // a non-zero handle, never handed out again
//   status = IviSession_SetDataPtr(vi, data);
//   ViBoolean has_lock = VI_FALSE;
//   IviSession_Lock(vi, &has_lock);                    // locks (the same thread may lock again)
//   IviSession_Lock(vi, &has_lock);                    // flag already set: nothing happens
//   IviSession_Unlock(vi, &has_lock);                  // releases the level the flag took
//   IviSession_SetError(vi, status, "what went wrong");
//   IviSession_GetError(vi, size, &code, buffer);      // reads and clears
//   IviSession_Dispose(vi);
//
// Errors are kept per session; session 0 and a handle that is not a live session address a slot
// of the calling thread instead. Every other function answers 0 or an unknown handle with
// kViErrorInvalidSession and records that on the calling thread's slot.
//
// Records are shared: a session disposed of while another thread is looking it up or waiting for
// its lock stays valid memory until that thread is done; the waiter gets kViErrorInvalidSession.
#pragma once

#include <string_view>

#include "platform/ivi/vi_types.h"

namespace platform {

inline constexpr ViStatus kViErrorInvalidSession = static_cast<ViStatus>(0xBFFA1190u);
inline constexpr ViStatus kViErrorNullPointer = static_cast<ViStatus>(0xBFFA0058u);
inline constexpr ViStatus kViErrorOutOfMemory = static_cast<ViStatus>(0xBFFA0056u);

// The IVI string-buffer rule for narrow text of length L: a NULL buffer or size 0 writes nothing
// and returns L + 1; a negative size or one of at least L + 1 copies the text and its NUL and
// returns 0; a size from 1 to L copies size - 1 bytes and a NUL and returns L + 1.
ViInt32 CopyToViBuffer(std::string_view text, ViChar* buffer, ViInt32 buffer_size);

// The data value of a session for one call on it: waits, as IviSession_Lock would, while another
// thread holds the session's lock, then reads the value without taking the lock, so that a call
// looks its session up once and under one mutex. A handle that is not live, or a session disposed
// of while waiting, gives kViErrorInvalidSession (recorded as IviSession_GetDataPtr does); NULL
// `data` kViErrorNullPointer.
ViStatus GetDataPtrWhenFree(ViSession vi, ViAddr* data);

}  // namespace platform

// A new session with no data, unlocked and without error. NULL `vi`: kViErrorNullPointer.
ViStatus IviSession_New(ViSession* vi);
// Ends the session; a thread waiting for its lock gives up with kViErrorInvalidSession.
ViStatus IviSession_Dispose(ViSession vi);
ViStatus IviSession_SetDataPtr(ViSession vi, ViAddr data);
// The value last set (NULL before any). NULL `data`: kViErrorNullPointer.
ViStatus IviSession_GetDataPtr(ViSession vi, ViAddr* data);
// Takes one level of the session's re-entrant lock, waiting while another thread holds it. With
// a flag: nothing when *caller_has_lock is already true, else lock and set it.
ViStatus IviSession_Lock(ViSession vi, ViBoolean* caller_has_lock);
// Releases one level. With a flag: nothing when *caller_has_lock is false, else unlock and clear
// it. A thread that holds no level gets VI_ERROR, recorded on the session.
ViStatus IviSession_Unlock(ViSession vi, ViBoolean* caller_has_lock);
// Replaces the last error; a NULL description is the empty text.
ViStatus IviSession_SetError(ViSession vi, ViStatus code, ViConstString description);
// Writes the last error's code (when `code` is not NULL) and text by the string-buffer rule and
// clears it; a size-only query (NULL buffer or size 0) clears nothing. Returns the rule's result.
ViStatus IviSession_GetError(ViSession vi, ViInt32 buffer_size, ViStatus* code,
                             ViChar description[]);
ViStatus IviSession_ClearError(ViSession vi);
