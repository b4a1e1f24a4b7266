// The instrument functions written by hand: Read with its three measurement arrays, the system
// time's two numbers, and whether a DMM configuration exists. The regular ones are generated
// (gen_functions.cpp).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "driver/com/gen_interfaces.h"
#include "driver/com/readings_into.h"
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

// The values of the three arrays of Read, as the driver handed them out.
using Values = std::vector<double>[3];

// Appends the values of an array the driver made (NULL: none); false when it cannot be read.
bool AppendValues(SAFEARRAY* array, std::vector<double>& to) {
  if (array == nullptr) return true;
  LONG upper = -1;
  void* data = nullptr;
  if (FAILED(SafeArrayGetUBound(array, 1, &upper)) || FAILED(SafeArrayAccessData(array, &data))) {
    return false;
  }
  const auto* values = static_cast<const double*>(data);
  to.insert(to.end(), values, values + std::max<LONG>(upper + 1, 0));
  return SUCCEEDED(SafeArrayUnaccessData(array));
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

// The driver a Read goes to: its COM interface, and the Read into vectors when the object has one
// (the driver's own object does; another may not).
struct Reader {
  IZELKScanner* scanner;
  IZELKScannerReadingsInto* direct;
};

// One Read of the driver: its HRESULT, and the values in `into` (which it finds empty) unless it
// failed; `*readable` tells whether the arrays it made could be read.
HRESULT ReadOnce(const Reader& reader, ViInt32 max_time, ViInt32 count, Values& into,
                 bool* readable) {
  *readable = true;
  if (reader.direct != nullptr) {
    return reader.direct->ReadInto(max_time, count, &into[0], &into[1], &into[2]);
  }
  ReadArrays made;
  const HRESULT hr =
      reader.scanner->Read(max_time, count, &made.data, &made.seconds, &made.fractions);
  if (FAILED(hr)) return hr;
  SAFEARRAY* arrays[] = {made.data, made.seconds, made.fractions};
  for (int i = 0; i < 3; ++i) *readable = AppendValues(arrays[i], into[i]) && *readable;
  return hr;
}

// A Read's status mapped (a failure recorded on the session). Arrays that cannot be read make a
// success VI_ERROR, with no text.
ViStatus MapRead(ViSession vi, HRESULT hr, bool readable) {
  const ViStatus status = ivic::HResultToViStatus(vi, hr);
  return status == VI_SUCCESS && !readable ? VI_ERROR : status;
}

// One Read of the driver with its status mapped.
ViStatus ReadMapped(ViSession vi, const Reader& reader, ViInt32 max_time, ViInt32 count,
                    Values& into) {
  bool readable = true;
  const HRESULT hr = ReadOnce(reader, max_time, count, into, &readable);
  return MapRead(vi, hr, readable);
}

// Read of Count -1, as the driver reads it, taking no more than `room` readings out of the
// instrument: the readings there (held by the driver or in the FIFO), or when there are none yet
// the first to come and then those there by then. What does not fit stays for the next Read.
ViStatus ReadPresent(ViSession vi, const Reader& reader, ViInt32 max_time, ViInt32 room,
                     Values& into) {
  LONG present = 0;
  // A count the instrument cannot give (the link failed, say): what the driver holds still comes
  // back, as much as fits, with the warning that the link failed.
  if (FAILED(reader.scanner->get_FIFOCount(&present))) {
    return ReadMapped(vi, reader, max_time, room, into);
  }
  if (present > 0) return ReadMapped(vi, reader, max_time, std::min<LONG>(present, room), into);
  ViStatus status = ReadMapped(vi, reader, max_time, 1, into);
  if (status < VI_SUCCESS || into[0].size() >= static_cast<std::size_t>(room)) return status;
  if (FAILED(reader.scanner->get_FIFOCount(&present)) || present <= 0) return status;
  const auto more = static_cast<ViInt32>(
      std::min<std::int64_t>(present, room - static_cast<std::int64_t>(into[0].size())));
  Values rest;
  bool readable = true;
  const HRESULT hr = ReadOnce(reader, max_time, more, rest, &readable);
  // The readings of the first Read are the caller's already; a failure of this one, which asked
  // for readings that were there, is left to the next call.
  if (FAILED(hr)) return status;
  for (int i = 0; i < 3; ++i) into[i].insert(into[i].end(), rest[i].begin(), rest[i].end());
  if (status != VI_SUCCESS) return status;
  return MapRead(vi, hr, readable);
}

}  // namespace

extern "C" {

// Asks the instrument for no more readings than the smallest wanted buffer holds, so every
// reading taken out of its FIFO is delivered; the rest stay there for the next Read. A count of
// -1 reads what the driver's Read reads for it, capped the same way; below -1 the driver refuses
// the count before it asks the instrument anything.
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
  if (!wanted && Count >= -1) {  // nothing read
    for (const Measurements& array : arrays) *array.actual = 0;
    return VI_SUCCESS;
  }
  return ivic::Guarded(Vi, [&] {
    ComPtr<IZELKScanner> scanner;
    if (ViStatus status = ivic::QueryDriver(Vi, &scanner); status != VI_SUCCESS) return status;
    ComPtr<IZELKScannerReadingsInto> direct;
    (void)scanner.As(&direct);  // without it, the COM Read and its arrays
    const Reader reader{scanner.Get(), direct.Get()};
    Values values;
    const ViStatus status = Count == -1
                                ? ReadPresent(Vi, reader, MaxTimeMilliseconds, room, values)
                                : ReadMapped(Vi, reader, MaxTimeMilliseconds,
                                             Count < 0 ? Count : std::min(Count, room), values);
    if (status < VI_SUCCESS) return status;
    for (int i = 0; i < 3; ++i) {
      const Measurements& into = arrays[i];
      *into.actual = 0;
      if (!into.Wanted()) continue;
      const auto count =
          std::min<std::size_t>(values[i].size(), static_cast<std::size_t>(into.size));
      std::copy_n(values[i].begin(), count, into.buffer);
      *into.actual = static_cast<ViInt32>(count);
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
