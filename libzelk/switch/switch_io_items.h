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

class LibSession;
class ImpSwitchState;

class LibSwitchParallelIO {
 public:
  virtual ~LibSwitchParallelIO() = default;
  virtual std::int32_t put_OutputEnableMask(std::int32_t value) = 0;
  virtual std::int32_t get_OutputEnableMask(std::int32_t* value) = 0;
  virtual std::int32_t put_Data(std::int32_t value) = 0;
  virtual std::int32_t get_Data(std::int32_t* value) = 0;

  const PropertyDelegate<LibSwitchParallelIO, std::int32_t> OutputEnableMask{
      this, &LibSwitchParallelIO::get_OutputEnableMask, &LibSwitchParallelIO::put_OutputEnableMask};
  const PropertyDelegate<LibSwitchParallelIO, std::int32_t> Data{
      this, &LibSwitchParallelIO::get_Data, &LibSwitchParallelIO::put_Data};
};

class LibSwitchAttenuator {
 public:
  virtual ~LibSwitchAttenuator() = default;
  virtual std::int32_t put_Setting(double value) = 0;
  virtual std::int32_t get_Setting(double* value) = 0;

  const PropertyDelegate<LibSwitchAttenuator, double> Setting{
      this, &LibSwitchAttenuator::get_Setting, &LibSwitchAttenuator::put_Setting};
};

class ImpSwitchParallelIO : public LibSwitchParallelIO {
 public:
  ImpSwitchParallelIO(LibSession& session, ImpSwitchState& state, std::int32_t index)
      : session_(&session), state_(&state), index_(index) {}

  std::int32_t put_OutputEnableMask(std::int32_t value) override;
  std::int32_t get_OutputEnableMask(std::int32_t* value) override;
  std::int32_t put_Data(std::int32_t value) override;
  std::int32_t get_Data(std::int32_t* value) override;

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

  std::int32_t put_Setting(double value) override;
  std::int32_t get_Setting(double* value) override;

 private:
  LibSession* session_;
  ImpSwitchState* state_;
  std::int32_t index_;
};

// The operations of both collections.
template <typename ItemInterface>
class LibSwitchCollection {
 public:
  virtual ~LibSwitchCollection() = default;
  // The item of the name; null (and the failure raised) for an unknown name.
  virtual ItemInterface* get_Item(const std::string& name) = 0;
  // The full name of the item at a 1-based index; empty (and the failure raised) outside.
  virtual std::string get_Name(std::int32_t repCapIndex) = 0;
  virtual std::int32_t get_Count(std::int32_t* count) = 0;

  const PropertyDelegate<LibSwitchCollection, std::int32_t> Count{this,
                                                                  &LibSwitchCollection::get_Count};
  const LookupDelegate<LibSwitchCollection, const std::string&, ItemInterface*> Item{
      this, &LibSwitchCollection::get_Item};
  const LookupDelegate<LibSwitchCollection, std::int32_t, std::string> Name{
      this, &LibSwitchCollection::get_Name};
};

using LibSwitchParallelIOs = LibSwitchCollection<LibSwitchParallelIO>;
using LibSwitchAttenuators = LibSwitchCollection<LibSwitchAttenuator>;

namespace switching {

// A collection over one of the switch state's stores: `Item` is the item class, built with the
// session, the state and the model's index.
template <typename ItemInterface, typename Item, typename Model>
class ImpSwitchCollection : public LibSwitchCollection<ItemInterface> {
 public:
  // `className` names the collection in failures ("ImpSwitchParallelIOs"); `keyName` is the
  // traced name of get_Item's argument.
  ImpSwitchCollection(LibSession& session, ImpSwitchState& state, NamedStore<Model>& store,
                      const char* className, const char* keyName)
      : session_(&session),
        state_(&state),
        store_(&store),
        className_(className),
        keyName_(keyName) {}

  ItemInterface* get_Item(const std::string& name) override;
  std::string get_Name(std::int32_t repCapIndex) override;
  std::int32_t get_Count(std::int32_t* count) override;
  // Deletes the items; they are built again on the next get_Item.
  void Clear() { items_.clear(); }

 private:
  LibSession* session_;
  ImpSwitchState* state_;
  NamedStore<Model>* store_;
  const char* className_;
  const char* keyName_;
  std::vector<std::unique_ptr<Item>> items_;
};

}  // namespace switching

using ImpSwitchParallelIOs =
    switching::ImpSwitchCollection<LibSwitchParallelIO, ImpSwitchParallelIO, Parallelio>;
using ImpSwitchAttenuators =
    switching::ImpSwitchCollection<LibSwitchAttenuator, ImpSwitchAttenuator, AttenuatorModel>;
