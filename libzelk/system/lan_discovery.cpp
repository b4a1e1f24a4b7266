#include "libzelk/system/lan_discovery.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <forward_list>
#include <mutex>
#include <string_view>

#include "platform/dnssd/dnssd.h"

namespace lxi {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The browse ends after this many waits even while replies keep coming.
constexpr int kBrowseWaitLimit = 10;

// One service the browse reported, with what its resolve found.
struct DiscoveredService {
  std::string serviceName;
  std::string domain;
  std::optional<std::string> hostName;  // without its trailing dot
  std::optional<std::string> model;     // the TXT key's value; absent without the key
  std::optional<std::string> address;   // dotted IPv4; absent when the host did not resolve
  bool answered = false;                // the resolve called back
};

struct EntryPoints {
  DNSServiceBrowseFn browse = nullptr;
  DNSServiceResolveFn resolve = nullptr;
  DNSServiceRefDeallocateFn deallocate = nullptr;
  DNSServiceProcessResultFn processResult = nullptr;
  DNSServiceRefSockFDFn sockFD = nullptr;
  TXTRecordContainsKeyFn containsKey = nullptr;
  TXTRecordGetValuePtrFn getValuePtr = nullptr;
  DNSServiceQueryRecordFn queryRecord = nullptr;  // required of the library, never called
};

// What discovery keeps between calls, guarded by `mutex`: the loaded library (never unloaded),
// its entry points and the services of the last call.
struct Discovery {
  std::mutex mutex;
  DiscoverySettings settings;
  void* library = nullptr;
  std::string libraryFile;
  EntryPoints dnssd;
  std::forward_list<DiscoveredService> services;  // the newest first
};

Discovery& Global() {
  static Discovery discovery;
  return discovery;
}

template <typename Function>
bool Find(void* library, const char* name, Function& slot) {
  slot = platform::FindEntryPoint<Function>(library, name);
  return slot != nullptr;
}

// 0 when the library is loaded and has every entry point, else -1 (a library that is missing
// is tried again on the next call).
int LoadDnsSd(Discovery& d) {
  if (d.library == nullptr || d.libraryFile != d.settings.library) {
    void* library = platform::OpenLibrary(d.settings.library.c_str());
    if (library == nullptr) return -1;
    d.library = library;
    d.libraryFile = d.settings.library;
  }
  EntryPoints& e = d.dnssd;
  e = {};
  const bool found = Find(d.library, "DNSServiceBrowse", e.browse) &&
                     Find(d.library, "DNSServiceResolve", e.resolve) &&
                     Find(d.library, "DNSServiceRefDeallocate", e.deallocate) &&
                     Find(d.library, "DNSServiceProcessResult", e.processResult) &&
                     Find(d.library, "DNSServiceRefSockFD", e.sockFD) &&
                     Find(d.library, "TXTRecordContainsKey", e.containsKey) &&
                     Find(d.library, "TXTRecordGetValuePtr", e.getValuePtr) &&
                     Find(d.library, "DNSServiceQueryRecord", e.queryRecord);
  return found ? 0 : -1;
}

// Whether a reply waits on the socket within `timeout`. An interrupted wait is taken up again;
// a socket below 0, a failed wait or a socket in error ends the waiting.
bool WaitForReply(int socket, milliseconds timeout) {
  if (socket < 0) return false;
  const int wait_ms = static_cast<int>(std::clamp<milliseconds::rep>(timeout.count(), 0, 1 << 30));
  pollfd p{socket, POLLIN, 0};
  for (;;) {
    const int rc = poll(&p, 1, wait_ms);
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0 && (p.revents & POLLIN) != 0;
  }
}

// Processes the replies of `ref` while they come, each within `wait` of the last, until
// `deadline`; with `done` given, also until it is set.
void PumpDnsSd(const EntryPoints& e, DNSServiceRef ref, milliseconds wait,
               Clock::time_point deadline, const bool* done) {
  const int socket = e.sockFD(ref);
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (!WaitForReply(socket, std::min(wait, std::max(left, milliseconds(0))))) return;
    if (e.processResult(ref) != kDNSServiceErr_NoError) return;
    if ((done != nullptr && *done) || Clock::now() >= deadline) return;
  }
}

void OnBrowseReply(DNSServiceRef, DNSServiceFlags flags, std::uint32_t,
                   DNSServiceErrorType errorCode, const char* serviceName, const char*,
                   const char* replyDomain, void*) {
  if (errorCode != kDNSServiceErr_NoError || (flags & kDNSServiceFlagsAdd) == 0) return;
  if (serviceName == nullptr || replyDomain == nullptr) return;
  DiscoveredService service;
  service.serviceName = serviceName;
  service.domain = replyDomain;
  Global().services.push_front(std::move(service));
}

// A copy of a key's value in a TXT record; absent when the record has no such key.
std::optional<std::string> GetTxtValue(const EntryPoints& e, const char* key, std::uint16_t length,
                                       const unsigned char* record) {
  if (record == nullptr || e.containsKey(length, record, key) == 0) return std::nullopt;
  std::uint8_t value_length = 0;
  const void* value = e.getValuePtr(length, record, key, &value_length);
  if (value == nullptr) return std::string();
  return std::string(static_cast<const char*>(value), value_length);
}

// A host that can stand in a resource string: a dotted address or a plain name (letters,
// digits, "-" and "."), so that no peer can add resources or fields to the list.
bool IsPlainHost(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
  });
}

void OnResolveReply(DNSServiceRef, DNSServiceFlags, std::uint32_t, DNSServiceErrorType errorCode,
                    const char*, const char* hosttarget, std::uint16_t, std::uint16_t txtLen,
                    const unsigned char* txtRecord, void* context) {
  auto* service = static_cast<DiscoveredService*>(context);
  if (service == nullptr) return;
  service->answered = true;
  if (errorCode != kDNSServiceErr_NoError || hosttarget == nullptr) return;
  Discovery& d = Global();
  std::string host = hosttarget;
  if (!host.empty() && host.back() == '.') host.pop_back();
  service->model = GetTxtValue(d.dnssd, kModelKey, txtLen, txtRecord);
  if (IsPlainHost(host) && d.settings.lookup != nullptr) service->address = d.settings.lookup(host);
  service->hostName = std::move(host);
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Whether the model equals an item of the comma-separated list.
bool IsAccepted(std::string_view model, std::string_view accepted) {
  if (model.empty()) return false;
  for (;;) {
    const std::size_t comma = accepted.find(',');
    if (Trim(accepted.substr(0, comma)) == model) return true;
    if (comma == std::string_view::npos) return false;
    accepted.remove_prefix(comma + 1);
  }
}

}  // namespace

std::optional<std::string> LookupIPv4(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  std::optional<std::string> last;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) last = text;
  }
  freeaddrinfo(found);
  return last;
}

DiscoverySettings SetDiscoverySettings(DiscoverySettings settings) {
  Discovery& d = Global();
  std::lock_guard lock(d.mutex);
  std::swap(d.settings, settings);
  return settings;
}

std::string DiscoverLxiInstruments(const std::string& acceptedModels, std::int32_t timeoutMs) {
  DiscoveryOutcome outcome;
  return DiscoverLxiInstruments(acceptedModels, timeoutMs, outcome);
}

std::string DiscoverLxiInstruments(const std::string& acceptedModels, std::int32_t timeoutMs,
                                   DiscoveryOutcome& outcome) {
  Discovery& d = Global();
  std::lock_guard lock(d.mutex);
  const std::string_view accepted =
      acceptedModels.empty() ? std::string_view(kDefaultAcceptedModels) : acceptedModels;
  std::string result;
  d.services.clear();
  outcome = DiscoveryOutcome::kNoLibrary;
  if (LoadDnsSd(d) != 0) return result;
  outcome = DiscoveryOutcome::kNoDaemon;
  const EntryPoints& e = d.dnssd;

  // Whole seconds: a time-out below a second only takes what is already waiting.
  const milliseconds wait(std::int64_t{std::max(timeoutMs, 0) / 1000} * 1000);
  DNSServiceRef browse = nullptr;
  if (e.browse(&browse, 0, 0, kLxiServiceType, nullptr, &OnBrowseReply, nullptr) ==
          kDNSServiceErr_NoError &&
      browse != nullptr) {
    outcome = DiscoveryOutcome::kBrowsed;
    const auto limit = kBrowseWaitLimit * std::max(wait, milliseconds(1000));
    PumpDnsSd(e, browse, wait, Clock::now() + limit, nullptr);
    e.deallocate(browse);
  }

  for (DiscoveredService& service : d.services) {
    DNSServiceRef resolve = nullptr;
    if (e.resolve(&resolve, 0, 0, service.serviceName.c_str(), kLxiServiceType,
                  service.domain.c_str(), &OnResolveReply, &service) == kDNSServiceErr_NoError &&
        resolve != nullptr) {
      PumpDnsSd(e, resolve, wait, Clock::now() + wait, &service.answered);
      e.deallocate(resolve);
    }
    if (!service.model) continue;
    service.model->resize(std::min(service.model->find('-'), service.model->size()));
    if (!IsAccepted(*service.model, accepted)) continue;
    const std::optional<std::string>& host = service.address ? service.address : service.hostName;
    if (!host || !IsPlainHost(*host)) continue;
    if (!result.empty()) result += ',';
    result += "TCPIP::" + *host + "::INSTR";
  }
  return result;
}

}  // namespace lxi
