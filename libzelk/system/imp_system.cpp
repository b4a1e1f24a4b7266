/*
 * Builds the sub-driver's objects around one session and one state, starts them and takes them
 * down. Both start-up roads end in RefreshAll, which marks the state initialised and loads the
 * name lists; the shared road expects connected slots, while the stand-alone road parses options
 * and connects first. Close undoes a start-up but keeps the objects, so another can follow. Public
 * calls pass their status through Check, which throws on failure, except
 * InitializeOnSharedSession, which returns it for its caller to judge.
 */
#include "libzelk/system/imp_system.h"

#include <climits>
#include <new>
#include <vector>

#include "libzelk/session/entry.h"
#include "libzelk/session/session_state.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/system/console.h"
#include "libzelk/system/system_requests.h"
#include "libzelk/utils/kept_status.h"

namespace request = lxi::request;

ImpSystem::ImpSystem(LibSession* session) {
  try {
    if (session == nullptr) {
      owned_session_ = std::make_unique<LibSession>();
      session = owned_session_.get();
    }
    session_ = session;
    state_ = std::make_unique<ImpSystemState>();
  } catch (const std::bad_alloc&) {
    // The message is formatted directly because the failed allocation may have been the session
    // itself, leaving no error manager to ask.
    throw ZELKException(kErrOutOfMemory, FormatErrorMessage(kErrOutOfMemory, {}));
  }
  // By now a session exists, so its error manager raises the failure. A throwing constructor does
  // not run the destructor; the members built so far are released in reverse order of declaration,
  // which puts the state and an owned session last.
  try {
    Build();
  } catch (const std::bad_alloc&) {
    (void)session_->GetErrorManager().Check(kErrOutOfMemory);  // throws
  }
}

void ImpSystem::Build() {
  LibSession& s = *session_;
  ImpSystemState& st = *state_;
  driverOperation_ = std::make_unique<ImpSystemInherentCapabilityDriverOperation>(s, st);
  identity_ = std::make_unique<ImpSystemInherentCapabilityIdentity>(s, st);
  utility_ = std::make_unique<ImpSystemInherentCapabilityUtility>(s, st);
  arm_ = std::make_unique<ImpSystemArm>(s, st);
  arm_sources_ = std::make_unique<ImpSystemArmSources>(s, st);
  arm_alarms_ = std::make_unique<ImpSystemArmAlarms>(s, st);
  // The parent receives plain pointers while this class keeps ownership, so both collections must
  // exist before they are linked. The same holds for the trigger, routing and I/O port links
  // below.
  arm_->SetCollections(arm_sources_.get(), arm_alarms_.get());
  eventLog_ = std::make_unique<ImpSystemEventLog>(s, st);
  events_ = std::make_unique<ImpSystemEvents>(s, st);
  time_ = std::make_unique<ImpSystemTime>(s, st);
  trigger_ = std::make_unique<ImpSystemTrigger>(s, st);
  trigger_sources_ = std::make_unique<ImpSystemTriggerSources>(s, st);
  trigger_alarms_ = std::make_unique<ImpSystemTriggerAlarms>(s, st);
  trigger_->SetCollections(trigger_sources_.get(), trigger_alarms_.get());
  instrumentSpecific_ = std::make_unique<ImpSystemInstrumentSpecific>(s, st);
  routing_ = std::make_unique<ImpSystemInstrumentSpecificRouting>(s, st);
  instrumentSpecific_->SetRouting(routing_.get());
  io_ports_ = std::make_unique<ImpSystemInstrumentSpecificIOPorts>(s, st);
  instrumentSpecific_->SetIOPorts(io_ports_.get());
  configuration_ = std::make_unique<ImpSystemConfiguration>(s, st);
}

ImpSystem::~ImpSystem() {
  // The collections before the objects that point at them, the state after everything that
  // refers to it, the session last.
  routing_.reset();
  io_ports_.reset();
  instrumentSpecific_.reset();
  trigger_alarms_.reset();
  trigger_sources_.reset();
  trigger_.reset();
  time_.reset();
  events_.reset();
  eventLog_.reset();
  arm_alarms_.reset();
  arm_sources_.reset();
  arm_.reset();
  utility_.reset();
  identity_.reset();
  configuration_.reset();
  driverOperation_.reset();
  state_.reset();
  // Null on a shared session, where this does nothing and the session is left to its owner. The
  // destructor does not call Close.
  owned_session_.reset();
}

lxi::SystemAccess ImpSystem::Access() const { return lxi::SystemAccess(*session_, *state_); }

std::int32_t ImpSystem::FindSystemModule(std::int32_t* slot_index) const {
  // The scanner's session holds the system module of every mainframe: take the one of the first
  // mainframe in the resource list that has one.
  const ConnectionManager& connections = session_->GetConnectionManager();
  std::vector<std::int32_t> found;
  // Starts above any real mainframe number, so the first usable slot always becomes the first
  // candidate.
  std::int32_t first_mainframe = INT_MAX;
  for (const std::int32_t index : connections.GetSlotIndexesOfType(kSystemModuleType)) {
    if (index < 0) continue;
    // The hundreds of a slot number give the mainframe: slot 203 belongs to mainframe 2.
    const std::int32_t mainframe = connections.GetSlotRecord(index).slot_number / 100;
    // A lower mainframe discards what was collected so far. Slots 201, 103, 104 first collect 201,
    // then drop it for 103 and add 104; two modules in mainframe 1 then make the search fail.
    if (mainframe < first_mainframe) {
      first_mainframe = mainframe;
      found.clear();
    }
    if (mainframe == first_mainframe) found.push_back(index);
  }
  // Both none and several are refused, and slot_index is left unwritten.
  if (found.size() != 1) return kErrModuleNotFound;
  *slot_index = found.front();
  return kSuccess;
}

void ImpSystem::Locate(std::int32_t slot_index) {
  state_->slotIndex = slot_index;
  state_->mainframeIndex = session_->GetConnectionManager().FindMainframeIndex(slot_index);
  state_->specificMainframeIndex = state_->mainframeIndex;
}

// Removes the items but keeps the collection objects, so the pointers linked in Build stay valid
// and the lists can be filled again.
void ImpSystem::ClearAll() {
  (void)trigger_alarms_->ClearItems();  // always 0
  (void)trigger_sources_->ClearItems();
  (void)arm_sources_->ClearItems();
  (void)arm_alarms_->ClearItems();
  (void)events_->ClearItems();
  (void)routing_->routeDestinations->ClearItems();
  (void)routing_->routeSources->ClearItems();
  (void)routing_->routeAlarms->ClearItems();
  (void)io_ports_->ClearItems();
}

std::int32_t ImpSystem::RefreshAll() {
  // An earlier start-up's items go first: a refresh appends.
  ClearAll();
  // Set before the reads rather than after them, so that they run on a state that CheckInitialized
  // accepts. The catch block takes it back.
  state_->SetInitialized(true);
  std::int32_t status = kSuccess;
  try {
    // Each call replaces the status of the one before, so only the I/O port list's status is
    // returned; a failed read arrives as an exception.
    status = trigger_alarms_->RefreshList();
    status = trigger_sources_->RefreshList();
    status = arm_sources_->RefreshList();
    status = arm_alarms_->RefreshList();
    status = events_->RefreshList();
    status = routing_->routeDestinations->RefreshList();
    status = routing_->routeSources->RefreshList();
    status = routing_->routeAlarms->RefreshList();
    status = io_ports_->RefreshList();
  } catch (...) {
    // Half a tree is no start-up: a retry begins from nothing.
    ClearAll();
    state_->SetInitialized(false);
    throw;
  }
  return status;
}

// A repeated call is accepted, unlike in Initialize: the module is located anew and the lists are
// emptied and read again.
std::int32_t ImpSystem::InitializeOnSharedSession(bool reset) {
  std::int32_t slot_index = 0;
  std::int32_t status = FindSystemModule(&slot_index);
  if (status != kSuccess) return status;
  Locate(slot_index);
  status = RefreshAll();
  // The reset waits until the lists are loaded, and a warning does not prevent it. If it throws,
  // it does so outside RefreshAll's catch, so the loaded lists are not emptied.
  if (reset && status >= 0) {
    lxi::Console() << "Preparing to reset" << '\n';
    (void)utility_->Reset();  // a failure is thrown; a warning changes nothing here
  }
  return status;
}

std::int32_t ImpSystem::Initialize(std::string_view resourceName, bool idQuery, bool reset,
                                   std::string_view optionString) {
  const lxi::SystemAccess sys = Access();
  const std::string resource(resourceName);
  sys.Trace(ZELK_OPERATION,
            {sys.Arg("resourceName", resource), sys.Arg("idQuery", idQuery),
             sys.Arg("reset", reset), sys.Arg("optionString", std::string(optionString))});
  std::int32_t status = kSuccess;
  // Only this exact code allows a start-up; any other answer counts as already running.
  if (state_->CheckInitialized() != kErrNotInitialized) {
    status = kErrAlreadyInitialized;
  } else {
    ConnectionManager& connections = session_->GetConnectionManager();
    std::vector<SlotRecord> slots;
    // A warning of the discovery's answers is kept unless a later step fails or warns.
    status = session_->ParseOptions(kSystemModuleType, resourceName, optionString, &slots, false);
    if (status >= 0) {
      utils::Keep(&status, connections.Connect(slots, ConnectionManager::kConnectOnly, 1));
    }
    // The module is searched for only on a real connection. If it is missing, Locate is skipped
    // and the failure kept in status stops the list reads below.
    if (status >= 0 && !session_->GetSimulate()) {
      std::int32_t slot_index = 0;
      const std::int32_t found = FindSystemModule(&slot_index);
      if (found == kSuccess) Locate(slot_index);
      utils::Keep(&status, found);
    } else if (status >= 0) {
      (void)connections.SetSimulating(true);  // without groups there is nothing to refuse
      // A simulation has no module to search for, so the indexes are simply set to 0.
      state_->slotIndex = state_->mainframeIndex = state_->specificMainframeIndex = 0;
    }
    if (status >= 0) utils::Keep(&status, RefreshAll());
  }
  state_->resourceName = resource;
  if (reset && status >= 0) (void)utility_->Reset();  // a failure is thrown
  return sys.Check(status);
}

std::int32_t ImpSystem::Initialize(std::string_view resourceName, bool idQuery, bool reset) {
  // The inner call has already thrown on a failure, so only success or a warning reaches this
  // Check.
  return Access().Check(Initialize(resourceName, idQuery, reset, ""));
}

std::int32_t ImpSystem::Close() {
  const lxi::SystemAccess sys = Access();
  sys.Trace(ZELK_OPERATION);
  const std::int32_t status = state_->CheckInitialized();
  // When the sub-driver is not up, nothing is touched, and the session is not disconnected either.
  if (status == kSuccess) {
    ClearAll();
    state_->resourceName.clear();
    state_->SetInitialized(false);
    (void)session_->GetConnectionManager().Disconnect();  // always 0
  }
  return sys.Check(status);
}

std::int32_t ImpSystem::get_Initialized(bool* val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  const lxi::SystemAccess sys = Access();
  sys.Trace(kOperation);
  // A null pointer is the only error. The initialised state becomes the answer instead of a
  // refusal, so this can be called before start-up and after Close.
  if (val == nullptr) return sys.Check(sys.Report(kErrNullPointer, kOperation, "val"));
  *val = state_->CheckInitialized() == kSuccess;
  return kSuccess;
}

std::int32_t ImpSystem::get_LXIDomain(std::int32_t* val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  const lxi::SystemAccess sys = Access();
  sys.Trace(kOperation);
  std::int32_t status = sys.GetterGuard(kOperation, val, nullptr);
  if (status == kSuccess) {
    // One byte, widened unsigned.
    std::uint8_t domain = state_->lxiDomain.value;
    status = sys.Query(request::kLxiDomain.get, &domain);
    if (status >= 0) {
      // Confirms the cached entry without storing the answer: with 5 cached and 7 read, the caller
      // gets 7 and the cache keeps 5.
      state_->lxiDomain.Confirm();
      *val = domain;
    }
  }
  return sys.Check(status);
}

std::int32_t ImpSystem::put_LXIDomain(std::int32_t val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  const lxi::SystemAccess sys = Access();
  sys.Trace(kOperation, {sys.Arg("domain", val)});
  // Only the low byte survives: 300 becomes 44, in the cache as well as on the wire.
  const auto domain = static_cast<std::uint8_t>(val);
  // Cached before the guard, so the value is kept even when the guard refuses and nothing is sent.
  state_->lxiDomain.Set(domain);
  std::int32_t status = sys.SetterGuard(kOperation, nullptr);
  if (status == kSuccess) status = net::Put(sys.Link(), request::kLxiDomain, domain);
  return sys.Check(status);
}

std::unique_ptr<ImpSystem> CreateStandaloneSystem() {
  // The nothrow form covers only the memory of the ImpSystem object itself; running out while its
  // session, state or tree is built still surfaces as a ZELKException.
  return std::unique_ptr<ImpSystem>(new (std::nothrow) ImpSystem(nullptr));
}
