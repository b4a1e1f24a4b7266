#include "libzelk/scanner/scanner_dmm.h"

// ---- Where each facade's calls go: the DMM sub-driver's object for the same settings ----

ImpDmm& ImpScannerDmm::Target() const { return state_->GetDmm(); }
ImpDmmAC& ImpScannerDmmAC::Target() const { return *state_->GetDmm().AC; }
ImpDmmAdvanced& ImpScannerDmmAdvanced::Target() const { return *state_->GetDmm().Advanced; }
ImpDmmFrequency& ImpScannerDmmFrequency::Target() const { return *state_->GetDmm().Frequency; }
ImpDmmTemperature& ImpScannerDmmTemperature::Target() const {
  return *state_->GetDmm().Temperature;
}
ImpDmmRTD& ImpScannerDmmTemperatureRTD::Target() const {
  return *state_->GetDmm().Temperature->RTD;
}
ImpDmmThermistor& ImpScannerDmmTemperatureThermistor::Target() const {
  return *state_->GetDmm().Temperature->Thermistor;
}
ImpDmmThermocouple& ImpScannerDmmTemperatureThermocouple::Target() const {
  return *state_->GetDmm().Temperature->Thermocouple;
}
ImpDmmTrigger& ImpScannerDmmTrigger::Target() const { return *state_->GetDmm().Trigger; }
ImpDmmConfiguration& ImpScannerDmmConfig::Target() const { return *state_->GetDmm().Configuration; }
ImpDmmMath& ImpScannerDmmMath::Target() const { return *state_->GetDmm().Math; }
ImpDmmLimit& ImpScannerDmmLimit::Target() const { return *state_->GetDmm().Limit; }

// ---- Construction: children first to last, released last to first ----

ImpScannerDmm::ImpScannerDmm(LibSession* session, ImpScannerState* state)
    : Facade(session, state),
      ac_(std::make_unique<ImpScannerDmmAC>(session, state)),
      advanced_(std::make_unique<ImpScannerDmmAdvanced>(session, state)),
      frequency_(std::make_unique<ImpScannerDmmFrequency>(session, state)),
      temperature_(std::make_unique<ImpScannerDmmTemperature>(session, state)),
      trigger_(std::make_unique<ImpScannerDmmTrigger>(session, state)),
      configuration_(std::make_unique<ImpScannerDmmConfig>(session, state)),
      math_(std::make_unique<ImpScannerDmmMath>(session, state)),
      limit_(std::make_unique<ImpScannerDmmLimit>(session, state)) {
  AC = ac_.get();
  Advanced = advanced_.get();
  Frequency = frequency_.get();
  Temperature = temperature_.get();
  Trigger = trigger_.get();
  Configuration = configuration_.get();
  Math = math_.get();
  Limit = limit_.get();
}

ImpScannerDmm::~ImpScannerDmm() = default;

ImpScannerDmmTemperature::ImpScannerDmmTemperature(LibSession* session, ImpScannerState* state)
    : Facade(session, state),
      rtd_(std::make_unique<ImpScannerDmmTemperatureRTD>(session, state)),
      thermistor_(std::make_unique<ImpScannerDmmTemperatureThermistor>(session, state)),
      thermocouple_(std::make_unique<ImpScannerDmmTemperatureThermocouple>(session, state)) {
  RTD = rtd_.get();
  Thermistor = thermistor_.get();
  Thermocouple = thermocouple_.get();
}

ImpScannerDmmTemperature::~ImpScannerDmmTemperature() = default;

// ---- The forwarders, one table per facade ----
// Enumerated settings are copied out only on success (the _COPIED rows); every other value goes
// through the caller's own output, which the DMM sub-driver writes as it documents.

// clang-format off
ZELK_FORWARD(ImpScannerDmm, Configure, (std::int32_t Function, double Range, double Resolution),
             (Function, Range, Resolution))
ZELK_FORWARD_PROPERTY_COPIED(ImpScannerDmm, Function,           std::int32_t)
ZELK_FORWARD_PROPERTY       (ImpScannerDmm, Range,              double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmm, Resolution,         double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmm, FunctionOption,     std::int32_t)
ZELK_FORWARD_PROPERTY       (ImpScannerDmm, RangeChangeDelay,   double)

ZELK_FORWARD(ImpScannerDmmAC, ConfigureBandwidth, (double MinFreq, double MaxFreq),
             (MinFreq, MaxFreq))
ZELK_FORWARD_PROPERTY       (ImpScannerDmmAC, FrequencyMax,     double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmAC, FrequencyMin,     double)

ZELK_FORWARD_GET            (ImpScannerDmmAdvanced, ApertureTime,       double)
ZELK_FORWARD_GET_COPIED     (ImpScannerDmmAdvanced, ApertureTimeUnits,  std::int32_t)
ZELK_FORWARD_PROPERTY_COPIED(ImpScannerDmmAdvanced, AutoZero,           std::int32_t)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmAdvanced, PowerlineFrequency, double)

ZELK_FORWARD_PROPERTY       (ImpScannerDmmFrequency, VoltageRange, double)

ZELK_FORWARD_PROPERTY_COPIED(ImpScannerDmmTemperature, TransducerType,      std::int32_t)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmTemperature, IsReferenceJunction, bool)

ZELK_FORWARD(ImpScannerDmmTemperatureRTD, Configure, (double Alpha, double Resistance),
             (Alpha, Resistance))
ZELK_FORWARD_PROPERTY       (ImpScannerDmmTemperatureRTD, Alpha,      double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmTemperatureRTD, Beta,       double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmTemperatureRTD, Delta,      double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmTemperatureRTD, Resistance, double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmTemperatureRTD, Type,       std::int32_t)

ZELK_FORWARD_PROPERTY       (ImpScannerDmmTemperatureThermistor, Resistance, double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmTemperatureThermistor, A,          double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmTemperatureThermistor, B,          double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmTemperatureThermistor, C,          double)

ZELK_FORWARD(ImpScannerDmmTemperatureThermocouple, Configure,
             (std::int32_t Type, std::int32_t RefJunctionType), (Type, RefJunctionType))
ZELK_FORWARD_PROPERTY       (ImpScannerDmmTemperatureThermocouple, FixedRefJunction, double)
ZELK_FORWARD_PROPERTY_COPIED(ImpScannerDmmTemperatureThermocouple, RefJunctionType,  std::int32_t)
ZELK_FORWARD_PROPERTY_COPIED(ImpScannerDmmTemperatureThermocouple, Type,             std::int32_t)

ZELK_FORWARD_PROPERTY       (ImpScannerDmmTrigger, Delay, double)

ZELK_FORWARD(ImpScannerDmmConfig, Load,      (std::string name), (name))
ZELK_FORWARD(ImpScannerDmmConfig, Save,      (std::string name), (name))
ZELK_FORWARD(ImpScannerDmmConfig, Delete,    (std::string name), (name))
ZELK_FORWARD(ImpScannerDmmConfig, DeleteAll, (),                 ())
ZELK_FORWARD_GET            (ImpScannerDmmConfig, Count, std::int32_t)
ZELK_FORWARD_GET            (ImpScannerDmmConfig, List,  std::string)

ZELK_FORWARD_PROPERTY       (ImpScannerDmmMath, Factor, double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmMath, Offset, double)

ZELK_FORWARD_PROPERTY       (ImpScannerDmmLimit, High, double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmLimit, Low,  double)
ZELK_FORWARD_PROPERTY       (ImpScannerDmmLimit, Dest, std::int32_t)
// clang-format on

// The one operation that answers a flag rather than a status.
bool ImpScannerDmmConfig::Exists(std::string name) { return Target().Exists(name); }
