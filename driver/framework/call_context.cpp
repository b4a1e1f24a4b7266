#include "driver/framework/call_context.h"

#include "driver/framework/driver.h"

namespace {

std::string MemberName(const std::string& method) {
  if (method.compare(0, 4, "put_") == 0 || method.compare(0, 4, "get_") == 0) {
    return method.substr(4);
  }
  return method;
}

}  // namespace

CCallContext::CCallContext(const IID& interface_id, std::string interface_name,
                           std::string method_name)
    : InterfaceId(interface_id),
      InterfaceName(std::move(interface_name)),
      MethodName(std::move(method_name)),
      QualifiedName(InterfaceName + "." + MemberName(MethodName)) {}

void PushCallContext(CDriver* root, const CCallContext* context) { root->PushContext(context); }

void PopCallContext(CDriver* root) { root->PopContext(); }

ContextScope::ContextScope(CDriver* root, const CCallContext& context) : root_(root) {
  if (root_ != nullptr) PushCallContext(root_, &context);
}

ContextScope::~ContextScope() {
  if (root_ != nullptr) {
    try {
      PopCallContext(root_);
    } catch (...) {
      // The push of this scope is what is popped; an empty stack cannot happen here.
    }
  }
}

CallScope::CallScope(CRITICAL_SECTION* object_lock, CDriver* root, const CCallContext& context)
    : lock_(object_lock), root_(root) {
  EnterCriticalSection(lock_);
  if (root_ != nullptr) {
    try {
      PushCallContext(root_, &context);
    } catch (...) {
      LeaveCriticalSection(lock_);
      throw;
    }
  }
}

CallScope::~CallScope() {
  if (root_ != nullptr) {
    try {
      PopCallContext(root_);
    } catch (...) {
      // The push of this scope is what is popped; an empty stack cannot happen here.
    }
  }
  LeaveCriticalSection(lock_);
}
