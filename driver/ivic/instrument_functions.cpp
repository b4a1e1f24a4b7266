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

// One measurement array of Read: the caller's buffer, its size and where its length goes, and
// how much of it the Reads of this call have written. A size of 0 or less means the caller does
// not want the array.
struct Measurements {
  ViInt32 size;
  ViReal64* buffer;
  ViInt32* actual;
  const char* null_buffer_text;
  ViInt32 written = 0;

  bool Wanted() const { return size > 0; }
  // The room left after what is written; none for an array that is not wanted.
  ReadingArray Rest() const {
    return Wanted() ? ReadingArray{buffer + written, size - written} : ReadingArray{nullptr, 0};
  }
};

using Arrays = Measurements[3];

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

// The values of an array the driver made (NULL: none); false when it cannot be read.
bool ValuesOf(SAFEARRAY* array, std::vector<double>& to) {
  to.clear();
  if (array == nullptr) return true;
  LONG upper = -1;
  void* data = nullptr;
  if (FAILED(SafeArrayGetUBound(array, 1, &upper)) || FAILED(SafeArrayAccessData(array, &data))) {
    return false;
  }
  const auto* values = static_cast<const double*>(data);
  to.assign(values, values + std::max<LONG>(upper + 1, 0));
  return SUCCEEDED(SafeArrayUnaccessData(array));
}

// The driver a Read goes to: its COM interface, and the Read into the caller's arrays when the
// object has one (the driver's own object does; another may not).
struct Reader {
  IZELKScanner* scanner;
  IZELKScannerReadingsInto* direct;
};

// One Read of the driver: its HRESULT, its readings after those the arrays hold (each array
// taking as many as it has room for) unless it failed, and in `*got` how many readings it gave.
// `*readable` tells whether the arrays it made could be read; when they cannot, nothing is written.
HRESULT ReadOnce(const Reader& reader, ViInt32 max_time, ViInt32 count, Arrays& into, ViInt32* got,
                 bool* readable) {
  *readable = true;
  *got = 0;
  if (reader.direct != nullptr) {
    const ReadingArray rest[3] = {into[0].Rest(), into[1].Rest(), into[2].Rest()};
    LONG actual = 0;
    const HRESULT hr = reader.direct->ReadInto(max_time, count, rest, &actual);
    for (int i = 0; i < 3; ++i) into[i].written += std::min<LONG>(actual, rest[i].size);
    *got = actual;
    return hr;
  }
  ReadArrays made;
  const HRESULT hr =
      reader.scanner->Read(max_time, count, &made.data, &made.seconds, &made.fractions);
  if (FAILED(hr)) return hr;
  SAFEARRAY* arrays[] = {made.data, made.seconds, made.fractions};
  std::vector<double> values[3];
  for (int i = 0; i < 3; ++i) *readable = ValuesOf(arrays[i], values[i]) && *readable;
  if (!*readable) return hr;
  for (int i = 0; i < 3; ++i) {
    const ReadingArray rest = into[i].Rest();
    const auto n = std::min<std::size_t>(values[i].size(), static_cast<std::size_t>(rest.size));
    std::copy_n(values[i].begin(), n, rest.buffer);
    into[i].written += static_cast<ViInt32>(n);
  }
  *got = static_cast<ViInt32>(values[0].size());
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
                    Arrays& into, ViInt32* got) {
  bool readable = true;
  const HRESULT hr = ReadOnce(reader, max_time, count, into, got, &readable);
  return MapRead(vi, hr, readable);
}

// Whether the link the driver's readings come over can carry nothing more. An object without the
// Read into arrays cannot tell: its link counts as kept.
bool LinkLost(const Reader& reader) {
  VARIANT_BOOL lost = VARIANT_FALSE;
  return reader.direct != nullptr && SUCCEEDED(reader.direct->get_LinkLost(&lost)) &&
         lost != VARIANT_FALSE;
}

// Read of Count -1, as the driver reads it, taking no more than `room` readings out of the
// instrument: the readings there (held by the driver or in the FIFO), or when there are none yet
// the first to come and then those there by then. What does not fit stays for the next Read.
ViStatus ReadPresent(ViSession vi, const Reader& reader, ViInt32 max_time, ViInt32 room,
                     Arrays& into) {
  LONG present = 0;
  ViInt32 got = 0;
  // A count the instrument did not give fails the Read with the count's failure, at once: a Read
  // of as many as the arrays hold would wait for readings the instrument was not known to hold
  // (with no limit, for ever), on a link that was kept. The readings the driver holds stay for the
  // next Read. Decided by the link's state, not by the failure: a time-out or a refused reply
  // leaves the link kept, and the call that gives it up fails with the refused reply's status. On
  // a link that can carry nothing more, that Read hands out what the driver holds, as much as fits:
  // with success when the held readings fill the arrays (the link is not asked), else with the
  // warning that the link failed (asked for the rest, it fails at once); it fails with the lost
  // link when the driver holds none.
  if (const HRESULT counted = reader.scanner->get_FIFOCount(&present); FAILED(counted)) {
    const ViStatus failure = ivic::HResultToViStatus(vi, counted);
    if (!LinkLost(reader)) return failure;
    return ReadMapped(vi, reader, max_time, room, into, &got);
  }
  if (present > 0) {
    return ReadMapped(vi, reader, max_time, std::min<LONG>(present, room), into, &got);
  }
  ViStatus status = ReadMapped(vi, reader, max_time, 1, into, &got);
  if (status < VI_SUCCESS || got >= room) return status;
  if (FAILED(reader.scanner->get_FIFOCount(&present)) || present <= 0) return status;
  const auto more = static_cast<ViInt32>(std::min<std::int64_t>(present, room - got));
  bool readable = true;
  ViInt32 more_got = 0;
  const HRESULT hr = ReadOnce(reader, max_time, more, into, &more_got, &readable);
  // The readings of the first Read are the caller's already; a failure of this one, which asked
  // for readings that were there, is left to the next call.
  if (FAILED(hr)) return status;
  if (status != VI_SUCCESS) return status;
  return MapRead(vi, hr, readable);
}

}  // namespace

extern "C" {

// Asks the instrument for no more readings than the smallest wanted buffer holds, so every
// reading taken out of its FIFO is delivered; the rest stay there for the next Read. A count of
// -1 reads what the driver's Read reads for it, capped the same way, and fails with the reading
// count's failure when the count fails on a link that is kept (ReadPresent); below -1 the driver
// refuses the count before it asks the instrument anything.
ViStatus ZELKScanner_Read(ViSession Vi, ViInt32 MaxTimeMilliseconds, ViInt32 Count,
                          ViInt32 DataBufferSize, ViReal64 Data[], ViInt32* DataActualSize,
                          ViInt32 TimeSecondsBufferSize, ViReal64 TimeSeconds[],
                          ViInt32* TimeSecondsActualSize, ViInt32 TimeFractionBufferSize,
                          ViReal64 TimeFraction[], ViInt32* TimeFractionActualSize) {
  Measurements arrays[] = {{DataBufferSize, Data, DataActualSize, "Parameter Data is VI_NULL."},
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
    ViInt32 got = 0;
    const ViStatus status =
        Count == -1 ? ReadPresent(Vi, reader, MaxTimeMilliseconds, room, arrays)
                    : ReadMapped(Vi, reader, MaxTimeMilliseconds,
                                 Count < 0 ? Count : std::min(Count, room), arrays, &got);
    if (status < VI_SUCCESS) return status;
    for (const Measurements& array : arrays) *array.actual = array.written;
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
