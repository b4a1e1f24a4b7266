/*
 * Applies DMM temperature settings: the thermocouple and RTD Configure calls bundle several
 * single-setting puts into one named operation, and the temperature object builds and owns the
 * transducer objects. Its public transducer pointers are plain views of the owning members, which
 * must be declared before them so that they are filled first.
 */
#include "libzelk/libdmm/imp_dmm_temperature.h"

#include "libzelk/session/entry.h"

using namespace libdmm;
using namespace libdmm::request;

// ---- Thermocouple ----

std::int32_t ImpDmmThermocouple::Configure(std::int32_t Type, std::int32_t RefJunctionType) {
  DriverLog& log = link_.Log();
  return link_.Series(
      "Configure",
      {log.FormatIntArg("Type", Type), log.FormatIntArg("RefJunctionType", RefJunctionType)},
      {[&] { return put_Type(Type); }, [&] { return put_RefJunctionType(RefJunctionType); }});
}

// The zero puts overwrite any beta and delta set earlier, which putting alpha and resistance alone
// would leave in place.
std::int32_t ImpDmmRTD::Configure(double Alpha, double Resistance) {
  DriverLog& log = link_.Log();
  // Configured this way, an RTD has neither beta nor delta.
  return link_.Series(
      "Configure",
      {log.FormatDoubleArg("Alpha", Alpha), log.FormatDoubleArg("Resistance", Resistance)},
      {[&] { return put_Alpha(Alpha); }, [&] { return put_Beta(0.0); },
       [&] { return put_Delta(0.0); }, [&] { return put_Resistance(Resistance); }});
}

// ---- Temperature ----

ImpDmmTemperature::ImpDmmTemperature(LibSession* session, ImpDmmState* state)
    : link_(session, state, session::ClassName<ImpDmmTemperature>()),
      rtd_(std::make_unique<ImpDmmRTD>(session, state)),
      thermistor_(std::make_unique<ImpDmmThermistor>(session, state)),
      thermocouple_(std::make_unique<ImpDmmThermocouple>(session, state)),
      RTD(rtd_.get()),
      Thermistor(thermistor_.get()),
      Thermocouple(thermocouple_.get()) {}

// Without these resets the members would go in reverse order of declaration, thermocouple first.
ImpDmmTemperature::~ImpDmmTemperature() {
  // In the order they were made.
  rtd_.reset();
  thermistor_.reset();
  thermocouple_.reset();
}

std::int32_t ImpDmmTemperature::get_IsReferenceJunction(bool* val) {
  return link_.GetUncached(kIsReferenceJunction, val);
}

std::int32_t ImpDmmTemperature::put_IsReferenceJunction(bool val) {
  // Traced before the state check, so a refused call is traced too. A negative state skips the
  // request and goes straight to Finish.
  link_.Trace("put_IsReferenceJunction", {TraceValue(link_.Log(), val)});
  std::int32_t status = link_.CheckState();
  if (status >= 0) status = net::Ask(link_.Node(), kIsReferenceJunction.put, val);
  return link_.Finish(status);
}
