/*
 * Takes item calls through a session entry, which runs the state checks before the model is
 * touched, and resolves names to items for both collections. An item holds only an index, so each
 * call reaches its model through the switch state at that moment. Items and models share one
 * zero-based numbering, while get_Name counts from one. A collection must be cleared before its
 * store's contents change, because a filled item list is not compared with the store again.
 */
#include "libzelk/switch/switch_io_items.h"

#include "libzelk/session/entry.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/switch_state.h"

// ---- Items ------------------------------------------------------------------------------------

template <typename Operation>
std::int32_t ImpSwitchParallelIO::Run(const session::OperationName& name, bool setter,
                                      std::int32_t value, Operation operation) {
  const session::Entry entry(*session_, name);
  const auto checks = [&] {
    std::int32_t status = state_->CheckInitialized();
    // A running scan blocks setters only, so getters still work during one. The scan check is
    // skipped when the first check fails, which keeps the earlier status.
    if (status == 0 && setter) status = state_->CheckScanning(false);
    return status;
  };
  // The 0 that getters pass as value is not traced, since their argument entry is nullopt.
  return entry.Run({setter ? entry.Log().FormatIntArg("value", value) : std::nullopt}, checks,
                   session::NoOutputs(), [&] { return operation(state_->parallelIOs[index_]); });
}

std::int32_t ImpSwitchParallelIO::put_OutputEnableMask(std::int32_t value) {
  return Run(ZELK_OPERATION, true, value,
             [&](Parallelio& port) { return port.setOutputEnableMask(value); });
}

std::int32_t ImpSwitchParallelIO::get_OutputEnableMask(std::int32_t* value) {
  return Run(ZELK_OPERATION, false, 0,
             [&](Parallelio& port) { return port.getOutputEnableMask(value); });
}

std::int32_t ImpSwitchParallelIO::put_Data(std::int32_t value) {
  return Run(ZELK_OPERATION, true, value, [&](Parallelio& port) { return port.setData(value); });
}

std::int32_t ImpSwitchParallelIO::get_Data(std::int32_t* value) {
  return Run(ZELK_OPERATION, false, 0, [&](Parallelio& port) { return port.getData(value); });
}

std::int32_t ImpSwitchAttenuator::put_Setting(double value) {
  const session::Entry entry(*session_, ZELK_OPERATION);
  const auto checks = [&] {
    std::int32_t status = state_->CheckInitialized();
    if (status == 0) status = state_->CheckScanning(false);
    return status;
  };
  return entry.Run({entry.Log().FormatDoubleArg("value", value)}, checks, session::NoOutputs(),
                   [&] { return state_->attenuators[index_].SetSetting(value); });
}

std::int32_t ImpSwitchAttenuator::get_Setting(double* value) {
  const session::Entry entry(*session_, ZELK_OPERATION);
  return entry.Run(
      {}, [&] { return state_->CheckInitialized(); }, session::Outputs("value", value),
      [&] { return state_->attenuators[index_].GetSetting(value); });
}

// ---- Collections ------------------------------------------------------------------------------

namespace switching {

template <typename Self, typename Lib, typename Item, typename Model>
typename Lib::ItemInterface* ImpSwitchCollection<Self, Lib, Item, Model>::get_Item(
    const std::string& key) {
  DriverLog& log = session_->GetDriverLog();
  TraceCall(log, ZELK_OPERATION_OF(Self), {log.FormatStringArg(key_name_, key)});
  std::int32_t index = -1;
  if (const std::int32_t status = store_->Lookup(key, &index); status != 0) {
    (void)session_->GetErrorManager().Check(status);  // throws: the unknown name is the result
    return nullptr;
  }
  // All items are built together in store order, so items_[i] wraps model i: with three models and
  // a key found at index 2, three items are built and items_[2] is returned. The caller gets a
  // plain pointer that dies with Clear.
  if (items_.empty()) {
    for (std::int32_t i = 0; i < store_->Size(); ++i) {
      items_.push_back(std::make_unique<Item>(*session_, *state_, i));
    }
  }
  return items_[static_cast<std::size_t>(index)].get();
}

template <typename Self, typename Lib, typename Item, typename Model>
std::string ImpSwitchCollection<Self, Lib, Item, Model>::get_Name(std::int32_t key) {
  DriverLog& log = session_->GetDriverLog();
  TraceCall(log, ZELK_OPERATION_OF(Self), {log.FormatIntArg("repCapIndex", key)});
  // Keys run from 1 to the store size: with three models, 1 reads index 0 and 3 reads index 2,
  // while 0 and 4 fail. An empty store rejects every key.
  if (key < 1 || key > store_->Size()) {
    (void)session_->GetErrorManager().Check(kErrUnknownName);  // throws
    return {};
  }
  return store_->NameOf(key - 1, true);
}

template <typename Self, typename Lib, typename Item, typename Model>
std::int32_t ImpSwitchCollection<Self, Lib, Item, Model>::get_Count(std::int32_t* val) {
  ErrorManager& errors = session_->GetErrorManager();
  std::int32_t status = state_->CheckInitialized();
  // A failed state check takes precedence over a null pointer, and the count is written only when
  // both checks pass.
  if (status == 0 && val == nullptr) {
    status = errors.Report(kErrNullPointer, ZELK_OPERATION_OF(Self), "count");
  }
  if (status == 0) *val = store_->Size();
  return errors.Check(status);
}

// The member functions are defined in this source file, so a further collection type needs its own
// instantiation here for other sources to link.
template class ImpSwitchCollection<ImpSwitchParallelIOs, LibSwitchParallelIOs, ImpSwitchParallelIO,
                                   Parallelio>;
template class ImpSwitchCollection<ImpSwitchAttenuators, LibSwitchAttenuators, ImpSwitchAttenuator,
                                   AttenuatorModel>;

}  // namespace switching
