// Lists the LXI instruments of the family that answer DNS-SD on the local network, one resource
// string a line, ready to be passed to Initialize.
//
//   discover [TIMEOUT_MS [MODELS]]      e.g. discover 3000 KQ5431,KQ5471
//
// Needs avahi-daemon running (and libnss-mdns to look up ".local" host names); without it the
// list is empty.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libzelk/system/lan_discovery.h"

int main(int argc, char** argv) {
  if (argc > 3) {
    std::fprintf(stderr, "usage: %s [TIMEOUT_MS [MODELS]]\n", argv[0]);
    return 2;
  }
  const int timeout_ms = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::string models = argc > 2 ? argv[2] : "";
  const std::string found = lxi::DiscoverLxiInstruments(models, timeout_ms);
  std::size_t start = 0;
  while (start < found.size()) {
    std::size_t end = found.find(',', start);
    if (end == std::string::npos) end = found.size();
    std::printf("%s\n", found.substr(start, end - start).c_str());
    start = end + 1;
  }
  if (found.empty()) std::printf("no instrument found\n");
  return 0;
}
