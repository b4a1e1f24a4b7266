#include "libzelk/session/lib_session.h"

#include <new>

#include "libzelk/session/status_codes.h"
#include "libzelk/session/zelk_exception.h"

LibSession::LibSession() try : driver_log_(*this) {
  state_.Clear();
} catch (const std::bad_alloc&) {
  throw ZELKException(kErrOutOfMemory, FormatErrorMessage(kErrOutOfMemory, {}));
}

LibSession::~LibSession() = default;
