#include "libzelk/scanner/imp_scanner.h"

#include <algorithm>
#include <new>
#include <set>
#include <utility>

#include "libzelk/net/request.h"
#include "libzelk/scanner/scanner_inherent.h"
#include "libzelk/session/entry.h"
#include "libzelk/session/slot_number.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/string_utils.h"

namespace {

ZELKException OutOfMemory() {
  return ZELKException(kErrOutOfMemory, FormatErrorMessage(kErrOutOfMemory, {}));
}

// Whether a record holds a module the scanner drives: any but the mainframe and system modules.
bool IsScanModule(const SlotRecord& record) {
  return record.module_type > 0 && record.module_type != kSystemModuleType;
}

}  // namespace

LibScanner* CreateLibScanner() {
  try {
    return new ImpScanner();
  } catch (const ZELKException&) {
    throw;
  } catch (...) {
    throw OutOfMemory();
  }
}

ImpScanner::ImpScanner() : ImpInherent(nullptr) {
  LibSession* session = &GetSession();
  try {
    state_ = std::make_unique<ImpScannerState>(session);
    SetState(state_.get());
    ImpScannerState* state = state_.get();
    driverOperation_ = std::make_unique<ImpScannerInherentDriverOperation>(session, state);
    identity_ = std::make_unique<ImpScannerInherentCapabilityIdentity>(session, state);
    utility_ = std::make_unique<ImpScannerInherentCapabilityUtility>(session, state, this);
    systemFacade_ = std::make_unique<ImpScannerSystem>(session, state);
    switchFacade_ = std::make_unique<ImpScannerSwitch>(session, state);
    dmmFacade_ = std::make_unique<ImpScannerDmm>(session, state);
  } catch (const ZELKException&) {
    DeleteFacades();
    throw;
  } catch (...) {
    DeleteFacades();
    throw OutOfMemory();
  }
  Utility = utility_.get();
  DriverOperation = driverOperation_.get();
  Identity = identity_.get();
  Switch = switchFacade_.get();
  Dmm = dmmFacade_.get();
  System = systemFacade_.get();
}

ImpScanner::~ImpScanner() {
  try {
    (void)CloseInstrument();  // nobody to report to
  } catch (...) {
  }
  DeleteFacades();
  state_.reset();
}

void ImpScanner::DeleteFacades() {
  Utility = nullptr;
  DriverOperation = nullptr;
  Identity = nullptr;
  Switch = nullptr;
  Dmm = nullptr;
  System = nullptr;
  dmmFacade_.reset();
  switchFacade_.reset();
  utility_.reset();
  identity_.reset();
  driverOperation_.reset();
  systemFacade_.reset();
}

// ---- life cycle ----

std::int32_t ImpScanner::InitializeNoOptions(std::string_view resourceName, bool idQuery,
                                             bool reset) {
  return Initialize(resourceName, idQuery, reset, {});
}

std::int32_t ImpScanner::Initialize(std::string_view resourceName, bool idQuery, bool reset,
                                    std::string_view optionString) {
  LibSession& session = GetSession();
  DriverLog& log = session.GetDriverLog();
  TraceCall(
      log, ZELK_OPERATION,
      {log.FormatStringArg("resourceName", resourceName), log.FormatBoolArg("idQuery", idQuery),
       log.FormatBoolArg("reset", reset), log.FormatStringArg("optionString", optionString)});

  std::int32_t status = kSuccess;
  if (state_->CheckInitialized() == kSuccess) {
    status = kErrAlreadyInitialized;
  } else {
    state_->SetInitialized(true);
  }
  // Where a reply that stopped before its value came from, for the failure it leads to.
  const net::CutWatch cuts;
  // Whether the driver log holds the failure that ends the opening.
  bool written = false;

  ConnectionManager& connections = session.GetConnectionManager();
  try {
    std::vector<SlotRecord> slots;
    if (status == kSuccess) {
      status = session.ParseOptions(kAnyModuleType, resourceName, optionString, &slots, false);
      session.SetSimulateAtInit(session.GetSimulate());
    }
    if (session.GetState().simulate_option || session.GetSimulate()) {
      return FailInitialize(kErrSimulationRefused);
    }
    if (status < 0) return FailInitialize(status);

    // A module's warning on the way is kept unless a later step fails or warns.
    utils::Keep(&status, FilterModules(&slots));
    if (status < 0) return FailInitialize(status);
    utils::Keep(&status, connections.Connect(slots, ConnectionManager::kRecordTypes, 1));
    if (status < 0) return FailInitialize(status);
    // With a slot list the types are known only now that the slots are identified.
    const std::vector<SlotRecord>& records = connections.GetSlotRecords();
    if (std::none_of(records.begin(), records.end(), IsScanModule)) {
      return FailInitialize(kErrNoModulesInitialized);
    }

    utils::Keep(&status, state_->InitializeSubDrivers(reset));
  } catch (const ZELKException& e) {
    status = e.GetCode();
    written = true;  // by the Check that threw it
  } catch (...) {
    status = kErrOutOfMemory;
  }
  if (status < 0) {
    // A cut reply is reported in the opening's own terms: a failure no step has written.
    const std::int32_t failure = connections.OpeningResult(status, cuts);
    return FailInitialize(failure, written && failure == status);
  }

  SessionState& settings = session.GetState();
  settings.id_query = idQuery;
  settings.reset = reset;
  ErrorManager& errors = session.GetErrorManager();
  {
    // The start-up's own result, without asking the instruments for their errors.
    const bool query = settings.query_instrument_status;
    settings.query_instrument_status = false;
    (void)errors.Check(status);  // not negative here
    settings.query_instrument_status = query;
  }
  // A warning of the start-up is queued and logged now, once.
  const ZELKException started = errors.Current();

  const std::int32_t handlers = CreateScanHandlers();
  if (handlers < 0) return FailInitialize(handlers);
  try {
    engine_ = std::make_unique<scanner::ScanListEngine>(session, state_.get(), handlers_);
  } catch (...) {
    return FailInitialize(kErrOutOfMemory);
  }
  MarkScanConfigurationChannels();
  if (status > 0) {
    // The channels' calls made their own results current: the start-up's warning, handed over
    // above, becomes current again and stays the result, neither queued nor logged twice.
    errors.Recall(started);
    return status;
  }
  return errors.Check(status);
}

std::int32_t ImpScanner::FailInitialize(std::int32_t status, bool written) {
  // The close below closes the driver log: a failure not yet written goes there first.
  if (!written) GetSession().GetErrorManager().Write(status);
  try {
    (void)CloseInstrument();  // the initialise fails with its own status
  } catch (...) {
  }
  state_->SetInitialized(false);
  return GetSession().GetErrorManager().Check(status);
}

std::int32_t ImpScanner::InitializeInstrument(bool) { return kSuccess; }

std::int32_t ImpScanner::CloseInstrument() {
  LibSession& session = GetSession();
  (void)state_->CloseSubDrivers();  // the disconnect below closes what they leave
  session.GetState().Clear();
  std::int32_t status = session.GetDriverLog().Close();
  DeleteScanHandlers();
  engine_.reset();
  run_.reset();  // with the readings it held back
  if (session.GetConnectionManager().Disconnect() < 0 && status >= 0) status = kErrCloseFailed;
  return status;
}

std::int32_t ImpScanner::FilterModules(std::vector<SlotRecord>* slots) {
  std::set<std::string> addresses;  // in ascending text order
  for (const SlotRecord& record : *slots) addresses.insert(record.address);
  for (const SlotRecord& record : *slots) {
    if (record.module_type == kSystemModuleType) addresses.erase(record.address);
  }
  LibSession& session = GetSession();
  ConnectionManager& connections = session.GetConnectionManager();
  std::int32_t warning = kSuccess;
  for (const std::string& address : addresses) {
    std::vector<SlotRecord> found;
    DiscoveryGaps gaps;
    const std::int32_t status = connections.DiscoverSlots(address, &found, &gaps);
    if (status < 0) return status;
    utils::Keep(&warning, status);
    // Every record of an address carries the mainframe's position in the resource list.
    const auto first = std::find_if(slots->begin(), slots->end(),
                                    [&](const SlotRecord& r) { return r.address == address; });
    const std::int32_t resource_index = session::ResourceIndexOfSlot(first->slot_number);
    bool system_found = false;
    for (const SlotRecord& slot : found) {
      if (slot.module_type <= 0) continue;
      system_found = system_found || slot.module_type == kSystemModuleType;
      const std::int32_t number = session::MakeSlotNumber(resource_index, slot.slot_number);
      const auto named = std::find_if(slots->begin(), slots->end(), [&](const SlotRecord& r) {
        return r.address == address && r.slot_number == number;
      });
      if (named != slots->end()) {
        // A named slot that carries no type yet takes the module met here, so that the check of
        // the connected slots requires a module there.
        if (named->module_type <= 0) named->module_type = slot.module_type;
      } else if (slot.module_type == kSystemModuleType) {
        slots->emplace_back(address, kSystemModuleType, number);
      }
    }
    // A slot whose type the walk did not learn may be the system module, and so may one that
    // lies beyond a node that answered that it is past the last slot while the list names a slot
    // further on: without the system module no scan can start, so the opening stops here rather
    // than open a session that cannot scan.
    if (system_found) continue;
    const std::string cause = "discovery of " + address + " found no system module";
    if (gaps.first_untyped >= 0) {
      return session.GetErrorManager().Report(
          kErrConnectFailed,
          cause + " and learned no module type of slot " + utils::intToString(gaps.first_untyped));
    }
    if (gaps.past_last < 0) continue;
    const auto beyond = std::find_if(slots->begin(), slots->end(), [&](const SlotRecord& r) {
      return r.address == address && session::SlotInMainframe(r.slot_number) > gaps.past_last;
    });
    if (beyond != slots->end()) {
      return session.GetErrorManager().Report(
          kErrConnectFailed, cause + ": slot " + utils::intToString(gaps.past_last) +
                                 " answered that it lies past the last slot, before slot " +
                                 utils::intToString(session::SlotInMainframe(beyond->slot_number)) +
                                 " that the slot list names");
    }
  }
  return warning;
}

std::int32_t ImpScanner::CreateScanHandlers() {
  DeleteScanHandlers();
  state_->BuildModuleKinds();
  try {
    const auto shared_dmm = [&]() -> scanner::dmmScanHandler* {
      if (!dmmScanHandler_) {
        dmmScanHandler_ = std::make_unique<scanner::dmmScanHandler>(state_->GetDmmTarget());
      }
      return dmmScanHandler_.get();
    };
    for (const scanner::ModuleSlot& module : state_->GetModuleKinds()) {
      scanner::ScanHandler* handler = nullptr;
      switch (module.kind) {
        case kSwitchModuleType:
          if (!switchDmmScanHandler_) {
            scanner::dmmScanHandler* dmm = shared_dmm();
            switchDmmScanHandler_ = std::make_unique<scanner::switchDmmScanHandler>(
                state_->GetSwitchTarget(), state_->GetDmmTarget(), *dmm);
          }
          handler = switchDmmScanHandler_.get();
          break;
        case kDmmModuleType:
          handler = shared_dmm();
          break;
        case scanner::kDigitalIoModuleType:
          handler = own_handlers_.emplace_back(std::make_unique<scanner::dioScanHandler>()).get();
          break;
        default:  // comparators, the system module: nothing a scan list drives
          break;
      }
      if (handler != nullptr) handlers_[module.slot] = handler;
    }
  } catch (...) {
    DeleteScanHandlers();
    return kErrOutOfMemory;
  }
  return kSuccess;
}

void ImpScanner::DeleteScanHandlers() {
  handlers_.clear();
  own_handlers_.clear();
  switchDmmScanHandler_.reset();  // with its own switch handler
  dmmScanHandler_.reset();
}

void ImpScanner::MarkScanConfigurationChannels() {
  scanner::MarkScanConfigurationChannels(*state_);  // the same walk as the utility's Reset
}

// ---- the scan list ----

std::int32_t ImpScanner::CheckList(bool idle) {
  std::int32_t status = state_->CheckInitialized();
  if (status >= 0 && idle) status = state_->CheckNotScanning();
  if (status >= 0 && !engine_) status = kErrNotInitialized;
  return status;
}

std::int32_t ImpScanner::get_List(std::string* val) {
  LibSession& session = GetSession();
  TraceCall(session.GetDriverLog(), ZELK_OPERATION);
  ErrorManager& errors = session.GetErrorManager();
  std::int32_t status = CheckList(false);
  if (status >= 0 && val == nullptr) {
    status = errors.Report(kErrNullPointer, ZELK_OPERATION, "_val");
  }
  if (status >= 0) *val = engine_->GetListText();
  return errors.Check(status);
}

std::int32_t ImpScanner::put_List(const std::string& val) {
  LibSession& session = GetSession();
  DriverLog& log = session.GetDriverLog();
  TraceCall(log, ZELK_OPERATION, {log.FormatStringArg("val", val)});
  std::int32_t status = CheckList(true);
  if (status >= 0) utils::Keep(&status, engine_->SetList(val));
  return session.GetErrorManager().Check(status);
}

std::int32_t ImpScanner::Add(std::string_view setupPhase, std::string_view sweepPhase) {
  LibSession& session = GetSession();
  DriverLog& log = session.GetDriverLog();
  TraceCall(log, ZELK_OPERATION,
            {log.FormatStringArg("setupPhase", setupPhase),
             log.FormatStringArg("sweepPhase", sweepPhase)});
  std::int32_t status = CheckList(true);
  if (status >= 0) utils::Keep(&status, engine_->Add(setupPhase, sweepPhase));
  return session.GetErrorManager().Check(status);
}

std::int32_t ImpScanner::Clear() {
  LibSession& session = GetSession();
  TraceCall(session.GetDriverLog(), ZELK_OPERATION);
  const std::int32_t status = CheckList(true);
  if (status >= 0) engine_->Reset();
  return session.GetErrorManager().Check(status);
}
