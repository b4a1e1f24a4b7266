// The parallel I/O ports and attenuators as the switch sub-driver offers them: one item object per
// model of the switch state's stores, and a collection of each kind that finds its items by name
// (short or full) and lists their full names. Items are built on the first look-up and live until
// the collection is emptied (when the switch closes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libzelk/session/entry.h"
#include "libzelk/session/property_delegate.h"
#include "libzelk/switch/parallel_io.h"
#include "libzelk/switch/switch_interfaces.h"

class LibSession;
class ImpSwitchState;

class ImpSwitchParallelIO : public LibSwitchParallelIO {
 public:
  ImpSwitchParallelIO(LibSession& session, ImpSwitchState& state, std::int32_t index)
      : session_(&session), state_(&state), index_(index) {}

#include "libzelk/switch/imp_switch_parallel_io.inc"

 private:
  // Traces, checks the state (and, for a setter, that no scan runs), runs the port's operation
  // and hands its status to the error manager.
  template <typename Operation>
  std::int32_t Run(const session::OperationName& name, bool setter, std::int32_t value,
                   Operation operation);

  LibSession* session_;
  ImpSwitchState* state_;
  std::int32_t index_;
};

class ImpSwitchAttenuator : public LibSwitchAttenuator {
 public:
  ImpSwitchAttenuator(LibSession& session, ImpSwitchState& state, std::int32_t index)
      : session_(&session), state_(&state), index_(index) {}

#include "libzelk/switch/imp_switch_attenuator.inc"

 private:
  LibSession* session_;
  ImpSwitchState* state_;
  std::int32_t index_;
};

namespace switching {

// A collection over one of the switch state's stores: `Item` is the item class, built with the
// session, the state and the model's index. `Self`, the collection's own class, names its
// operations in traces and failures.
template <typename Self, typename Lib, typename Item, typename Model>
class ImpSwitchCollection : public Lib {
 public:
  using ItemInterface = typename Lib::ItemInterface;

  // `keyName` is the traced name of get_Item's argument.
  ImpSwitchCollection(LibSession& session, ImpSwitchState& state, NamedStore<Model>& store,
                      const char* keyName)
      : session_(&session), state_(&state), store_(&store), key_name_(keyName) {}

#include "libzelk/switch/imp_switch_collection.inc"
  // Deletes the items; they are built again on the next get_Item.
  void Clear() { items_.clear(); }

 private:
  LibSession* session_;
  ImpSwitchState* state_;
  NamedStore<Model>* store_;
  const char* key_name_;
  std::vector<std::unique_ptr<Item>> items_;
};

}  // namespace switching

// The parallel I/O ports, get_Item's argument traced as "portName".
class ImpSwitchParallelIOs final
    : public switching::ImpSwitchCollection<ImpSwitchParallelIOs, LibSwitchParallelIOs,
                                            ImpSwitchParallelIO, Parallelio> {
 public:
  ImpSwitchParallelIOs(LibSession& session, ImpSwitchState& state,
                       switching::NamedStore<Parallelio>& store)
      : ImpSwitchCollection(session, state, store, "portName") {}
};

// The attenuators, get_Item's argument traced as "name".
class ImpSwitchAttenuators final
    : public switching::ImpSwitchCollection<ImpSwitchAttenuators, LibSwitchAttenuators,
                                            ImpSwitchAttenuator, AttenuatorModel> {
 public:
  ImpSwitchAttenuators(LibSession& session, ImpSwitchState& state,
                       switching::NamedStore<AttenuatorModel>& store)
      : ImpSwitchCollection(session, state, store, "name") {}
};
