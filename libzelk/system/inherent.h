// The system sub-driver's own inherent capability objects: the library's generic ones with the
// operations that differ for the system module. Its reset empties the session's error queue and
// resets the module; its identity texts are the system module's; its simulation flag is the
// connection's.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/imp_inherent_capabilities.h"
#include "libzelk/system/system_access.h"

class ImpSystemInherentCapabilityUtility : public ImpInherentCapabilityUtility {
 public:
  ImpSystemInherentCapabilityUtility(LibSession& session, ImpSystemState& state)
      : ImpInherentCapabilityUtility(&session, &state), sys_(session, state) {}

  // Empties the session's error queue, then resets the system module. The driver's cached
  // values stay as they are.
  std::int32_t Reset() override;

 private:
  lxi::SystemAccess sys_;
};

class ImpSystemInherentCapabilityIdentity : public ImpInherentCapabilityIdentity {
 public:
  ImpSystemInherentCapabilityIdentity(LibSession& session, ImpSystemState& state)
      : ImpInherentCapabilityIdentity(&session, &state), sys_(session, state) {}

  std::int32_t get_Description(std::string* val) override;
  std::int32_t get_Revision(std::string* val) override;
  std::int32_t get_InstrumentManufacturer(std::string* val) override;
  // The mainframe's model text, asked of the mainframe's node; "Not available while simulating"
  // when its reply carries none.
  std::int32_t get_InstrumentModel(std::string* val) override;
  std::int32_t get_SpecificationMajorVersion(std::int32_t* val) override;
  std::int32_t get_SpecificationMinorVersion(std::int32_t* val) override;
  std::int32_t get_SupportedInstrumentModels(std::string* val) override;

  std::string IdentifierValue() override;

 private:
  lxi::SystemAccess sys_;
};

class ImpSystemInherentCapabilityDriverOperation : public ImpInherentCapabilityDriverOperation {
 public:
  ImpSystemInherentCapabilityDriverOperation(LibSession& session, ImpSystemState& state)
      : ImpInherentCapabilityDriverOperation(&session, &state), sys_(session, state) {}

  // Whether the connection exchanges nothing (not the session's setting).
  std::int32_t get_Simulate(bool* val) override;
  // Switches the session and its connections; refused when the option string forced simulation.
  std::int32_t put_Simulate(bool val) override;

 private:
  lxi::SystemAccess sys_;
};
