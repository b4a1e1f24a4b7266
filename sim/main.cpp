// zelk-sim: a simulated mainframe serving the remote-call protocol on port 7117 of one address.
//
//   zelk-sim --address A [--config FILE]
//
// Prints "listening on A:7117" once it accepts connections and runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "libzelk/net/net_protocol.h"
#include "sim/mainframe.h"
#include "sim/server.h"
#include "sim/simulator.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr, "zelk-sim: %s\nusage: zelk-sim --address A [--config FILE]\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> address, config;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::optional<std::string>* target = arg == "--address"  ? &address
                                         : arg == "--config" ? &config
                                                             : nullptr;
    if (!target) return Usage(("unknown argument \"" + std::string(arg) + "\"").c_str());
    if (i + 1 == argc) return Usage(("missing value after " + std::string(arg)).c_str());
    *target = argv[++i];
  }
  if (!address) return Usage("--address is required");

  // Block the stop signals before any thread starts, so that only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    sim::Simulator simulator(config ? sim::LoadMainframe(*config) : sim::DefaultMainframe());
    sim::Server server(simulator, *address);
    std::printf("listening on %s:%d\n", address->c_str(), net_protocol::kPort);
    std::fflush(stdout);

    int received = 0;
    sigwait(&stop_signals, &received);
    server.Stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelk-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
