// The DMM's temperature settings, each one cached request pair (see dmm_link.h). The temperature
// object owns the three transducer objects; whether the sensor is a reference-junction sensor is
// not cached.
#pragma once

#include <cstdint>
#include <memory>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/lib_dmm_temperature.h"
#include "libzelk/session/property_delegate.h"

class ImpDmmThermocouple : public LibDmmThermocouple {
 public:
  ImpDmmThermocouple(LibSession* session, ImpDmmState* state)
      : link_(session, state, "ImpDmmThermocouple") {}

  std::int32_t Configure(std::int32_t Type, std::int32_t RefJunctionType) override;
  std::int32_t get_FixedRefJunction(double* val) override;
  std::int32_t put_FixedRefJunction(double val) override;
  std::int32_t get_RefJunctionType(std::int32_t* val) override;
  std::int32_t put_RefJunctionType(std::int32_t val) override;
  std::int32_t get_Type(std::int32_t* val) override;
  std::int32_t put_Type(std::int32_t val) override;

  using Self = LibDmmThermocouple;
  PropertyDelegate<Self, double> FixedRefJunction{this, &Self::get_FixedRefJunction,
                                                  &Self::put_FixedRefJunction};
  PropertyDelegate<Self, std::int32_t> RefJunctionType{this, &Self::get_RefJunctionType,
                                                       &Self::put_RefJunctionType};
  PropertyDelegate<Self, std::int32_t> Type{this, &Self::get_Type, &Self::put_Type};

 private:
  libdmm::DmmLink link_;
  double fixed_ref_junction_ = 30.0;
  // Not one of the setting's values: only ever seen on a reply without payload.
  std::int32_t ref_junction_type_ = 1;
  std::int32_t type_ = 1;  // B
};

class ImpDmmThermistor : public LibDmmThermistor {
 public:
  ImpDmmThermistor(LibSession* session, ImpDmmState* state)
      : link_(session, state, "ImpDmmThermistor") {}

  std::int32_t get_Resistance(double* val) override;
  std::int32_t put_Resistance(double val) override;
  std::int32_t get_A(double* val) override;
  std::int32_t put_A(double val) override;
  std::int32_t get_B(double* val) override;
  std::int32_t put_B(double val) override;
  std::int32_t get_C(double* val) override;
  std::int32_t put_C(double val) override;

  using Self = LibDmmThermistor;
  PropertyDelegate<Self, double> Resistance{this, &Self::get_Resistance, &Self::put_Resistance};
  PropertyDelegate<Self, double> A{this, &Self::get_A, &Self::put_A};
  PropertyDelegate<Self, double> B{this, &Self::get_B, &Self::put_B};
  PropertyDelegate<Self, double> C{this, &Self::get_C, &Self::put_C};

 private:
  libdmm::DmmLink link_;
  double resistance_ = 10000.0;
  double a_ = 0.00112690358855999;
  double b_ = 0.000234482116909683;
  double c_ = 8.63321829419769e-08;
};

class ImpDmmRTD : public LibDmmRTD {
 public:
  ImpDmmRTD(LibSession* session, ImpDmmState* state) : link_(session, state, "ImpDmmRTD") {}

  std::int32_t Configure(double Alpha, double Resistance) override;
  std::int32_t get_Alpha(double* val) override;
  std::int32_t put_Alpha(double val) override;
  std::int32_t get_Beta(double* val) override;
  std::int32_t put_Beta(double val) override;
  std::int32_t get_Delta(double* val) override;
  std::int32_t put_Delta(double val) override;
  std::int32_t get_Type(std::int32_t* val) override;
  std::int32_t put_Type(std::int32_t val) override;
  std::int32_t get_Resistance(double* val) override;
  std::int32_t put_Resistance(double val) override;

  using Self = LibDmmRTD;
  PropertyDelegate<Self, double> Alpha{this, &Self::get_Alpha, &Self::put_Alpha};
  PropertyDelegate<Self, double> Beta{this, &Self::get_Beta, &Self::put_Beta};
  PropertyDelegate<Self, double> Delta{this, &Self::get_Delta, &Self::put_Delta};
  PropertyDelegate<Self, std::int32_t> Type{this, &Self::get_Type, &Self::put_Type};
  PropertyDelegate<Self, double> Resistance{this, &Self::get_Resistance, &Self::put_Resistance};

 private:
  libdmm::DmmLink link_;
  double alpha_ = 0.0;
  double beta_ = 0.0;
  double delta_ = 0.0;
  double resistance_ = 0.0;
  std::int32_t type_ = 1000;  // PT100
};

class ImpDmmTemperature : public LibDmmTemperature {
 public:
  // Creates the RTD, thermistor and thermocouple objects, in this order.
  ImpDmmTemperature(LibSession* session, ImpDmmState* state);
  ~ImpDmmTemperature() override;

  std::int32_t get_TransducerType(std::int32_t* val) override;
  std::int32_t put_TransducerType(std::int32_t val) override;

  // Whether the sensor is a reference-junction sensor; not cached: a reply without payload gives
  // the caller's own value back.
  std::int32_t get_IsReferenceJunction(bool* val);
  std::int32_t put_IsReferenceJunction(bool val);

 private:
  libdmm::DmmLink link_;
  std::int32_t transducer_type_ = 4;  // 4-wire RTD
  std::unique_ptr<ImpDmmRTD> rtd_;
  std::unique_ptr<ImpDmmThermistor> thermistor_;
  std::unique_ptr<ImpDmmThermocouple> thermocouple_;

 public:
  ImpDmmRTD* const RTD;
  ImpDmmThermistor* const Thermistor;
  ImpDmmThermocouple* const Thermocouple;

  PropertyDelegate<LibDmmTemperature, std::int32_t> TransducerType{
      this, &LibDmmTemperature::get_TransducerType, &LibDmmTemperature::put_TransducerType};
};
