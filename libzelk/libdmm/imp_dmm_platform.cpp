/*
 * Reads the module's temperature, serial number and state, and opens and closes the driver log.
 * Each getter lets StartGet check the call, sends one request, receives into a local, and copies
 * that to the caller only when the status is not negative. The log methods send nothing to the
 * module.
 */
#include "libzelk/libdmm/imp_dmm_platform.h"

#include "libzelk/session/entry.h"

using namespace libdmm;
using namespace libdmm::request;

ImpDmmPlatform::ImpDmmPlatform(LibSession* session, ImpDmmState* state)
    : link_(session, state, session::ClassName<ImpDmmPlatform>()) {}

std::int32_t ImpDmmPlatform::CloseLogFile() {
  // Traced before the close, while the log can still take the entry.
  link_.Trace("CloseLogFile");
  return link_.Finish(link_.Log().Close());
}

std::int32_t ImpDmmPlatform::OpenLogFile(const std::string& fileName,
                                         const std::string& accessMode) {
  const std::int32_t status = link_.Log().Open(fileName, accessMode);
  // Traced into the new log, once it is open.
  if (status >= 0) {
    DriverLog& log = link_.Log();
    link_.Trace("OpenLogFile", {log.FormatStringArg("fileName", fileName),
                                log.FormatStringArg("accessMode", accessMode)});
  }
  return link_.Finish(status);
}

std::int32_t ImpDmmPlatform::get_InternalTemperature(double* val) {
  std::int32_t status = link_.StartGet("get_InternalTemperature", val);
  if (status < 0) return link_.Finish(status);

  // Starts from the caller's value, so that copying it back after a reply without payload changes
  // nothing.
  double reading = *val;
  status = net::Ask(link_.Node(), kInternalTemperature, &reading);
  if (status >= 0) *val = reading;
  return link_.Finish(status);
}

std::int32_t ImpDmmPlatform::get_SerialNumber(std::string* val) {
  std::int32_t status = link_.StartGet("get_SerialNumber", val);
  if (status < 0) return link_.Finish(status);

  std::int32_t serial = 0;  // a reply without payload gives 0
  status = link_.SendThenReceive(kSerialNumber, &serial);
  if (status >= 0) *val = std::to_string(serial);
  return link_.Finish(status);
}

std::int32_t ImpDmmPlatform::get_State(std::int32_t* val) {
  std::int32_t status = link_.StartGet("get_State", val);
  if (status < 0) return link_.Finish(status);

  // Only a reply with payload replaces the preset.
  *val = kIdle;
  // The preset is already with the caller, so a failed query leaves 1000 there; only the status
  // tells it from a real idle answer.
  std::int32_t state = kIdle;
  status = link_.SendThenReceive(kPlatformState, &state);
  if (status >= 0) *val = state;
  return link_.Finish(status);
}
