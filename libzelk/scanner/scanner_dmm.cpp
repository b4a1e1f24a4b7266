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

// ---- The forwarders: the rows of libdmm/dmm_facades.def the scanner carries ----
// Enumerated settings are copied out only on success (the COPIED rows); every other value goes
// through the caller's own output, which the DMM sub-driver writes as it documents.

ZELK_DMM_ROWS_DMM(ZELK_SCANNER, (ZELK_FORWARD_ROW, ImpScannerDmm))
ZELK_DMM_ROWS_AC(ZELK_SCANNER, (ZELK_FORWARD_ROW, ImpScannerDmmAC))
ZELK_DMM_ROWS_ADVANCED(ZELK_SCANNER, (ZELK_FORWARD_ROW, ImpScannerDmmAdvanced))
ZELK_DMM_ROWS_FREQUENCY(ZELK_SCANNER, (ZELK_FORWARD_ROW, ImpScannerDmmFrequency))
ZELK_DMM_ROWS_TEMPERATURE(ZELK_SCANNER, (ZELK_FORWARD_ROW, ImpScannerDmmTemperature))
ZELK_DMM_ROWS_RTD(ZELK_SCANNER, (ZELK_FORWARD_ROW, ImpScannerDmmTemperatureRTD))
ZELK_DMM_ROWS_THERMISTOR(ZELK_SCANNER, (ZELK_FORWARD_ROW, ImpScannerDmmTemperatureThermistor))
ZELK_DMM_ROWS_THERMOCOUPLE(ZELK_SCANNER, (ZELK_FORWARD_ROW, ImpScannerDmmTemperatureThermocouple))
ZELK_DMM_ROWS_TRIGGER(ZELK_SCANNER, (ZELK_FORWARD_ROW, ImpScannerDmmTrigger))
ZELK_DMM_ROWS_CONFIGURATION(ZELK_SCANNER, (ZELK_FORWARD_ROW, ImpScannerDmmConfig))
ZELK_DMM_ROWS_MATH(ZELK_SCANNER, (ZELK_FORWARD_ROW, ImpScannerDmmMath))
ZELK_DMM_ROWS_LIMIT(ZELK_SCANNER, (ZELK_FORWARD_ROW, ImpScannerDmmLimit))
