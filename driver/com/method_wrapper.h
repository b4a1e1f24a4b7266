// The method wrapper: the one skeleton that every COM member of the driver and its items enters
// through. The generated interface entries (gen_entries.h) call it with the member's facts:
//
//   HRESULT get_Delay(double* val) override {
//     static const CCallContext context(IZELKScanner::kIid, "IZELKScanner", "get_Delay");
//     return com::RunWrapper(Self(), context, com::kInitCheck, {{val, "val"}},
//                            [&](CTraceManager* traces, HRESULT* result) {
//       *val = 0.0;
//       CMethodTrace trace(traces, "IZELKScanner", "get_Delay", result,
//                          {CTraceParameter::OutDouble("val", val)});
//       if (*result >= 0) *result = Self()->IZELKScanner_get_Delay(val);
//     });
//   }
//
// In order: the object's lock, the call context pushed on the driver root, the initialisation
// check (message 0x0c), the thread's error information cleared, the NULL tests in signature order
// (message 0x16 naming the method and the parameter), then the traced part, which zeroes an
// [out,retval], records the parameters, starts the trace and runs the body. The context is popped
// and the lock left on every way out; an exception from the body, the records or the trace
// writer is turned into an HRESULT after that, so none leaves the wrapper.
//
// An item whose driver has closed has no root to push on, report through or trace to: its
// wrapper answers 0x8004701D with error information made here, before any of that.
#pragma once

#include <initializer_list>

#include "driver/framework/call_context.h"
#include "driver/framework/error_reporter.h"
#include "driver/framework/method_trace.h"
#include "driver/framework/node.h"
#include "platform/com/errorinfo.h"
#include "platform/com/system.h"

namespace com {

inline constexpr bool kInitCheck = true;
inline constexpr bool kNoInitCheck = false;

// A pointer parameter the wrapper tests for NULL, with the name the message gives it.
struct PointerArg {
  const void* pointer;
  const char* name;
};

// The ProgID of the driver class (its versioned one, as the driver's own error information names
// it), the source of the error information of a detached item.
inline constexpr char kDriverProgId[] = "ZELKScanner.ZELKScanner.1";

// Sets the thread's error information for a call on an item whose driver has closed and answers
// the message-0x0c HRESULT.
HRESULT ReportDetached(const CCallContext& context);

template <class Object, class Traced>
HRESULT RunWrapper(Object* object, const CCallContext& context, bool init_check,
                   std::initializer_list<PointerArg> pointers, Traced&& traced) noexcept {
  return ExceptionBarrier([&]() -> HRESULT {
    CriticalSectionLock lock(object->ObjectLock());
    CDriver* root = object->GetDriver();
    if (root == nullptr) return ReportDetached(context);
    CallScope scope(object->ObjectLock(), root, context);
    if (init_check && !object->IsInitialized()) return object->ReportError(kMsgNotConnected, {});
    SetErrorInfo(0, nullptr);
    for (const PointerArg& arg : pointers) {
      if (arg.pointer == nullptr) {
        return object->ReportError(kMsgNullPointer, {context.MethodName, arg.name});
      }
    }
    HRESULT result = S_OK;
    traced(object->GetTraceManager(), &result);
    return result;
  });
}

// The bare entry of a member that describes the driver alone (get_Vendor): the object's lock and
// the NULL test, no context, no init check, no trace. A NULL result pointer is reported as by a
// wrapper (message 0x16 naming the method and "val"), its context pushed for that report only.
template <class Object, class Body>
HRESULT RunBare(Object* object, const CCallContext& context, const void* pointer,
                Body&& body) noexcept {
  return ExceptionBarrier([&]() -> HRESULT {
    CriticalSectionLock lock(object->ObjectLock());
    if (pointer == nullptr) {
      CallScope scope(object->ObjectLock(), object->GetDriver(), context);
      return object->ReportError(kMsgNullPointer, {context.MethodName, "val"});
    }
    return body();
  });
}

}  // namespace com
