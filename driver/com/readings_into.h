// The driver's Read for a caller inside this library that copies the readings into arrays of its
// own (the IVI-C Read): the readings come in the caller's vectors as the library handed them out,
// with no COM arrays made, filled and read back in between. The call runs as the COM Read does
// (object lock, initialisation check, error information, trace record, statuses and warnings);
// only the form of the three results differs. It is not part of the type library.
//
//   ComPtr<IZELKScannerReadingsInto> direct;
//   if (SUCCEEDED(driver.As(&direct))) hr = direct->ReadInto(5000, 100, &data, &seconds, &fractions);
#pragma once

#include <vector>

#include "platform/com/unknown.h"

struct IZELKScannerReadingsInto : IUnknown {
  static constexpr IID kIid = MakeGuid("{178BC4F4-6E39-4636-9419-C8D5692427DD}");
  // Read's readings, seconds and fractions replace what the vectors held (on a failure, with
  // nothing). A null vector is reported as the COM Read reports a null array.
  virtual HRESULT ReadInto(LONG MaxTimeMilliseconds, LONG Count, std::vector<double>* Data,
                           std::vector<double>* TimeSeconds, std::vector<double>* TimeFraction) = 0;

 protected:
  ~IZELKScannerReadingsInto() = default;
};
