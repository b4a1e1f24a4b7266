// The DMM's math and limit settings, each one cached request pair (see dmm_link.h). The three
// references share one pair of requests, told apart by a selector; the limits travel as single
// floats, and a put caches the double it was given.
#pragma once

#include <cstdint>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/lib_dmm_math.h"
#include "libzelk/session/property_delegate.h"

class ImpDmmMath : public LibDmmMath {
 public:
  ImpDmmMath(LibSession* session, ImpDmmState* state) : link_(session, state, "ImpDmmMath") {}

  std::int32_t FetchCalculation(std::int32_t Request, double* val1, double* val2) override;
  std::int32_t get_Factor(double* val) override;
  std::int32_t put_Factor(double val) override;
  std::int32_t get_Offset(double* val) override;
  std::int32_t put_Offset(double val) override;
  std::int32_t get_DBReference(double* val) override;
  std::int32_t put_DBReference(double val) override;
  std::int32_t get_DBmReference(double* val) override;
  std::int32_t put_DBmReference(double val) override;
  std::int32_t get_RatioReference(double* val) override;
  std::int32_t put_RatioReference(double val) override;

  using Self = LibDmmMath;
  using Delegate = PropertyDelegate<Self, double>;
  Delegate Factor{this, &Self::get_Factor, &Self::put_Factor};
  Delegate Offset{this, &Self::get_Offset, &Self::put_Offset};
  Delegate DBReference{this, &Self::get_DBReference, &Self::put_DBReference};
  Delegate DBmReference{this, &Self::get_DBmReference, &Self::put_DBmReference};
  Delegate RatioReference{this, &Self::get_RatioReference, &Self::put_RatioReference};

 private:
  libdmm::DmmLink link_;
  double factor_ = 1.0;
  double offset_ = 0.0;
  double db_reference_ = 0.0;
  double dbm_reference_ = 1.0;
  double ratio_reference_ = 1.0;
};

class ImpDmmLimit : public LibDmmLimit {
 public:
  ImpDmmLimit(LibSession* session, ImpDmmState* state) : link_(session, state, "ImpDmmLimit") {}

  // A finite value beyond the single-float range is refused with 0x80047010, sending nothing.
  std::int32_t get_High(double* val) override;
  std::int32_t put_High(double val) override;
  std::int32_t get_Low(double* val) override;
  std::int32_t put_Low(double val) override;
  std::int32_t get_Dest(std::int32_t* val) override;
  std::int32_t put_Dest(std::int32_t val) override;

  using Self = LibDmmLimit;
  PropertyDelegate<Self, double> High{this, &Self::get_High, &Self::put_High};
  PropertyDelegate<Self, double> Low{this, &Self::get_Low, &Self::put_Low};
  PropertyDelegate<Self, std::int32_t> Dest{this, &Self::get_Dest, &Self::put_Dest};

 private:
  libdmm::DmmLink link_;
  double high_ = 400.0;
  double low_ = 0.0;
  std::int32_t dest_ = -1;  // none
};
