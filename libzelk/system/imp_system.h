// The root of the LXI system sub-driver: it owns the sub-driver's object tree and its state, and
// shares (or owns) the library session.
//
// The scanner creates it on its own session, brings it up with InitializeOnSharedSession once
// every slot is connected, and reaches the objects of the tree through the accessors below:
//
//   ImpSystem system(&session);                     // sends nothing
//   system.InitializeOnSharedSession(false);        // reads the nine name lists
//   std::int32_t domain = 0;
//   system.get_LXIDomain(&domain);
//   system.Arm()->Sources()->get_Item("LXI0")->put_Enabled(true);
//
// The two Initialize forms and Close are the stand-alone road: the sub-driver parses its own
// option string, connects the system module itself and disconnects the session again on Close.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "libzelk/session/lib_session.h"
#include "libzelk/system/arm.h"
#include "libzelk/system/configuration.h"
#include "libzelk/system/event_log.h"
#include "libzelk/system/events.h"
#include "libzelk/system/inherent.h"
#include "libzelk/system/instrument_specific.h"
#include "libzelk/system/io_ports.h"
#include "libzelk/system/routing.h"
#include "libzelk/system/system_interfaces.h"
#include "libzelk/system/trigger.h"

class ImpSystem : public LibSystem {
 public:
  // On the given session, or on a session of its own when `session` is null. Sends nothing.
  // Throws ZELKException kErrOutOfMemory when the tree cannot be built.
  explicit ImpSystem(LibSession* session);
  ~ImpSystem() override;

  // Stand-alone start-up: parses the option string for the system module, connects it (or
  // simulates), then reads the name lists as InitializeOnSharedSession does; with `reset`, resets
  // the module. kErrAlreadyInitialized when already up.
  std::int32_t Initialize(std::string_view resourceName, bool idQuery, bool reset,
                          std::string_view optionString) override;
  std::int32_t Initialize(std::string_view resourceName, bool idQuery, bool reset) override;
  // Start-up on a session whose slots are connected: finds the system module (that of the first
  // mainframe in the resource list that has one), empties the collections of an earlier start-up
  // and reads the nine name lists; with `reset`, then resets the module. 0xFFFF4019 ("Module not
  // found."), changing nothing and sending nothing, when that mainframe has no system module or
  // two. A failing list read raises its error and leaves the sub-driver not initialised, with
  // empty collections. The status is returned, not checked.
  [[nodiscard]] std::int32_t InitializeOnSharedSession(bool reset);
  // Empties the collections, marks the sub-driver not initialised and disconnects the whole
  // session. kErrNotInitialized when not up.
  std::int32_t Close() override;
  // Always 0: whether the sub-driver is up.
  std::int32_t get_Initialized(bool* val) override;
  // The instrument's LXI domain, one byte; written only after a success.
  std::int32_t get_LXIDomain(std::int32_t* val) override;
  // The low byte is cached and sent.
  std::int32_t put_LXIDomain(std::int32_t val) override;

  ImpSystemState* GetState() const { return state_.get(); }
  LibSession& Session() const { return *session_; }

  // The objects of the tree, owned here.
  ImpSystemInherentCapabilityUtility* Utility() const { return utility_.get(); }
  ImpSystemInherentCapabilityDriverOperation* DriverOperation() const {
    return driverOperation_.get();
  }
  ImpSystemInherentCapabilityIdentity* Identity() const { return identity_.get(); }
  ImpSystemArm* Arm() const { return arm_.get(); }
  ImpSystemConfiguration* Configuration() const { return configuration_.get(); }
  ImpSystemEventLog* EventLog() const { return eventLog_.get(); }
  ImpSystemEvents* Events() const { return events_.get(); }
  ImpSystemTime* Time() const { return time_.get(); }
  ImpSystemTrigger* Trigger() const { return trigger_.get(); }
  ImpSystemInstrumentSpecific* InstrumentSpecific() const { return instrumentSpecific_.get(); }
  ImpSystemInstrumentSpecificRouting* Routing() const { return routing_.get(); }
  ImpSystemInstrumentSpecificIOPorts* IOPorts() const { return io_ports_.get(); }

 private:
  // Builds the tree; throws std::bad_alloc.
  void Build();
  lxi::SystemAccess Access() const;
  // The slot index of the system module, or 0xFFFF4019.
  [[nodiscard]] std::int32_t FindSystemModule(std::int32_t* slot_index) const;
  void Locate(std::int32_t slot_index);
  // Marks the state initialised and reads the nine lists, the collections emptied first; the
  // last list read's status. A failure leaves the collections empty and the state not
  // initialised, and is thrown on.
  std::int32_t RefreshAll();
  void ClearAll();

  std::unique_ptr<LibSession> owned_session_;
  LibSession* session_ = nullptr;
  std::unique_ptr<ImpSystemState> state_;
  std::unique_ptr<ImpSystemInherentCapabilityDriverOperation> driverOperation_;
  std::unique_ptr<ImpSystemInherentCapabilityIdentity> identity_;
  std::unique_ptr<ImpSystemInherentCapabilityUtility> utility_;
  std::unique_ptr<ImpSystemArm> arm_;
  std::unique_ptr<ImpSystemArmSources> arm_sources_;
  std::unique_ptr<ImpSystemArmAlarms> arm_alarms_;
  std::unique_ptr<ImpSystemEventLog> eventLog_;
  std::unique_ptr<ImpSystemEvents> events_;
  std::unique_ptr<ImpSystemTime> time_;
  std::unique_ptr<ImpSystemTrigger> trigger_;
  std::unique_ptr<ImpSystemTriggerSources> trigger_sources_;
  std::unique_ptr<ImpSystemTriggerAlarms> trigger_alarms_;
  std::unique_ptr<ImpSystemInstrumentSpecific> instrumentSpecific_;
  std::unique_ptr<ImpSystemInstrumentSpecificRouting> routing_;
  std::unique_ptr<ImpSystemInstrumentSpecificIOPorts> io_ports_;
  std::unique_ptr<ImpSystemConfiguration> configuration_;
};

// A system sub-driver with a session of its own; null when it cannot be allocated.
std::unique_ptr<ImpSystem> CreateStandaloneSystem();
