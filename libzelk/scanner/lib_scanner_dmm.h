// The scanner's DMM facade as the driver sees it: the DMM's settings grouped as the driver's DMM
// interfaces group them (core settings, AC, advanced, frequency, temperature with its three
// transducers, trigger delay, named configurations, math, limit).
//
//   LibScannerDmm* dmm = scanner->Dmm;
//   dmm->Configure(1, 10.0, 1e-6);                       // DC volts, 10 V range
//   dmm->Temperature->Thermocouple->Type.Put(7);         // type K, through its delegate
//   std::string names = dmm->Configuration->List.GetString();
//
// Every operation goes unchanged to the DMM sub-driver, which traces it, checks its own state
// (0x8004701D before the scanner is initialised or without a DMM module), exchanges one request
// per setting with the DMM module and throws every failure as ZELKException. The facade adds no
// check, cache or unit conversion. The order of the operations, of the delegates and of the
// children is fixed: the driver relies on it.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/scanner/lib_scanner_facade.h"
#include "libzelk/session/property_delegate.h"

class LibScannerDmmAC;
class LibScannerDmmAdvanced;
class LibScannerDmmFrequency;
class LibScannerDmmTemperature;
class LibScannerDmmTemperatureRTD;
class LibScannerDmmTemperatureThermistor;
class LibScannerDmmTemperatureThermocouple;
class LibScannerDmmTrigger;
class LibScannerDmmConfig;
class LibScannerDmmMath;
class LibScannerDmmLimit;

class LibScannerDmm : public LibScannerFacade {
 public:
  // Sets the function, then the range, then the resolution; the first refusal ends it and the
  // settings made before it stay.
  [[nodiscard]] virtual std::int32_t Configure(std::int32_t Function, double Range,
                                               double Resolution) = 0;
  // 1 DC volts, 2 AC volts, 3 DC current, 4 AC current, 5 2-wire resistance, 101 4-wire
  // resistance, 104 frequency, 105 period, 108 temperature.
  [[nodiscard]] virtual std::int32_t get_Function(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Function(std::int32_t val) = 0;
  // The largest expected reading; -1 auto range on, -2 off, -3 once.
  [[nodiscard]] virtual std::int32_t get_Range(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Range(double val) = 0;
  [[nodiscard]] virtual std::int32_t get_Resolution(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Resolution(double val) = 0;
  // 1000 to 1007.
  [[nodiscard]] virtual std::int32_t get_FunctionOption(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t put_FunctionOption(std::int32_t val) = 0;
  // Seconds; negative: automatic.
  [[nodiscard]] virtual std::int32_t get_RangeChangeDelay(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_RangeChangeDelay(double val) = 0;

  using Self = LibScannerDmm;
  const PropertyDelegate<Self, std::int32_t> Function{this, &Self::get_Function,
                                                      &Self::put_Function};
  const PropertyDelegate<Self, double> Range{this, &Self::get_Range, &Self::put_Range};
  const PropertyDelegate<Self, double> Resolution{this, &Self::get_Resolution,
                                                  &Self::put_Resolution};
  const PropertyDelegate<Self, std::int32_t> FunctionOption{this, &Self::get_FunctionOption,
                                                            &Self::put_FunctionOption};
  const PropertyDelegate<Self, double> RangeChangeDelay{this, &Self::get_RangeChangeDelay,
                                                        &Self::put_RangeChangeDelay};

  // The children, owned by the implementation, in this order.
  LibScannerDmmAC* AC = nullptr;
  LibScannerDmmAdvanced* Advanced = nullptr;
  LibScannerDmmFrequency* Frequency = nullptr;
  LibScannerDmmTemperature* Temperature = nullptr;
  LibScannerDmmTrigger* Trigger = nullptr;
  LibScannerDmmConfig* Configuration = nullptr;
  LibScannerDmmMath* Math = nullptr;
  LibScannerDmmLimit* Limit = nullptr;
};

class LibScannerDmmAC : public LibScannerFacade {
 public:
  // Sets the maximum, then the minimum frequency (hertz).
  [[nodiscard]] virtual std::int32_t ConfigureBandwidth(double MinFreq, double MaxFreq) = 0;
  [[nodiscard]] virtual std::int32_t get_FrequencyMax(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_FrequencyMax(double val) = 0;
  [[nodiscard]] virtual std::int32_t get_FrequencyMin(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_FrequencyMin(double val) = 0;

  using Self = LibScannerDmmAC;
  const PropertyDelegate<Self, double> FrequencyMax{this, &Self::get_FrequencyMax,
                                                    &Self::put_FrequencyMax};
  const PropertyDelegate<Self, double> FrequencyMin{this, &Self::get_FrequencyMin,
                                                    &Self::put_FrequencyMin};
};

class LibScannerDmmAdvanced : public LibScannerFacade {
 public:
  // Read only, in the units ApertureTimeUnits gives (0 seconds, 1 power-line cycles).
  [[nodiscard]] virtual std::int32_t get_ApertureTime(double* val) = 0;
  [[nodiscard]] virtual std::int32_t get_ApertureTimeUnits(std::int32_t* val) = 0;
  // 0 off, 1 on, 2 once.
  [[nodiscard]] virtual std::int32_t get_AutoZero(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t put_AutoZero(std::int32_t val) = 0;
  [[nodiscard]] virtual std::int32_t get_PowerlineFrequency(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_PowerlineFrequency(double val) = 0;

  using Self = LibScannerDmmAdvanced;
  const PropertyDelegate<Self, double> ApertureTime{this, &Self::get_ApertureTime};
  const PropertyDelegate<Self, std::int32_t> ApertureTimeUnits{this, &Self::get_ApertureTimeUnits};
  const PropertyDelegate<Self, std::int32_t> AutoZero{this, &Self::get_AutoZero,
                                                      &Self::put_AutoZero};
  const PropertyDelegate<Self, double> PowerlineFrequency{this, &Self::get_PowerlineFrequency,
                                                          &Self::put_PowerlineFrequency};
};

class LibScannerDmmFrequency : public LibScannerFacade {
 public:
  // Volts RMS; negative: auto range.
  [[nodiscard]] virtual std::int32_t get_VoltageRange(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_VoltageRange(double val) = 0;

  using Self = LibScannerDmmFrequency;
  const PropertyDelegate<Self, double> VoltageRange{this, &Self::get_VoltageRange,
                                                    &Self::put_VoltageRange};
};

class LibScannerDmmTemperature : public LibScannerFacade {
 public:
  // 1 thermocouple, 2 thermistor, 3 2-wire RTD, 1001 3-wire RTD, 4 4-wire RTD.
  [[nodiscard]] virtual std::int32_t get_TransducerType(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t put_TransducerType(std::int32_t val) = 0;
  [[nodiscard]] virtual std::int32_t get_IsReferenceJunction(bool* val) = 0;
  [[nodiscard]] virtual std::int32_t put_IsReferenceJunction(bool val) = 0;

  using Self = LibScannerDmmTemperature;
  const PropertyDelegate<Self, std::int32_t> TransducerType{this, &Self::get_TransducerType,
                                                            &Self::put_TransducerType};
  const PropertyDelegate<Self, bool> IsReferenceJunction{this, &Self::get_IsReferenceJunction,
                                                         &Self::put_IsReferenceJunction};

  // The transducers, owned by the implementation, in this order.
  LibScannerDmmTemperatureRTD* RTD = nullptr;
  LibScannerDmmTemperatureThermistor* Thermistor = nullptr;
  LibScannerDmmTemperatureThermocouple* Thermocouple = nullptr;
};

class LibScannerDmmTemperatureRTD : public LibScannerFacade {
 public:
  // Sets alpha, clears beta and delta, then sets the resistance.
  [[nodiscard]] virtual std::int32_t Configure(double Alpha, double Resistance) = 0;
  [[nodiscard]] virtual std::int32_t get_Alpha(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Alpha(double val) = 0;
  [[nodiscard]] virtual std::int32_t get_Beta(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Beta(double val) = 0;
  [[nodiscard]] virtual std::int32_t get_Delta(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Delta(double val) = 0;
  [[nodiscard]] virtual std::int32_t get_Resistance(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Resistance(double val) = 0;
  // 1000 PT100, 1001 D100, 1002 F100, 1003 PT385, 1004 PT3916, 1100 user.
  [[nodiscard]] virtual std::int32_t get_Type(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Type(std::int32_t val) = 0;

  using Self = LibScannerDmmTemperatureRTD;
  const PropertyDelegate<Self, double> Alpha{this, &Self::get_Alpha, &Self::put_Alpha};
  const PropertyDelegate<Self, double> Beta{this, &Self::get_Beta, &Self::put_Beta};
  const PropertyDelegate<Self, double> Delta{this, &Self::get_Delta, &Self::put_Delta};
  const PropertyDelegate<Self, double> Resistance{this, &Self::get_Resistance,
                                                  &Self::put_Resistance};
  const PropertyDelegate<Self, std::int32_t> Type{this, &Self::get_Type, &Self::put_Type};
};

class LibScannerDmmTemperatureThermistor : public LibScannerFacade {
 public:
  // Ohms.
  [[nodiscard]] virtual std::int32_t get_Resistance(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Resistance(double val) = 0;
  // The curve-fitting constants.
  [[nodiscard]] virtual std::int32_t get_A(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_A(double val) = 0;
  [[nodiscard]] virtual std::int32_t get_B(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_B(double val) = 0;
  [[nodiscard]] virtual std::int32_t get_C(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_C(double val) = 0;

  using Self = LibScannerDmmTemperatureThermistor;
  const PropertyDelegate<Self, double> Resistance{this, &Self::get_Resistance,
                                                  &Self::put_Resistance};
  const PropertyDelegate<Self, double> A{this, &Self::get_A, &Self::put_A};
  const PropertyDelegate<Self, double> B{this, &Self::get_B, &Self::put_B};
  const PropertyDelegate<Self, double> C{this, &Self::get_C, &Self::put_C};
};

class LibScannerDmmTemperatureThermocouple : public LibScannerFacade {
 public:
  // Sets the type, then the reference junction type.
  [[nodiscard]] virtual std::int32_t Configure(std::int32_t Type, std::int32_t RefJunctionType) = 0;
  // Degrees Celsius.
  [[nodiscard]] virtual std::int32_t get_FixedRefJunction(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_FixedRefJunction(double val) = 0;
  // 2 fixed, 1000 external.
  [[nodiscard]] virtual std::int32_t get_RefJunctionType(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t put_RefJunctionType(std::int32_t val) = 0;
  // 1 to 13: B, C, D, E, G, J, K, N, R, S, T, U, V.
  [[nodiscard]] virtual std::int32_t get_Type(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Type(std::int32_t val) = 0;

  using Self = LibScannerDmmTemperatureThermocouple;
  const PropertyDelegate<Self, double> FixedRefJunction{this, &Self::get_FixedRefJunction,
                                                        &Self::put_FixedRefJunction};
  const PropertyDelegate<Self, std::int32_t> RefJunctionType{this, &Self::get_RefJunctionType,
                                                             &Self::put_RefJunctionType};
  const PropertyDelegate<Self, std::int32_t> Type{this, &Self::get_Type, &Self::put_Type};
};

class LibScannerDmmTrigger : public LibScannerFacade {
 public:
  // Seconds between a trigger and the measurement.
  [[nodiscard]] virtual std::int32_t get_Delay(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Delay(double val) = 0;

  using Self = LibScannerDmmTrigger;
  const PropertyDelegate<Self, double> Delay{this, &Self::get_Delay, &Self::put_Delay};
};

// The named configurations the DMM module keeps.
class LibScannerDmmConfig : public LibScannerFacade {
 public:
  [[nodiscard]] virtual std::int32_t Load(std::string name) = 0;
  [[nodiscard]] virtual std::int32_t Save(std::string name) = 0;
  [[nodiscard]] virtual std::int32_t Delete(std::string name) = 0;
  [[nodiscard]] virtual std::int32_t DeleteAll() = 0;
  // Whether the module lists the name (exactly); false also when the list cannot be read.
  virtual bool Exists(std::string name) = 0;
  [[nodiscard]] virtual std::int32_t get_Count(std::int32_t* val) = 0;
  // The names, joined by ",".
  [[nodiscard]] virtual std::int32_t get_List(std::string* val) = 0;

  using Self = LibScannerDmmConfig;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const PropertyDelegate<Self, std::string> List{this, &Self::get_List};
};

class LibScannerDmmMath : public LibScannerFacade {
 public:
  [[nodiscard]] virtual std::int32_t get_Factor(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Factor(double val) = 0;
  [[nodiscard]] virtual std::int32_t get_Offset(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Offset(double val) = 0;

  using Self = LibScannerDmmMath;
  const PropertyDelegate<Self, double> Factor{this, &Self::get_Factor, &Self::put_Factor};
  const PropertyDelegate<Self, double> Offset{this, &Self::get_Offset, &Self::put_Offset};
};

class LibScannerDmmLimit : public LibScannerFacade {
 public:
  // The limits travel as single floats: they read back rounded to single precision.
  [[nodiscard]] virtual std::int32_t get_High(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_High(double val) = 0;
  [[nodiscard]] virtual std::int32_t get_Low(double* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Low(double val) = 0;
  // -1 none, 2 external, 1000 + n the backplane line "BPL" + n.
  [[nodiscard]] virtual std::int32_t get_Dest(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t put_Dest(std::int32_t val) = 0;

  using Self = LibScannerDmmLimit;
  const PropertyDelegate<Self, double> High{this, &Self::get_High, &Self::put_High};
  const PropertyDelegate<Self, double> Low{this, &Self::get_Low, &Self::put_Low};
  const PropertyDelegate<Self, std::int32_t> Dest{this, &Self::get_Dest, &Self::put_Dest};
};
