// The cost of parsing arbitrary repeated-capability selectors, as a get and as a set: the parse
// reads each piece and element of the text once and looks for repeated paths among at most
// kMaxSelectorNames names, so its work and the bytes it allocates stay within a constant times
// the selector's length, plus what that one limit allows. A parse that built the names of its
// paths, or copied a long name or prefix once per path, would break the bound on short inputs.
#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/ivic/selector.h"

namespace {

// Bytes allocated while `counting` is set, by any thread (the parse runs on this one alone).
bool counting = false;
std::size_t allocated = 0;

void OnMalloc(const volatile void*, std::size_t bytes) {
  if (counting) allocated += bytes;
}
void OnFree(const volatile void*) {}

// Per byte of the text: pieces, elements and levels read once each.
constexpr std::size_t kWorkPerByte = 4;
// Per byte of the text: the pieces, items and levels kept, vectors growing by doubling included.
constexpr std::size_t kBytesPerByte = 512;
// Per name the repeat test may look at: its hash table's node and bucket.
constexpr std::size_t kBytesPerPathName = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A C caller's selector ends at its first NUL.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  const std::size_t length = text.size() + 1;
  for (bool allow_ranges : {false, true}) {
    ivic::RepCapSelector selector(text.c_str());
    allocated = 0;
    counting = true;
    (void)selector.Parse(allow_ranges);
    counting = false;
    if (selector.Work() > kWorkPerByte * length + ivic::kMaxSelectorNames) __builtin_trap();
    if (allocated > kBytesPerByte * length + kBytesPerPathName * ivic::kMaxSelectorNames) {
      __builtin_trap();
    }
  }
  return 0;
}
