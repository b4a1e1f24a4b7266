// The switch sub-driver's path operations: connect, disconnect and query paths between channels
// named by text, and ask the modules whether their relays have settled. Each operation turns the
// channel texts into graph channels, works on the route table and, when the route table changed
// the commanded images, applies them to the hardware.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/entry.h"
#include "libzelk/session/property_delegate.h"

class LibSession;
class ImpSwitchState;

class LibSwitchPath {
 public:
  virtual ~LibSwitchPath() = default;
  // A path capability (100 to 105 from the route table; 106 and 107 for an unknown channel).
  virtual std::int32_t CanConnect(const std::string& channel1Text,
                                  const std::string& channel2Text) = 0;
  virtual std::int32_t Connect(const std::string& channel1Text,
                               const std::string& channel2Text) = 0;
  virtual std::int32_t Disconnect(const std::string& channel1Text,
                                  const std::string& channel2Text) = 0;
  virtual std::int32_t DisconnectAll() = 0;
  // "a->x,x->b" with full channel names; empty on failure.
  virtual std::string GetPath(const std::string& channel1Text, const std::string& channel2Text) = 0;
  virtual std::int32_t SetPath(const std::string& pathString) = 0;
  // Waits up to the time given (0 to 20000 ms; anything else waits 20000) for every switch slot's
  // relays to settle.
  virtual std::int32_t WaitForDebounce(std::int32_t maxTimeMilliSeconds) = 0;
  virtual std::int32_t get_IsDebounced(bool* val) = 0;

  const PropertyDelegate<LibSwitchPath, bool> IsDebounced{this, &LibSwitchPath::get_IsDebounced};
};

class ImpSwitchPath : public LibSwitchPath {
 public:
  ImpSwitchPath(LibSession& session, ImpSwitchState& state) : session_(&session), state_(&state) {}

  std::int32_t CanConnect(const std::string& channel1Text,
                          const std::string& channel2Text) override;
  std::int32_t Connect(const std::string& channel1Text, const std::string& channel2Text) override;
  std::int32_t Disconnect(const std::string& channel1Text,
                          const std::string& channel2Text) override;
  std::int32_t DisconnectAll() override;
  std::string GetPath(const std::string& channel1Text, const std::string& channel2Text) override;
  std::int32_t SetPath(const std::string& pathString) override;
  std::int32_t WaitForDebounce(std::int32_t maxTimeMilliSeconds) override;
  std::int32_t get_IsDebounced(bool* val) override;

 private:
  // Initialised, relay mode off, no scan running.
  std::int32_t CheckPath();
  void Trace(const session::OperationName& operation, const std::string& channel1Text,
             const std::string& channel2Text);

  LibSession* session_;
  ImpSwitchState* state_;
};
