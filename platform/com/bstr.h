// BSTR: length-prefixed, NUL-ended UTF-16 strings, and the text conversions of the driver.
//
// A BSTR points at the first character; the 32-bit byte length sits just before it and a NUL
// follows the last character, so embedded NULs survive. A null BSTR reads as "". Every "code
// page" conversion of the driver is UTF-8; ill-formed sequences become U+FFFD.
//
//   BSTR s = BstrFromUtf8("Ω 10 kΩ");
//   std::string back = Utf8FromBstr(s);
//   SysFreeString(s);
//
//   Bstr owned(BstrFromUtf8("x"));   // frees on scope exit
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/types.h"

using BSTR = OLECHAR*;

// A new BSTR of the text up to its NUL (null text: a null BSTR); null when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `length` characters copied from `text` (zeros when `text` is null).
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Frees a BSTR; null is allowed.
void SysFreeString(BSTR text);
// Characters in the BSTR, embedded NULs included; 0 for null.
UINT SysStringLen(BSTR text);

// ---- Text conversion -----------------------------------------------------------------------

std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

// A new BSTR holding the UTF-8 text (never null unless memory runs out).
BSTR BstrFromUtf8(std::string_view text);
// The BSTR's characters as UTF-8; a null BSTR gives "".
std::string Utf8FromBstr(BSTR text);
// The BSTR's characters; a null BSTR gives an empty view.
std::u16string_view BstrView(BSTR text);

// An owned BSTR, freed when it goes.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(BSTR adopt) : s_(adopt) {}
  explicit Bstr(std::string_view utf8) : s_(BstrFromUtf8(utf8)) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
  Bstr& operator=(Bstr&& other) noexcept {
    std::swap(s_, other.s_);
    return *this;
  }
  ~Bstr() { SysFreeString(s_); }

  BSTR Get() const { return s_; }
  BSTR Detach() { return std::exchange(s_, nullptr); }
  BSTR* Put() {
    SysFreeString(std::exchange(s_, nullptr));
    return &s_;
  }
  std::string Utf8() const { return Utf8FromBstr(s_); }

 private:
  BSTR s_ = nullptr;
};
