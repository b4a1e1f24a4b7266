// The instrument functions written by hand: Read with its three measurement arrays, the system
// time's two numbers, and whether a DMM configuration exists. The regular ones are generated
// (gen_functions.cpp).
#include <algorithm>
#include <cstdint>
#include <limits>

#include "driver/com/gen_interfaces.h"
#include "driver/ivic/ZELKScanner.h"
#include "driver/ivic/bridge.h"
#include "platform/com/variant.h"

namespace {

ViStatus NullParameter(ViSession vi, const char* text) {
  return ivic::SetSessionError(vi, ZELKSCANNER_ERROR_NULL_POINTER, text);
}

// One measurement array of Read: the caller's buffer, its size and where its length goes. A size
// of 0 or less means the caller does not want the array.
struct Measurements {
  ViInt32 size;
  ViReal64* buffer;
  ViInt32* actual;
  const char* null_buffer_text;

  bool Wanted() const { return size > 0; }
};

// Copies the first values of `array` (NULL: none) that fit, and tells how many were copied. A
// failure to read the array is VI_ERROR, with no text.
ViStatus CopyMeasurements(SAFEARRAY* array, const Measurements& into) {
  *into.actual = 0;
  if (!into.Wanted() || array == nullptr) return VI_SUCCESS;
  LONG upper = -1;
  void* data = nullptr;
  if (FAILED(SafeArrayGetUBound(array, 1, &upper)) || FAILED(SafeArrayAccessData(array, &data))) {
    return VI_ERROR;
  }
  const ViInt32 count = static_cast<ViInt32>(std::min<std::int64_t>(into.size, upper + 1));
  std::copy_n(static_cast<const double*>(data), std::max(count, 0), into.buffer);
  *into.actual = std::max(count, 0);
  return FAILED(SafeArrayUnaccessData(array)) ? VI_ERROR : VI_SUCCESS;
}

// The three arrays Read made, destroyed with it.
struct ReadArrays {
  SAFEARRAY* data = nullptr;
  SAFEARRAY* seconds = nullptr;
  SAFEARRAY* fractions = nullptr;
  ReadArrays() = default;
  ReadArrays(const ReadArrays&) = delete;
  ReadArrays& operator=(const ReadArrays&) = delete;
  ~ReadArrays() {
    for (SAFEARRAY* array : {data, seconds, fractions}) {
      if (array != nullptr) (void)SafeArrayDestroy(array);  // made by Read, ours to free
    }
  }
};

}  // namespace

extern "C" {

// Asks the instrument for no more readings than the smallest wanted buffer holds, so every
// reading taken out of its FIFO is delivered; the rest stay there for the next Read. A count of
// -1 (what the FIFO holds) asks for the FIFO's fill level first.
ViStatus ZELKScanner_Read(ViSession Vi, ViInt32 MaxTimeMilliseconds, ViInt32 Count,
                          ViInt32 DataBufferSize, ViReal64 Data[], ViInt32* DataActualSize,
                          ViInt32 TimeSecondsBufferSize, ViReal64 TimeSeconds[],
                          ViInt32* TimeSecondsActualSize, ViInt32 TimeFractionBufferSize,
                          ViReal64 TimeFraction[], ViInt32* TimeFractionActualSize) {
  const Measurements arrays[] = {
      {DataBufferSize, Data, DataActualSize, "Parameter Data is VI_NULL."},
      {TimeSecondsBufferSize, TimeSeconds, TimeSecondsActualSize,
       "Parameter TimeSeconds is VI_NULL."},
      {TimeFractionBufferSize, TimeFraction, TimeFractionActualSize,
       "Parameter TimeFraction is VI_NULL."}};
  if (DataActualSize == nullptr) return NullParameter(Vi, "Parameter DataActualSize is VI_NULL.");
  if (TimeSecondsActualSize == nullptr) {
    return NullParameter(Vi, "Parameter TimeSecondsActualSize is VI_NULL.");
  }
  if (TimeFractionActualSize == nullptr) {
    return NullParameter(Vi, "Parameter TimeFractionActualSize is VI_NULL.");
  }
  bool wanted = false;
  ViInt32 room = std::numeric_limits<ViInt32>::max();
  for (const Measurements& array : arrays) {
    if (!array.Wanted()) continue;
    if (array.buffer == nullptr) return NullParameter(Vi, array.null_buffer_text);
    wanted = true;
    room = std::min(room, array.size);
  }
  if (!wanted) {  // nothing read
    for (const Measurements& array : arrays) *array.actual = 0;
    return VI_SUCCESS;
  }
  return ivic::Guarded(Vi, [&] {
    ComPtr<IZELKScanner> scanner;
    if (ViStatus status = ivic::QueryDriver(Vi, &scanner); status != VI_SUCCESS) return status;
    ViInt32 count = std::min(Count, room);
    if (Count < 0) {
      // What the FIFO holds, as far as it fits; with nothing there yet, the first reading to come.
      LONG held = 0;
      if (ViStatus status = ivic::HResultToViStatus(Vi, scanner->get_FIFOCount(&held));
          status < VI_SUCCESS) {
        return status;
      }
      count = held > 0 ? std::min(held, room) : 1;
    }
    ReadArrays made;
    ViStatus status = ivic::HResultToViStatus(
        Vi, scanner->Read(MaxTimeMilliseconds, count, &made.data, &made.seconds, &made.fractions));
    if (status < VI_SUCCESS) return status;
    SAFEARRAY* results[] = {made.data, made.seconds, made.fractions};
    for (int i = 0; i < 3; ++i) {
      ViStatus copied = CopyMeasurements(results[i], arrays[i]);
      if (status == VI_SUCCESS) status = copied;
    }
    return status;
  });
}

ViStatus ZELKScanner_DmmConfigurationExists(ViSession Vi, ViConstString Config, ViBoolean* RetVal) {
  if (RetVal == nullptr) return NullParameter(Vi, "Parameter RetVal is VI_NULL.");
  return ivic::Guarded(Vi, [&] {
    VARIANT_BOOL exists = VARIANT_FALSE;
    ViStatus status = ivic::CallDriver<IZELKScannerDmmConfiguration>(
        Vi, [&](IZELKScannerDmmConfiguration* configuration) {
          return configuration->Exists(ivic::ToBstr(Config).Get(), &exists);
        });
    if (status >= VI_SUCCESS) *RetVal = exists != VARIANT_FALSE ? VI_TRUE : VI_FALSE;
    return status;
  });
}

ViStatus ZELKScanner_SystemTimeGetSystemTime(ViSession Vi, ViReal64* TimeSeconds,
                                             ViReal64* TimeFraction) {
  if (TimeSeconds == nullptr) return NullParameter(Vi, "Parameter TimeSeconds is VI_NULL.");
  if (TimeFraction == nullptr) return NullParameter(Vi, "Parameter TimeFraction is VI_NULL.");
  return ivic::Guarded(Vi, [&] {
    double seconds = 0.0;
    double fraction = 0.0;
    ViStatus status = ivic::CallDriver<IZELKScannerSystemTime>(
        Vi, [&](IZELKScannerSystemTime* time) { return time->GetSystemTime(&seconds, &fraction); });
    if (status >= VI_SUCCESS) {
      *TimeSeconds = seconds;
      *TimeFraction = fraction;
    }
    return status;
  });
}

}  // extern "C"
