// The DMM's math settings (scaling factor and offset, the references of the dB, dBm and ratio
// calculations) and its limits (the high and low sample limits and where the limit output goes).
// Callers depend on the order of the operations.
#pragma once

#include <cstdint>

class LibDmmMath {
 public:
  virtual ~LibDmmMath() = default;

  // Not implemented: fails with 0xFFFF400F, sending nothing; both outputs, when given, are 0.
  virtual std::int32_t FetchCalculation(std::int32_t Request, double* val1, double* val2) = 0;
  virtual std::int32_t get_Factor(double* val) = 0;
  virtual std::int32_t put_Factor(double val) = 0;
  virtual std::int32_t get_Offset(double* val) = 0;
  virtual std::int32_t put_Offset(double val) = 0;
  virtual std::int32_t get_DBReference(double* val) = 0;
  virtual std::int32_t put_DBReference(double val) = 0;
  virtual std::int32_t get_DBmReference(double* val) = 0;
  virtual std::int32_t put_DBmReference(double val) = 0;
  virtual std::int32_t get_RatioReference(double* val) = 0;
  virtual std::int32_t put_RatioReference(double val) = 0;
};

class LibDmmLimit {
 public:
  virtual ~LibDmmLimit() = default;

  // The limits travel as single floats.
  virtual std::int32_t get_High(double* val) = 0;
  virtual std::int32_t put_High(double val) = 0;
  virtual std::int32_t get_Low(double* val) = 0;
  virtual std::int32_t put_Low(double val) = 0;
  // -1 none, 2 external, 1000 to 1007 backplane lines BPL0 to BPL7 (no BPL2).
  virtual std::int32_t get_Dest(std::int32_t* val) = 0;
  virtual std::int32_t put_Dest(std::int32_t val) = 0;
};
