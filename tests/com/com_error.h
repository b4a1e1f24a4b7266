// What a COM client sees after a call: the failures the tests expect, and the calling thread's
// error information, taken.
//
//   EXPECT_EQ(dmm->put_Range(10.0), com_test::kNotConnected);
//   EXPECT_EQ(com_test::TakeError().guid, IZELKScannerDmm::kIid);
#pragma once

#include <string>

#include "platform/com/errorinfo.h"

namespace com_test {

// "A connection to the instrument has not been established."
inline constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x8004701D);

// The thread's error information, taken (cleared): present is false, and the rest empty, when
// there was none.
struct ErrorSeen {
  bool present = false;
  std::string description, source;
  GUID guid{};
};

inline ErrorSeen TakeError() {
  ErrorSeen seen;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK) return seen;
  seen.present = true;
  Bstr text, source;
  info->GetDescription(text.Put());
  info->GetSource(source.Put());
  info->GetGUID(&seen.guid);
  seen.description = text.Utf8();
  seen.source = source.Utf8();
  return seen;
}

// The thread's error description, taken ("" when there is none).
inline std::string TakeDescription() { return TakeError().description; }

}  // namespace com_test
