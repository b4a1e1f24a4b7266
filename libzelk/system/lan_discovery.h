// Finding the mainframes of this family on the local network with DNS Service Discovery
// (multicast DNS): browse for the LXI service type, resolve every service found, keep those
// whose TXT record names an accepted model, and list each as the resource string
// "TCPIP::<address>::INSTR", ready for Initialize.
//
//   std::string found = lxi::DiscoverLxiInstruments("", 2000);
//   // "TCPIP::192.168.1.20::INSTR,TCPIP::192.168.1.31::INSTR"
//
// The DNS-SD client library is loaded at run time by file name (a process-wide setting; by
// default Avahi's compatibility library, which needs avahi-daemon running) and reached only
// through its entry points; without it discovery finds nothing. Nothing here fails: a missing
// library, a browse or resolve that fails, a host that does not resolve all give a shorter or
// empty list.
//
// One discovery runs at a time in the process: a second caller waits for the first to end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lxi {

// The mainframe models of the family, accepted when the caller names none.
inline constexpr const char* kDefaultAcceptedModels =
    "KQ9386,KQ5431,KQ5431A,KQ5435,KQ5435A,KQ5436,KQ5436A,KQ5437,KQ5437A,KQ5438,KQ5438A,KQ5471,"
    "KQ5471A,KQ5475,KQ5475A,KQ5476,KQ5477,KQ5477A,KQ5478";
inline constexpr const char* kDefaultDnsSdLibrary = "libdns_sd.so.1";
inline constexpr const char* kLxiServiceType = "_lxi._tcp";
// The TXT key that names an instrument's model.
inline constexpr const char* kModelKey = "Model";

// The last IPv4 address of a host name, in dotted form; nothing when it does not resolve.
using IPv4Lookup = std::optional<std::string> (*)(const std::string& host);
std::optional<std::string> LookupIPv4(const std::string& host);

// The process-wide settings of discovery: the DNS-SD library's file name and the host lookup.
struct DiscoverySettings {
  std::string library = kDefaultDnsSdLibrary;
  IPv4Lookup lookup = &LookupIPv4;
};
// Replaces the settings (after a discovery under way has ended); returns the previous ones.
DiscoverySettings SetDiscoverySettings(DiscoverySettings settings);

// The resource strings of the accepted instruments found, joined by ",", the service announced
// last first; "" when none. `acceptedModels` is a comma-separated list of models ("": the
// family's); a service is accepted when its model, cut at its first "-", equals one of them.
// `timeoutMs` / 1000 whole seconds is how long each wait for a reply lasts (a time-out below
// 1000 ms only takes the replies already waiting): the browse ends when one wait passes without
// a reply, and after ten waits (each counted as at least a second) in any case.
std::string DiscoverLxiInstruments(const std::string& acceptedModels, std::int32_t timeoutMs);

// How far a discovery got, for a caller that tells its user why the list is empty.
enum class DiscoveryOutcome {
  kBrowsed,    // the DNS-SD service answered the browse
  kNoLibrary,  // the DNS-SD library is missing or lacks an entry point
  kNoDaemon,   // the library refused the browse: no DNS-SD daemon answered it
};
// The same, also telling how far it got.
std::string DiscoverLxiInstruments(const std::string& acceptedModels, std::int32_t timeoutMs,
                                   DiscoveryOutcome& outcome);

}  // namespace lxi
