// The DMM's calibration operations. The two dates are cached: both start from the local date when
// the object is built (the due date one year later) and change only through the four date
// operations; nothing else is cached.
#pragma once

#include <cstdint>
#include <ctime>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/lib_dmm_calibration.h"
#include "libzelk/session/property_delegate.h"

namespace libdmm {

// A calibration date; month 1 is January.
struct DmmDate {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;

  bool operator==(const DmmDate&) const = default;
};

// The calendar date of a local time.
DmmDate DateOf(const std::tm& local);
// The same day and month one year later; 29 February gives 28 February.
DmmDate OneYearLater(const DmmDate& date);

}  // namespace libdmm

class ImpDmmCalibration : public LibDmmCalibration {
 public:
  // The date caches come from the local time of the session's driver log (its clock).
  ImpDmmCalibration(LibSession* session, ImpDmmState* state);

  std::int32_t ReadDate(std::int32_t* day, std::int32_t* month, std::int32_t* year) override;
  std::int32_t LoadData(std::int32_t id) override;
  std::int32_t SaveData(std::int32_t id) override;
  std::int32_t WriteDate(std::int32_t day, std::int32_t month, std::int32_t year) override;
  std::int32_t ReadDueDate(std::int32_t* day, std::int32_t* month, std::int32_t* year) override;
  std::int32_t WriteDueDate(std::int32_t day, std::int32_t month, std::int32_t year) override;
  std::int32_t WriteData(std::int32_t Function, std::int32_t Option, std::int32_t Item,
                         double Range, double Data) override;
  std::int32_t ReadData(std::int32_t Function, std::int32_t Option, std::int32_t Item, double Range,
                        double* Data) override;
  std::int32_t get_LowFreqACCalBypassK2(bool* val) override;
  std::int32_t put_LowFreqACCalBypassK2(bool val) override;

  PropertyDelegate<LibDmmCalibration, bool> LowFreqACCalBypassK2{
      this, &LibDmmCalibration::get_LowFreqACCalBypassK2,
      &LibDmmCalibration::put_LowFreqACCalBypassK2};

 private:
  std::int32_t ReadDateOf(const char* operation, const libdmm::request::ReadDateRequest& request,
                          libdmm::DmmDate& cache, std::int32_t* day, std::int32_t* month,
                          std::int32_t* year);
  std::int32_t WriteDateOf(const char* operation, const libdmm::request::WriteDateRequest& request,
                           libdmm::DmmDate& cache, std::int32_t day, std::int32_t month,
                           std::int32_t year);
  std::int32_t DataSet(const char* operation,
                       const net::Request<net::In<std::int32_t>, net::Out<>>& request,
                       std::int32_t id);

  libdmm::DmmLink link_;
  libdmm::DmmDate date_;
  libdmm::DmmDate due_date_;
};
