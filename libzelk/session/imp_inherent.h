// The inherent life cycle implemented once for the scanner, switch and DMM top objects. A top
// object derives from its own Lib interface and from ImpInherent, points the state at its own
// state object in its constructor, and supplies the two steps that differ: bringing its
// instrument part up once the slots are connected, and shutting it down again (which also
// disconnects the slots and clears the session's settings).
//
// A top object created without a session creates and owns one; one created with a session
// shares it with the top object that owns it. A top object whose own interface declares the life
// cycle again beside ImpInherent's (LibDmm, LibSwitch) includes the overrides the member table
// writes for it, each going to ImpInherent's:
//
//   class ImpSwitch : public LibSwitch, public ImpInherent {
//    public:
//   #include "libzelk/session/to_inherent.inc"
//   };
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "libzelk/session/inherent_interfaces.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/session/state.h"

class ImpInherent : public LibInherent {
 public:
  // Shares `session`, or creates one and owns it when `session` is null (ZELKException
  // kErrOutOfMemory when that fails).
  explicit ImpInherent(LibSession* session = nullptr);
  ~ImpInherent() override;
  ImpInherent(const ImpInherent&) = delete;
  ImpInherent& operator=(const ImpInherent&) = delete;

  // Closes the instrument part and marks the object uninitialised; kErrNotInitialized when it
  // is not initialised.
  [[nodiscard]] std::int32_t Close() override;
  // The four-argument form with an empty option string: slots come from discovery.
  [[nodiscard]] std::int32_t Initialize(std::string_view resourceName, bool idQuery,
                                        bool reset) override;
  // Parses the options into the session's settings and slot table, connects the slots and
  // brings the instrument part up. kErrAlreadyInitialized, touching nothing, when the object is
  // initialised. Any failure closes what was opened and leaves the object uninitialised; it is
  // thrown as ZELKException.
  [[nodiscard]] std::int32_t Initialize(std::string_view resourceName, bool idQuery, bool reset,
                                        std::string_view optionString) override;
  [[nodiscard]] std::int32_t get_Initialized(bool* val) override;

  // Connects the slot table: connect only, one connection group.
  [[nodiscard]] virtual std::int32_t ConnectSlots();
  // Brings the top object's instrument part up after the slots are connected.
  [[nodiscard]] virtual std::int32_t InitializeInstrument(bool reset) = 0;
  // Shuts the instrument part down, disconnects the slots and clears the session's settings.
  [[nodiscard]] virtual std::int32_t CloseInstrument() = 0;

  LibSession& GetSession() const { return *session_; }
  // The slot records that the last initialise selected (kept after close).
  const std::vector<SlotRecord>& GetSlots() const { return slots_; }

 protected:
  // Set by the derived top object's constructor to its own state object.
  void SetState(State* state) { state_ = state; }
  State& GetState() const { return *state_; }

 private:
  // Hands the result of an initialise to the error manager: first without the instrument status
  // poll, so that a failure is logged, queued and thrown without asking the instrument, then
  // with the poll setting restored.
  [[nodiscard]] std::int32_t CheckInitializeResult(std::int32_t result);

  LibSession* session_ = nullptr;
  State* state_ = nullptr;
  std::unique_ptr<LibSession> owned_session_;
  std::vector<SlotRecord> slots_;
};
