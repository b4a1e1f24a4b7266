// The base of the state objects of the sub-drivers (switch, DMM, system, scanner). It records
// whether its sub-driver is initialised and tells the option parser which module type the
// sub-driver selects slots for.
#pragma once

#include <cstdint>

#include "libzelk/status/status.h"

class State {
 public:
  State() = default;
  virtual ~State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // 0 when initialised, else kErrNotInitialized.
  [[nodiscard]] virtual std::int32_t CheckInitialized() const {
    return initialized_ ? kSuccess : kErrNotInitialized;
  }
  virtual void SetInitialized(bool initialized) { initialized_ = initialized; }
  // The module type whose slots the sub-driver works with: 1 switch, 2 DMM, 3 system.
  virtual std::int32_t GetLibraryType() const = 0;
  // Whether a simulated session without a slot list gets the default slot 1.
  virtual bool UseDefaultSlot() const { return false; }

 private:
  bool initialized_ = false;
};
