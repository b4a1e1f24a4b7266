// Lists the LXI instruments of the family that answer DNS-SD on the local network, one resource
// string a line, ready to be passed to Initialize.
//
//   discover [TIMEOUT_MS [MODELS]]      e.g. discover 3000 KQ5431,KQ5471
//
// Needs avahi-daemon running (and libnss-mdns to look up ".local" host names). When no instrument
// is listed it says why: no DNS-SD library, no daemon that answered, or no instrument found.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libzelk/system/lan_discovery.h"

namespace {

constexpr const char* kHelp =
    "\n"
    "Browses the local network by DNS-SD (multicast DNS) for the family's LXI mainframes and\n"
    "prints each one found as a resource string, TCPIP::<address>::INSTR, one a line.\n"
    "\n"
    "  TIMEOUT_MS  how long each wait for a reply lasts, in milliseconds counted in whole\n"
    "              seconds (default 2000: 2 s; below 1000 only the replies already waiting are\n"
    "              taken); the browse ends after a wait without a reply\n"
    "  MODELS      the mainframe models to accept, comma-separated (default: the family's)\n"
    "\n"
    "It needs avahi-daemon running and libnss-mdns to look up \".local\" host names. It exits\n"
    "with 0 when the network was browsed (even when no instrument answered) and with 1 when no\n"
    "DNS-SD library or daemon could be asked.\n";

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [TIMEOUT_MS [MODELS]]   (%s --help tells more)\n", program,
               program);
  return 2;
}

// A time-out as written: digits only, within an int.
bool ParseTimeout(const char* text, int* timeout_ms) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || value > INT_MAX) return false;
  *timeout_ms = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: %s [TIMEOUT_MS [MODELS]]\n%s", argv[0], kHelp);
    return 0;
  }
  if (argc > 3) return Usage(argv[0]);
  int timeout_ms = 2000;
  if (argc > 1 && !ParseTimeout(argv[1], &timeout_ms)) {
    std::fprintf(stderr, "discover: TIMEOUT_MS must be a number of milliseconds, not \"%s\"\n",
                 argv[1]);
    return Usage(argv[0]);
  }
  const std::string models = argc > 2 ? argv[2] : "";
  lxi::DiscoveryOutcome outcome;
  const std::string found = lxi::DiscoverLxiInstruments(models, timeout_ms, outcome);
  std::size_t start = 0;
  while (start < found.size()) {
    std::size_t end = found.find(',', start);
    if (end == std::string::npos) end = found.size();
    std::printf("%s\n", found.substr(start, end - start).c_str());
    start = end + 1;
  }
  switch (outcome) {
    case lxi::DiscoveryOutcome::kNoLibrary:
      std::fprintf(stderr,
                   "discover: no DNS-SD library could be loaded (%s, from Debian's "
                   "libavahi-compat-libdnssd1)\n",
                   lxi::kDefaultDnsSdLibrary);
      return 1;
    case lxi::DiscoveryOutcome::kNoDaemon:
      std::fprintf(stderr,
                   "discover: no DNS-SD daemon answered: is avahi-daemon running? "
                   "(systemctl start avahi-daemon)\n");
      return 1;
    case lxi::DiscoveryOutcome::kBrowsed:
      if (found.empty()) std::printf("no instrument found\n");
      return 0;
  }
  return 0;
}
