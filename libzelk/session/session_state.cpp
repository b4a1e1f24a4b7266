/*
 * Resets a session's settings at two levels: the IVI settings alone, or those plus what the last
 * initialise left behind.
 */
#include "libzelk/session/session_state.h"

void SessionState::ApplyDefaults() {
  cache = true;
  interchange_check = false;
  query_instrument_status = false;
  range_check = true;
  record_coercions = false;
  simulate_option = false;
  individual_relay_mode = false;
}

void SessionState::Clear() {
  ApplyDefaults();
  driver_setup.clear();
  resource.clear();
  reset = false;
  id_query = false;
  single_slot = -1;
  library_type = -1;
}
