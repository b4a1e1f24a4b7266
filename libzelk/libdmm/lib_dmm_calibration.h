// The DMM module's calibration: the calibration date and due date, single calibration values
// addressed by function, option, item and range, the saved calibration data sets and the
// low-frequency AC calibration bypass switch. The keys and data-set ids are the instrument's.
// Callers depend on the order of the operations.
#pragma once

#include <cstdint>

class LibDmmCalibration {
 public:
  virtual ~LibDmmCalibration() = default;

  virtual std::int32_t ReadDate(std::int32_t* day, std::int32_t* month, std::int32_t* year) = 0;
  virtual std::int32_t LoadData(std::int32_t id) = 0;
  virtual std::int32_t SaveData(std::int32_t id) = 0;
  virtual std::int32_t WriteDate(std::int32_t day, std::int32_t month, std::int32_t year) = 0;
  virtual std::int32_t ReadDueDate(std::int32_t* day, std::int32_t* month, std::int32_t* year) = 0;
  virtual std::int32_t WriteDueDate(std::int32_t day, std::int32_t month, std::int32_t year) = 0;
  // The value travels as a single float; a finite value beyond the single range is refused.
  virtual std::int32_t WriteData(std::int32_t Function, std::int32_t Option, std::int32_t Item,
                                 double Range, double Data) = 0;
  virtual std::int32_t ReadData(std::int32_t Function, std::int32_t Option, std::int32_t Item,
                                double Range, double* Data) = 0;
  virtual std::int32_t get_LowFreqACCalBypassK2(bool* val) = 0;
  virtual std::int32_t put_LowFreqACCalBypassK2(bool val) = 0;
};
