/*
 * Finds, for each DMM facade, the sub-driver object that serves its calls. Each Target() asks the
 * scanner state for the DMM and follows its member pointers down to the settings object. Nothing
 * is cached, so a facade reaches whatever GetDmm() returns at that call.
 */
#include "libzelk/scanner/scanner_dmm.h"

#include "libzelk/scanner/scanner_state.h"

// ---- Where each facade's calls go: the DMM sub-driver's object for the same settings ----

ImpDmm& ImpScannerDmm::Target() const { return state_->GetDmm(); }
ImpDmmAC& ImpScannerDmmAC::Target() const { return *state_->GetDmm().AC; }
ImpDmmAdvanced& ImpScannerDmmAdvanced::Target() const { return *state_->GetDmm().Advanced; }
ImpDmmFrequency& ImpScannerDmmFrequency::Target() const { return *state_->GetDmm().Frequency; }
ImpDmmTemperature& ImpScannerDmmTemperature::Target() const {
  return *state_->GetDmm().Temperature;
}
// The three temperature children are reached through Temperature, so that object must exist as
// well as the child.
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
// The one facade here whose name differs from the member it goes to: Config is served by
// Configuration.
ImpDmmConfiguration& ImpScannerDmmConfig::Target() const { return *state_->GetDmm().Configuration; }
ImpDmmMath& ImpScannerDmmMath::Target() const { return *state_->GetDmm().Math; }
ImpDmmLimit& ImpScannerDmmLimit::Target() const { return *state_->GetDmm().Limit; }
