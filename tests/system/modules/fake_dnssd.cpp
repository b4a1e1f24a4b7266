// The stand-in DNS-SD library (fake_dnssd.h says how it answers).
#include "tests/system/modules/fake_dnssd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dnssd/dnssd.h"

namespace {

using fake_dnssd::Counters;

// Plays a script back through the DNS-SD C interface and counts the calls made. Loading a script
// replaces the shared script and zeroes the shared counters, so it comes before the browse it is
// meant for. Browse and resolve hand out a reference whose pipe turns readable when an answer is
// due; the caller waits on that descriptor and then processes the result, which runs the callback
// on the caller's own thread. The script and counters have no lock, so calls must not overlap.
constexpr DNSServiceErrorType kNoSuchName = -65538;

// Owns its text and bytes, so the caller's script may be freed or changed once loaded. An absent
// host makes the resolve call back with an error.
struct ServiceCopy {
  std::string name;
  std::optional<std::string> host;
  std::vector<unsigned char> txt;
  std::int32_t start_error = 0;
  int empty_wakeups = 0;
  bool silent = false;
};

struct ReplyCopy {
  std::uint32_t flags;
  std::int32_t error;
  std::string name;
  std::string domain;
};

struct ScriptCopy {
  std::int32_t browse_error = 0;
  std::vector<ReplyCopy> replies;
  std::vector<fake_dnssd::Wakeup> wakeups;
  bool endless = false;
  int endless_ms = 50;
  std::vector<ServiceCopy> services;
  bool no_socket = false;
};

ScriptCopy g_script;
Counters g_counters;

}  // namespace

// One browse or resolve: a pipe whose read end turns readable for each wakeup, armed at once or
// by a timer thread after a delay.
struct DNSServiceRefOpaque {
  int fds[2] = {-1, -1};
  bool browse = false;
  DNSServiceBrowseReply on_browse = nullptr;
  DNSServiceResolveReply on_resolve = nullptr;
  void* context = nullptr;
  std::size_t next_wakeup = 0;  // browse: the wakeup to deliver next
  std::size_t next_reply = 0;   // browse: the reply to deliver next
  // Points into the loaded script's services, so no new script may be loaded while a resolve is
  // open.
  const ServiceCopy* service = nullptr;
  int empty_left = 0;

  std::thread timer;
  std::mutex mutex;
  std::condition_variable stop;
  bool stopping = false;

  DNSServiceRefOpaque() {
    // Non-blocking, so that taking from an empty pipe returns at once instead of hanging the
    // caller.
    if (pipe(fds) == 0) fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~DNSServiceRefOpaque() {
    // The timer thread writes to the pipe, so it has to be joined before the descriptors are
    // closed; destroying a joinable thread would also end the process.
    CancelTimer();
    close(fds[0]);
    close(fds[1]);
  }
  void CancelTimer() {
    if (!timer.joinable()) return;
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    stop.notify_all();
    timer.join();
    // Cleared for the next timer, which would otherwise give up at once. The thread has ended, so
    // no lock is needed.
    stopping = false;
  }
  // The next wakeup comes after `delay_ms`.
  void Arm(int delay_ms) {
    // A timer that has already fired is still joinable, and assigning over a joinable thread ends
    // the process.
    CancelTimer();
    if (delay_ms <= 0) {
      const char byte = 1;
      (void)!write(fds[1], &byte, 1);
      return;
    }
    timer = std::thread([this, delay_ms] {
      std::unique_lock lock(mutex);
      // The flag is tested under the lock before sleeping as well, so a cancel that comes before
      // the wait begins is not lost.
      if (stop.wait_for(lock, std::chrono::milliseconds(delay_ms), [this] { return stopping; })) {
        return;
      }
      const char byte = 1;
      (void)!write(fds[1], &byte, 1);
    });
  }
  // Consumes one wakeup; false when none is pending.
  bool Take() {
    char byte = 0;
    return read(fds[0], &byte, 1) == 1;
  }
};

namespace {

DNSServiceRef NewReference() {
  ++g_counters.open_references;
  return new DNSServiceRefOpaque();
}

// The browse's next wakeup, if it has one.
void ArmBrowse(DNSServiceRef ref) {
  // Delays run from the previous delivery, not from the start of the browse: wakeups of 0 and 300
  // ms put the second 300 ms after the first was processed.
  if (ref->next_wakeup < g_script.wakeups.size()) {
    ref->Arm(g_script.wakeups[ref->next_wakeup].delay_ms);
  } else if (g_script.endless && !g_script.replies.empty()) {
    ref->Arm(g_script.endless_ms);
  }
}

void DeliverBrowse(DNSServiceRef ref) {
  // These defaults serve the endless phase, once the scripted wakeups are used up: the last reply,
  // once per wakeup.
  std::size_t count = 1;
  bool repeat_last = true;
  if (ref->next_wakeup < g_script.wakeups.size()) {
    count = g_script.wakeups[ref->next_wakeup].replies;
    repeat_last = false;
    ++ref->next_wakeup;
  }
  // With four replies and wakeups of 2, 0 and 2, the first delivers replies 0 and 1, the second
  // none, the third 2 and 3. A count beyond the remaining replies just stops early.
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t index = ref->next_reply;
    if (repeat_last) {
      index = g_script.replies.size() - 1;
    } else if (ref->next_reply < g_script.replies.size()) {
      ++ref->next_reply;
    } else {
      break;
    }
    const ReplyCopy& r = g_script.replies[index];
    ref->on_browse(ref, r.flags, 1, r.error, r.name.c_str(), "_lxi._tcp.", r.domain.c_str(),
                   ref->context);
  }
  // Armed only after the callbacks, which therefore must not give this reference back.
  ArmBrowse(ref);
}

void DeliverResolve(DNSServiceRef ref) {
  // Each empty wakeup uses up one readable byte without a callback and arms the next, so a count
  // of 2 brings the answer on the third call.
  if (ref->empty_left > 0) {
    --ref->empty_left;
    ref->Arm(0);
    return;
  }
  const ServiceCopy& s = *ref->service;
  const std::string full = s.name + "._lxi._tcp.local.";
  if (s.host) {
    ref->on_resolve(ref, 0, 1, 0, full.c_str(), s.host->c_str(), htons(80),
                    static_cast<std::uint16_t>(s.txt.size()),
                    s.txt.empty() ? nullptr : s.txt.data(), ref->context);
  } else {
    ref->on_resolve(ref, 0, 1, -65537, full.c_str(), nullptr, 0, 0, nullptr, ref->context);
  }
}

// The entry of a key in a TXT record ("key" or "key=value"), or nothing.
std::optional<std::pair<const unsigned char*, std::size_t>> Entry(std::uint16_t length,
                                                                  const void* record,
                                                                  const char* key) {
  const auto* bytes = static_cast<const unsigned char*>(record);
  const std::size_t key_length = std::strlen(key);
  // Each entry is a length byte followed by that many bytes. A null record yields nothing, and an
  // entry that runs past the end stops the search.
  for (std::size_t at = 0; bytes != nullptr && at < length;) {
    const std::size_t size = bytes[at];
    const unsigned char* entry = bytes + at + 1;
    at += 1 + size;
    if (at > length) break;
    // Keys compare without regard to case and must end at the entry's end or at '=', so "Model"
    // does not match "ModelX=1". Testing the size first keeps the '=' lookup inside the entry.
    if (size >= key_length &&
        strncasecmp(reinterpret_cast<const char*>(entry), key, key_length) == 0 &&
        (size == key_length || entry[key_length] == '=')) {
      return std::make_pair(entry, size);
    }
  }
  return std::nullopt;
}

}  // namespace

extern "C" {

void FakeDnsSdScript(const fake_dnssd::Script* script) {
  g_script = ScriptCopy{};
  g_counters = Counters{};
  if (script == nullptr) return;
  g_script.browse_error = script->browse_error;
  for (std::size_t i = 0; i < script->reply_count; ++i) {
    const auto& r = script->replies[i];
    g_script.replies.push_back({r.flags, r.error, r.name, r.domain});
  }
  g_script.wakeups.assign(script->wakeups, script->wakeups + script->wakeup_count);
  g_script.endless = script->endless;
  g_script.endless_ms = script->endless_ms;
  g_script.no_socket = script->no_socket;
  for (std::size_t i = 0; i < script->service_count; ++i) {
    const auto& s = script->services[i];
    ServiceCopy copy;
    copy.name = s.name;
    // Null stays distinct from an empty host, which is delivered as a successful resolve.
    if (s.host != nullptr) copy.host = s.host;
    if (s.txt != nullptr) copy.txt.assign(s.txt, s.txt + s.txt_length);
    copy.start_error = s.start_error;
    copy.empty_wakeups = s.empty_wakeups;
    copy.silent = s.silent;
    g_script.services.push_back(std::move(copy));
  }
}

void FakeDnsSdCounters(fake_dnssd::Counters* counters) { *counters = g_counters; }

DNSServiceErrorType DNSServiceBrowse(DNSServiceRef* ref, DNSServiceFlags, std::uint32_t,
                                     const char* regtype, const char*,
                                     DNSServiceBrowseReply callBack, void* context) {
  ++g_counters.browses;
  // A failing browse is counted but leaves the caller's reference unset, so there is nothing to
  // give back.
  if (g_script.browse_error != 0) return g_script.browse_error;
  if (ref == nullptr || callBack == nullptr || regtype == nullptr ||
      std::strcmp(regtype, "_lxi._tcp") != 0) {
    return -65540;  // bad parameter
  }
  *ref = NewReference();
  (*ref)->browse = true;
  (*ref)->on_browse = callBack;
  (*ref)->context = context;
  ArmBrowse(*ref);
  return 0;
}

DNSServiceErrorType DNSServiceResolve(DNSServiceRef* ref, DNSServiceFlags, std::uint32_t,
                                      const char* name, const char*, const char*,
                                      DNSServiceResolveReply callBack, void* context) {
  ++g_counters.resolves;
  const ServiceCopy* found = nullptr;
  // Where services share a name, the last one answers for all of them.
  for (const ServiceCopy& s : g_script.services) {
    if (name != nullptr && s.name == name) found = &s;
  }
  if (found == nullptr) return kNoSuchName;
  if (found->start_error != 0) return found->start_error;
  *ref = NewReference();
  (*ref)->on_resolve = callBack;
  (*ref)->context = context;
  (*ref)->service = found;
  (*ref)->empty_left = found->empty_wakeups;
  // A silent service is never armed: its descriptor stays unreadable and the caller has to time
  // out.
  if (!found->silent) (*ref)->Arm(0);
  return 0;
}

void DNSServiceRefDeallocate(DNSServiceRef ref) {
  if (ref == nullptr) {
    ++g_counters.null_deallocations;
    return;
  }
  // Balances the count raised when the reference was made, so zero open references means all were
  // returned. Deleting also stops a pending timer.
  ++g_counters.deallocations;
  --g_counters.open_references;
  delete ref;
}

DNSServiceErrorType DNSServiceProcessResult(DNSServiceRef ref) {
  // Counts the calls, including those that find nothing to deliver.
  ++g_counters.wakeups;
  if (ref == nullptr || !ref->Take()) return 0;  // an empty wakeup
  if (ref->browse) {
    DeliverBrowse(ref);
  } else {
    DeliverResolve(ref);
  }
  return 0;
}

int DNSServiceRefSockFD(DNSServiceRef ref) {
  return ref == nullptr || g_script.no_socket ? -1 : ref->fds[0];
}

int TXTRecordContainsKey(std::uint16_t txtLen, const void* txtRecord, const char* key) {
  return Entry(txtLen, txtRecord, key) ? 1 : 0;
}

const void* TXTRecordGetValuePtr(std::uint16_t txtLen, const void* txtRecord, const char* key,
                                 std::uint8_t* valueLen) {
  const auto entry = Entry(txtLen, txtRecord, key);
  *valueLen = 0;
  const std::size_t key_length = std::strlen(key);
  // A bare "Model" gives null like a missing key, while "Model=" gives a non-null pointer with
  // length 0. For "Model=KQ5417" the entry has 12 bytes and the key 5, leaving a value of 6 at
  // offset 6.
  if (!entry || entry->second == key_length) return nullptr;
  *valueLen = static_cast<std::uint8_t>(entry->second - key_length - 1);
  return entry->first + key_length + 1;
}

#ifndef FAKE_DNSSD_WITHOUT_QUERY_RECORD
// Only counts and refuses, so a test can tell that it was called. Defining the macro builds a
// library without this entry point.
DNSServiceErrorType DNSServiceQueryRecord(DNSServiceRef*, DNSServiceFlags, std::uint32_t,
                                          const char*, std::uint16_t, std::uint16_t,
                                          DNSServiceQueryRecordReply, void*) {
  ++g_counters.query_records;
  return -65537;
}
#endif

}  // extern "C"
