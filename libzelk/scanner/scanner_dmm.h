// The scanner's DMM facade: one class per DMM interface of the driver, each carrying its calls
// to the DMM sub-driver object that serves the same settings (lib_scanner_dmm.h says what they
// do). A facade holds the session and the scanner state, owns its children and finds the DMM
// sub-driver through the state at each call; it keeps nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "libzelk/scanner/lib_scanner_dmm.h"
#include "libzelk/scanner/scanner_facade.h"
#include "libzelk/scanner/scanner_state.h"
#include "libzelk/session/lib_session.h"

class ImpScannerDmmAC final : public scanner::Facade<LibScannerDmmAC> {
 public:
  using Facade::Facade;
  std::int32_t ConfigureBandwidth(double MinFreq, double MaxFreq) override;
  std::int32_t get_FrequencyMax(double* val) override;
  std::int32_t put_FrequencyMax(double val) override;
  std::int32_t get_FrequencyMin(double* val) override;
  std::int32_t put_FrequencyMin(double val) override;

 private:
  ImpDmmAC& Target() const;
};

class ImpScannerDmmAdvanced final : public scanner::Facade<LibScannerDmmAdvanced> {
 public:
  using Facade::Facade;
  std::int32_t get_ApertureTime(double* val) override;
  std::int32_t get_ApertureTimeUnits(std::int32_t* val) override;
  std::int32_t get_AutoZero(std::int32_t* val) override;
  std::int32_t put_AutoZero(std::int32_t val) override;
  std::int32_t get_PowerlineFrequency(double* val) override;
  std::int32_t put_PowerlineFrequency(double val) override;

 private:
  ImpDmmAdvanced& Target() const;
};

class ImpScannerDmmFrequency final : public scanner::Facade<LibScannerDmmFrequency> {
 public:
  using Facade::Facade;
  std::int32_t get_VoltageRange(double* val) override;
  std::int32_t put_VoltageRange(double val) override;

 private:
  ImpDmmFrequency& Target() const;
};

class ImpScannerDmmTemperatureRTD final : public scanner::Facade<LibScannerDmmTemperatureRTD> {
 public:
  using Facade::Facade;
  std::int32_t Configure(double Alpha, double Resistance) override;
  std::int32_t get_Alpha(double* val) override;
  std::int32_t put_Alpha(double val) override;
  std::int32_t get_Beta(double* val) override;
  std::int32_t put_Beta(double val) override;
  std::int32_t get_Delta(double* val) override;
  std::int32_t put_Delta(double val) override;
  std::int32_t get_Resistance(double* val) override;
  std::int32_t put_Resistance(double val) override;
  std::int32_t get_Type(std::int32_t* val) override;
  std::int32_t put_Type(std::int32_t val) override;

 private:
  ImpDmmRTD& Target() const;
};

class ImpScannerDmmTemperatureThermistor final
    : public scanner::Facade<LibScannerDmmTemperatureThermistor> {
 public:
  using Facade::Facade;
  std::int32_t get_Resistance(double* val) override;
  std::int32_t put_Resistance(double val) override;
  std::int32_t get_A(double* val) override;
  std::int32_t put_A(double val) override;
  std::int32_t get_B(double* val) override;
  std::int32_t put_B(double val) override;
  std::int32_t get_C(double* val) override;
  std::int32_t put_C(double val) override;

 private:
  ImpDmmThermistor& Target() const;
};

class ImpScannerDmmTemperatureThermocouple final
    : public scanner::Facade<LibScannerDmmTemperatureThermocouple> {
 public:
  using Facade::Facade;
  std::int32_t Configure(std::int32_t Type, std::int32_t RefJunctionType) override;
  std::int32_t get_FixedRefJunction(double* val) override;
  std::int32_t put_FixedRefJunction(double val) override;
  std::int32_t get_RefJunctionType(std::int32_t* val) override;
  std::int32_t put_RefJunctionType(std::int32_t val) override;
  std::int32_t get_Type(std::int32_t* val) override;
  std::int32_t put_Type(std::int32_t val) override;

 private:
  ImpDmmThermocouple& Target() const;
};

class ImpScannerDmmTemperature final : public scanner::Facade<LibScannerDmmTemperature> {
 public:
  // Creates the RTD, thermistor and thermocouple facades, in this order; they go in the
  // reverse order.
  ImpScannerDmmTemperature(LibSession* session, ImpScannerState* state);
  ~ImpScannerDmmTemperature() override;

  std::int32_t get_TransducerType(std::int32_t* val) override;
  std::int32_t put_TransducerType(std::int32_t val) override;
  std::int32_t get_IsReferenceJunction(bool* val) override;
  std::int32_t put_IsReferenceJunction(bool val) override;

 private:
  ImpDmmTemperature& Target() const;

  std::unique_ptr<ImpScannerDmmTemperatureRTD> rtd_;
  std::unique_ptr<ImpScannerDmmTemperatureThermistor> thermistor_;
  std::unique_ptr<ImpScannerDmmTemperatureThermocouple> thermocouple_;
};

class ImpScannerDmmTrigger final : public scanner::Facade<LibScannerDmmTrigger> {
 public:
  using Facade::Facade;
  std::int32_t get_Delay(double* val) override;
  std::int32_t put_Delay(double val) override;

 private:
  ImpDmmTrigger& Target() const;
};

class ImpScannerDmmConfig final : public scanner::Facade<LibScannerDmmConfig> {
 public:
  using Facade::Facade;
  std::int32_t Load(std::string name) override;
  std::int32_t Save(std::string name) override;
  std::int32_t Delete(std::string name) override;
  std::int32_t DeleteAll() override;
  bool Exists(std::string name) override;
  std::int32_t get_Count(std::int32_t* val) override;
  std::int32_t get_List(std::string* val) override;

 private:
  ImpDmmConfiguration& Target() const;
};

class ImpScannerDmmMath final : public scanner::Facade<LibScannerDmmMath> {
 public:
  using Facade::Facade;
  std::int32_t get_Factor(double* val) override;
  std::int32_t put_Factor(double val) override;
  std::int32_t get_Offset(double* val) override;
  std::int32_t put_Offset(double val) override;

 private:
  ImpDmmMath& Target() const;
};

class ImpScannerDmmLimit final : public scanner::Facade<LibScannerDmmLimit> {
 public:
  using Facade::Facade;
  std::int32_t get_High(double* val) override;
  std::int32_t put_High(double val) override;
  std::int32_t get_Low(double* val) override;
  std::int32_t put_Low(double val) override;
  std::int32_t get_Dest(std::int32_t* val) override;
  std::int32_t put_Dest(std::int32_t val) override;

 private:
  ImpDmmLimit& Target() const;
};

class ImpScannerDmm final : public scanner::Facade<LibScannerDmm> {
 public:
  // Creates the eight children in the order of their members; they go in the reverse order.
  // Sends nothing and does not touch the DMM sub-driver.
  ImpScannerDmm(LibSession* session, ImpScannerState* state);
  ~ImpScannerDmm() override;

  std::int32_t Configure(std::int32_t Function, double Range, double Resolution) override;
  std::int32_t get_Function(std::int32_t* val) override;
  std::int32_t put_Function(std::int32_t val) override;
  std::int32_t get_Range(double* val) override;
  std::int32_t put_Range(double val) override;
  std::int32_t get_Resolution(double* val) override;
  std::int32_t put_Resolution(double val) override;
  std::int32_t get_FunctionOption(std::int32_t* val) override;
  std::int32_t put_FunctionOption(std::int32_t val) override;
  std::int32_t get_RangeChangeDelay(double* val) override;
  std::int32_t put_RangeChangeDelay(double val) override;

 private:
  ImpDmm& Target() const;

  std::unique_ptr<ImpScannerDmmAC> ac_;
  std::unique_ptr<ImpScannerDmmAdvanced> advanced_;
  std::unique_ptr<ImpScannerDmmFrequency> frequency_;
  std::unique_ptr<ImpScannerDmmTemperature> temperature_;
  std::unique_ptr<ImpScannerDmmTrigger> trigger_;
  std::unique_ptr<ImpScannerDmmConfig> configuration_;
  std::unique_ptr<ImpScannerDmmMath> math_;
  std::unique_ptr<ImpScannerDmmLimit> limit_;
};
