// The DMM's platform readings and the driver log's opening and closing. Nothing is cached.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/lib_dmm_platform.h"
#include "libzelk/session/property_delegate.h"

class ImpDmmPlatform : public LibDmmPlatform {
 public:
  // The platform state of an idle module.
  static constexpr std::int32_t kIdle = 1000;

  ImpDmmPlatform(LibSession* session, ImpDmmState* state);

  std::int32_t CloseLogFile() override;
  std::int32_t OpenLogFile(const std::string& fileName, const std::string& accessMode) override;
  // The reading as the module sends it; a reply without payload leaves the caller's value.
  std::int32_t get_InternalTemperature(double* val) override;
  // The module's serial number in decimal; the caller's text stays as it was on failure.
  std::int32_t get_SerialNumber(std::string* val) override;
  // 1000 unless the module says otherwise.
  std::int32_t get_State(std::int32_t* val) override;

  PropertyDelegate<LibDmmPlatform, std::string> SerialNumber{this,
                                                             &LibDmmPlatform::get_SerialNumber};
  PropertyDelegate<LibDmmPlatform, std::int32_t> State{this, &LibDmmPlatform::get_State};
  PropertyDelegate<LibDmmPlatform, double> InternalTemperature{
      this, &LibDmmPlatform::get_InternalTemperature};

 private:
  libdmm::DmmLink link_;
};
