// The DMM's temperature settings: which transducer it measures with and the settings of each
// transducer kind (thermocouple, thermistor, resistance temperature device). Enumerated values are
// the instrument's, passed through unchanged. Callers depend on the order of the operations.
#pragma once

#include <cstdint>

class LibDmmTemperature {
 public:
  virtual ~LibDmmTemperature() = default;

  // 1 thermocouple, 2 thermistor, 3 2-wire RTD, 1001 3-wire RTD, 4 4-wire RTD.
  virtual std::int32_t get_TransducerType(std::int32_t* val) = 0;
  virtual std::int32_t put_TransducerType(std::int32_t val) = 0;
};

class LibDmmThermocouple {
 public:
  virtual ~LibDmmThermocouple() = default;

  // Sets the type, then the reference junction type, stopping at the first refusal.
  virtual std::int32_t Configure(std::int32_t Type, std::int32_t RefJunctionType) = 0;
  // The fixed reference junction's temperature, in degrees Celsius.
  virtual std::int32_t get_FixedRefJunction(double* val) = 0;
  virtual std::int32_t put_FixedRefJunction(double val) = 0;
  // 2 fixed, 1000 external.
  virtual std::int32_t get_RefJunctionType(std::int32_t* val) = 0;
  virtual std::int32_t put_RefJunctionType(std::int32_t val) = 0;
  // 1 B, 2 C, 3 D, 4 E, 5 G, 6 J, 7 K, 8 N, 9 R, 10 S, 11 T, 12 U, 13 V.
  virtual std::int32_t get_Type(std::int32_t* val) = 0;
  virtual std::int32_t put_Type(std::int32_t val) = 0;
};

class LibDmmThermistor {
 public:
  virtual ~LibDmmThermistor() = default;

  // In ohms.
  virtual std::int32_t get_Resistance(double* val) = 0;
  virtual std::int32_t put_Resistance(double val) = 0;
  // The curve-fitting constants.
  virtual std::int32_t get_A(double* val) = 0;
  virtual std::int32_t put_A(double val) = 0;
  virtual std::int32_t get_B(double* val) = 0;
  virtual std::int32_t put_B(double val) = 0;
  virtual std::int32_t get_C(double* val) = 0;
  virtual std::int32_t put_C(double val) = 0;
};

class LibDmmRTD {
 public:
  virtual ~LibDmmRTD() = default;

  // Sets alpha, clears beta and delta, then sets the resistance, stopping at the first refusal.
  virtual std::int32_t Configure(double Alpha, double Resistance) = 0;
  virtual std::int32_t get_Alpha(double* val) = 0;
  virtual std::int32_t put_Alpha(double val) = 0;
  virtual std::int32_t get_Beta(double* val) = 0;
  virtual std::int32_t put_Beta(double val) = 0;
  virtual std::int32_t get_Delta(double* val) = 0;
  virtual std::int32_t put_Delta(double val) = 0;
  // 1000 PT100, 1001 D100, 1002 F100, 1003 PT385, 1004 PT3916, 1100 user-defined.
  virtual std::int32_t get_Type(std::int32_t* val) = 0;
  virtual std::int32_t put_Type(std::int32_t val) = 0;
  // The R0 reference value.
  virtual std::int32_t get_Resistance(double* val) = 0;
  virtual std::int32_t put_Resistance(double val) = 0;
};
