// A stand-in DNS-SD client library for the discovery tests, built as a loadable module
// (libfake_dnssd.so, and libfake_dnssd_partial.so without "DNSServiceQueryRecord"). It answers
// as Avahi's compatibility library does, from a script the test hands it through the extra
// entry point FakeDnsSdScript (looked up with dlsym on the same file):
//   - each reference has a socket that turns readable for a wakeup; DNSServiceProcessResult
//     takes one wakeup, which may deliver several replies or none at all;
//   - a browse that fails returns its error and gives no reference;
//   - a resolve of a name the script does not know fails the same way; a failed resolve of a
//     known name is called back with its error and a null host and TXT record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fake_dnssd {

// One reply of the browse.
struct BrowseReply {
  std::uint32_t flags;  // 0x2: the service is there; 0: it went away
  std::int32_t error;
  const char* name = nullptr;
  const char* domain;
};

// One wakeup of the browse: how many of the next replies it delivers (0: none), and how long
// after the previous one it comes.
struct Wakeup {
  std::size_t replies;
  int delay_ms = 0;
};

// How the resolve of one service name goes.
struct Service {
  const char* name = nullptr;
  const char* host = nullptr;  // null: called back with an error and a null host and TXT record
  const unsigned char* txt = nullptr;
  std::uint16_t txt_length = 0;
  std::int32_t start_error = 0;  // non-zero: DNSServiceResolve fails with it
  int empty_wakeups = 0;         // wakeups without a reply before the answer
  bool silent = false;           // never answers
};

struct Script {
  std::int32_t browse_error = 0;
  const BrowseReply* replies = nullptr;
  std::size_t reply_count = 0;
  const Wakeup* wakeups = nullptr;
  std::size_t wakeup_count = 0;
  // After the scripted wakeups: the last reply again every `endless_ms`, for ever.
  bool endless = false;
  int endless_ms = 50;
  const Service* services = nullptr;
  std::size_t service_count = 0;
  // DNSServiceRefSockFD answers -1, as for a reference whose connection broke.
  bool no_socket = false;
};

struct Counters {
  int browses = 0;
  int resolves = 0;
  int deallocations = 0;
  int open_references = 0;
  int query_records = 0;
  int wakeups = 0;  // ProcessResult calls
  int null_deallocations = 0;
};

}  // namespace fake_dnssd

extern "C" {
// Replaces the script (copied) and resets the counters.
void FakeDnsSdScript(const fake_dnssd::Script* script);
// Copies the counters into *counters (an out parameter, so that the entry point stays plain C).
void FakeDnsSdCounters(fake_dnssd::Counters* counters);
}
