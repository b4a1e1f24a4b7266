#include "libzelk/session/imp_inherent.h"

#include <cassert>
#include <new>

#include "libzelk/net/request.h"
#include "libzelk/session/entry.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/kept_status.h"

namespace {

std::unique_ptr<LibSession> NewSession() {
  try {
    return std::make_unique<LibSession>();
  } catch (const std::bad_alloc&) {
    throw ZELKException(kErrOutOfMemory, FormatErrorMessage(kErrOutOfMemory, {}));
  }
}

}  // namespace

ImpInherent::ImpInherent(LibSession* session) {
  if (session == nullptr) {
    owned_session_ = NewSession();
    session = owned_session_.get();
  }
  session_ = session;
}

ImpInherent::~ImpInherent() = default;

std::int32_t ImpInherent::Initialize(std::string_view resourceName, bool idQuery, bool reset) {
  return Initialize(resourceName, idQuery, reset, {});
}

std::int32_t ImpInherent::Initialize(std::string_view resourceName, bool idQuery, bool reset,
                                     std::string_view optionString) {
  assert(state_ != nullptr && "the top object's constructor sets its state");
  DriverLog& log = session_->GetDriverLog();
  TraceCall(
      log, ZELK_OPERATION,
      {log.FormatStringArg("resourceName", resourceName), log.FormatBoolArg("idQuery", idQuery),
       log.FormatBoolArg("reset", reset), log.FormatStringArg("optionString", optionString)});

  // A second initialise is refused before anything changes: the errors queued so far, the
  // connection, the settings and the state stay as they are.
  if (state_->CheckInitialized() == kSuccess) return CheckInitializeResult(kErrAlreadyInitialized);

  session_->GetErrorManager().Clear();
  state_->SetInitialized(true);

  // Where a reply that stopped before its value came from, for the failure it leads to.
  const net::CutWatch cuts;
  std::int32_t result = kSuccess;
  try {
    result = session_->ParseOptions(state_->GetLibraryType(), resourceName, optionString, &slots_,
                                    state_->UseDefaultSlot());
    session_->SetSimulateAtInit(session_->GetSimulate());
    // A warning of the discovery is kept unless a later step fails or warns.
    if (result >= 0) {
      utils::Keep(&result, ConnectSlots());
      if (result >= 0) utils::Keep(&result, InitializeInstrument(reset));
    }
  } catch (const ZELKException& e) {
    result = e.GetCode();
  } catch (...) {
    result = kErrOutOfMemory;
  }
  result = session_->GetConnectionManager().OpeningResult(result, cuts);

  if (result < 0) {
    // Whatever the instrument part says while closing, the initialise fails with its own result.
    try {
      (void)CloseInstrument();
    } catch (...) {
    }
    state_->SetInitialized(false);
  }
  SessionState& settings = session_->GetState();
  settings.reset = reset;
  settings.id_query = idQuery;
  return CheckInitializeResult(result);
}

std::int32_t ImpInherent::CheckInitializeResult(std::int32_t result) {
  ErrorManager& errors = session_->GetErrorManager();
  SessionState& settings = session_->GetState();
  const bool query = settings.query_instrument_status;
  settings.query_instrument_status = false;
  try {
    errors.Check(result);
  } catch (...) {
    settings.query_instrument_status = query;
    throw;
  }
  settings.query_instrument_status = query;
  return errors.Check(result);
}

std::int32_t ImpInherent::Close() {
  assert(state_ != nullptr && "the top object's constructor sets its state");
  TraceCall(session_->GetDriverLog(), ZELK_OPERATION);

  std::int32_t result = kErrNotInitialized;
  if (state_->CheckInitialized() == kSuccess) {
    // Simulation switched on since the initialise goes off again; the option string's own
    // simulation stays (SetSimulate refuses, and its result does not matter here).
    if (!session_->GetSimulateAtInit()) (void)session_->SetSimulate(false);
    // The object ends uninitialised whatever the close reports; an exception that is not the
    // library's counts as a failure to allocate, as it does while initialising.
    try {
      result = CloseInstrument();
    } catch (const ZELKException& e) {
      result = e.GetCode();
    } catch (...) {
      result = kErrOutOfMemory;
    }
    state_->SetInitialized(false);
  }
  return session_->GetErrorManager().Check(result);
}

std::int32_t ImpInherent::get_Initialized(bool* val) {
  assert(state_ != nullptr && "the top object's constructor sets its state");
  return session::Entry(*session_, ZELK_OPERATION)
      .Run({}, session::AnyState, session::Outputs("val", val), [&] {
        *val = state_->CheckInitialized() == kSuccess;
        return kSuccess;
      });
}

std::int32_t ImpInherent::ConnectSlots() {
  return session_->GetConnectionManager().Connect(slots_, ConnectionManager::kConnectOnly, 1);
}
