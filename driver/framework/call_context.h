// Call contexts: which COM method is running, for the error reports made deep inside it.
//
// Every COM method has one CCallContext, built on its first call and shared by every later
// call. A method wrapper holds its object's lock, pushes the context on the driver root for the
// whole call and pops it on every way out; CallScope does the three in order:
//
//   static const CCallContext context(IIviDriverOperation::kIid, "IIviDriverOperation", "put_Cache");
//   CallScope scope(&objectLock, GetDriver(), context);
//   return ExceptionBarrier([&] { return Body(val); });
//
// The stacks are kept per thread within a root, so a call made through an item object on one
// thread never sees, pops or reports the descriptor of a call on another thread.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "platform/com/system.h"
#include "platform/com/types.h"

// An HRESULT raised as an exception (by GetCallContext on an empty stack, for one).
class HresultError : public std::exception {
 public:
  explicit HresultError(HRESULT code) : code_(code) {}
  HRESULT code() const { return code_; }
  const char* what() const noexcept override { return "HRESULT failure"; }

 private:
  HRESULT code_;
};

class CCallContext {
 public:
  CCallContext(const IID& interface_id, std::string interface_name, std::string method_name);

  const IID InterfaceId;
  const std::string InterfaceName;
  const std::string MethodName;
  // InterfaceName "." member, the member being MethodName without a leading "put_" or "get_".
  const std::string QualifiedName;
};

// Answers the innermost running method of the calling thread.
class ICallContextProvider {
 public:
  // The innermost context; HresultError(E_FAIL) when no call is in progress.
  virtual const CCallContext* GetCallContext() = 0;

 protected:
  ~ICallContextProvider() = default;
};

class CDriver;

void PushCallContext(CDriver* root, const CCallContext* context);
// Removes the calling thread's innermost context; HresultError(E_FAIL) when there is none.
void PopCallContext(CDriver* root);

// Holds a pushed context for one call whose object lock the caller already holds: push, and on
// every exit pop. A null root (an item whose driver has closed) pushes nothing.
class ContextScope {
 public:
  ContextScope(CDriver* root, const CCallContext& context);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  CDriver* root_;
};

// Holds an object lock and a pushed context for one call: lock, push, and on every exit pop,
// then unlock. A null root pushes nothing.
class CallScope {
 public:
  CallScope(CRITICAL_SECTION* object_lock, CDriver* root, const CCallContext& context);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  CRITICAL_SECTION* lock_;
  CDriver* root_;
};

// Runs a COM method body so that no exception leaves it: running out of memory gives
// E_OUTOFMEMORY, an HresultError its code, anything else E_UNEXPECTED.
template <class Body>
HRESULT ExceptionBarrier(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const HresultError& e) {
    return e.code();
  } catch (...) {
    return E_UNEXPECTED;
  }
}
