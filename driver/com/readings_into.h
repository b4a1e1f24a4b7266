// The driver's Read for a caller inside this library that has arrays of its own (the IVI-C Read):
// the readings are written straight into the caller's arrays, with no COM arrays made, filled and
// read back in between, and no memory of their own made for each Read. The call runs as the COM
// Read does (object lock, initialisation check, error information, trace record, statuses and
// warnings); only the form of the three results differs. It is not part of the type library.
//
//   ComPtr<IZELKScannerReadingsInto> direct;
//   ReadingArray into[3] = {{data, 100}, {seconds, 100}, {fractions, 100}};
//   LONG got = 0;
//   if (SUCCEEDED(driver.As(&direct))) hr = direct->ReadInto(5000, 100, into, &got);
#pragma once

#include "platform/com/unknown.h"

// One of the caller's arrays: room for `size` values at `buffer`. An array with no room (a null
// buffer or a size of 0 or less) is not wanted.
struct ReadingArray {
  double* buffer;
  LONG size;
};

struct IZELKScannerReadingsInto : IUnknown {
  static constexpr IID kIid = MakeGuid("{178BC4F4-6E39-4636-9419-C8D5692427DD}");
  // Read's readings, seconds and fractions into the three arrays, each taking the first of them
  // as far as it has room; `*Actual` tells how many readings the Read gave (0 on a failure, which
  // writes nothing). A null `Actual` gives E_POINTER and reaches nothing.
  virtual HRESULT ReadInto(LONG MaxTimeMilliseconds, LONG Count, const ReadingArray (&into)[3],
                           LONG* Actual) = 0;
  // Whether the link the readings come over can carry nothing more (the driver gave it up, or the
  // instrument closed it): a Read then hands out the readings the driver holds, with success when
  // they fill its room and with a warning when it asks the link for more, and fails at once when
  // the driver holds none. Asks the instrument nothing itself; VARIANT_FALSE before Initialize. A
  // null `Lost` gives E_POINTER.
  virtual HRESULT get_LinkLost(VARIANT_BOOL* Lost) = 0;

 protected:
  ~IZELKScannerReadingsInto() = default;
};
