// The switch sub-driver's top object: the inherent life cycle on a session (its own, or one it
// shares with the scanner), the switch state and the parts of the switch.
//
//   ImpSwitch sw;                                       // on a session of its own
//   sw.Initialize("TCPIP::10.0.0.5::INSTR", false, false);
//   sw.Path->Connect("3!CH1", "3!COM");
//   sw.Close();
//
// Initialising opens the switch slots and loads every switch module, from the last slot to the
// first: each module's definition documents come from its own flash over the link (from the
// ZELKLibs folder when simulating), and become the routing graph, the relay images and the
// module's ports, attenuators and channel characteristics. Then the modules are either reset, or
// their relay states are read back into the model and the modules' trigger routes set to their
// defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "libzelk/session/imp_inherent.h"
#include "libzelk/switch/imp_switch_scan.h"
#include "libzelk/switch/switch_channels.h"
#include "libzelk/switch/switch_inherent.h"
#include "libzelk/switch/switch_instrument_specific.h"
#include "libzelk/switch/switch_interfaces.h"
#include "libzelk/switch/switch_path.h"
#include "libzelk/switch/switch_state.h"

class ImpSwitch : public LibSwitch, public ImpInherent {
 public:
  // Shares `session`, or creates one of its own when it is null. ZELKException 0x80047056 when
  // memory runs out.
  explicit ImpSwitch(LibSession* session = nullptr);
  // Closes the instrument part whatever the state: every slot of the session is disconnected,
  // also of a session shared with other sub-drivers.
  ~ImpSwitch() override;

#include "libzelk/session/to_inherent.inc"

  // Opens the switch slots and loads their modules, then resets them (reset) or reads their relay
  // states back. On failure the state is left not initialised and the failure returned. Verify
  // relay state is off afterwards.
  std::int32_t InitializeInstrument(bool reset) override;
  // Forgets the modules, clears the session's settings and disconnects every slot: 0x7FFF4001
  // when that fails. Drops the channel, parallel I/O and attenuator items.
  std::int32_t CloseInstrument() override;

  ImpSwitchState& GetState() { return state_; }

 private:
  // The close steps, run by CloseInstrument and by the destructor.
  std::int32_t CloseSwitch();

  ImpSwitchState state_;
  std::unique_ptr<ImpSwitchInherentDriverOperation> driver_operation_;
  std::unique_ptr<ImpSwitchInherentCapabilityIdentity> identity_;
  std::unique_ptr<ImpSwitchInherentCapabilityUtility> utility_;
  std::unique_ptr<ImpSwitchChannels> channels_;
  std::unique_ptr<ImpSwitchInstrumentSpecific> instrument_specific_;
  std::unique_ptr<ImpSwitchPath> path_;
  std::unique_ptr<ImpSwitchScan> scan_;
};
