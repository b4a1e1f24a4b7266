/*
 * Wraps the dynamic loader so that null arguments, and an empty file name, give null.
 */
#include "platform/dnssd/dnssd.h"

#include <dlfcn.h>

namespace platform {

void* OpenLibrary(const char* file) {
  // dlopen(nullptr) would succeed with the main program's handle.
  if (file == nullptr || *file == '\0') return nullptr;
  return dlopen(file, RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

}  // namespace platform
