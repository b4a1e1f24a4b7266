// zelk-sim: a simulated mainframe serving the remote-call protocol on port 7117 of one address.
//
//   zelk-sim --address A [--config FILE] [--log]
//
// Prints "listening on A:7117" once it accepts connections and runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "libzelk/net/net_protocol.h"
#include "sim/mainframe.h"
#include "sim/request_names.h"
#include "sim/server.h"
#include "sim/simulator.h"

namespace {

constexpr const char* kUsage = "usage: zelk-sim --address ADDRESS [--config FILE] [--log]\n";

constexpr const char* kHelp =
    "\n"
    "Serves a simulated mainframe (a LAN switching scanner with its modules) on TCP port 7117 of\n"
    "ADDRESS until SIGINT or SIGTERM, and prints \"listening on ADDRESS:7117\" once it accepts\n"
    "connections. Point a driver at it with the resource string TCPIP::ADDRESS::INSTR.\n"
    "\n"
    "  --address ADDRESS  the IPv4 address to serve, a loopback address such as 127.0.0.2\n"
    "  --config FILE      the mainframe description (JSON); without it the built-in chassis:\n"
    "                     system module, DMM, 16-channel multiplexer, 4x8 matrix,\n"
    "                     general-purpose relays, an empty slot, digital I/O and an attenuator\n"
    "                     in slots 1 to 8\n"
    "  --log              print every request on standard output once answered: the connection,\n"
    "                     the node (0 the mainframe, 1-99 the slots), the request code and name\n"
    "                     and the reply's status word\n"
    "  --help             print this text\n"
    "\n";

// The documents installed with the driver: beside the program's own folder when it runs from an
// install, else where an install puts them under its prefix.
std::string DocumentFolder() {
  std::error_code error;
  // /proc/self/exe is Linux's link to the running binary, so the folder found does not depend on
  // the working directory or on how argv[0] was typed. The error_code overloads turn a failure
  // into the fallback path instead of an exception.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    // Joining and folding ".." is done on the text alone: were the macro ../share/doc, /opt/z/bin
    // would give /opt/z/share/doc. The directory test that follows tells an installed program from
    // one run elsewhere, such as in a build folder.
    const std::filesystem::path folder =
        (program.parent_path() / ZELK_DOC_DIR_FROM_BIN).lexically_normal();
    if (std::filesystem::is_directory(folder, error)) return folder.string();
  }
  return "PREFIX/" ZELK_INSTALL_DOC_DIR;
}

void PrintHelp() {
  const std::string documents = DocumentFolder();
  std::printf("%s%s", kUsage, kHelp);
  std::printf(
      "Documents, installed with the driver (docs/ and examples/mainframes/ of the sources):\n"
      "  %s/simulator.md    zelk-sim and its description format\n"
      "  %s/mainframes/     example descriptions\n"
      "\n"
      "Example:\n"
      "  zelk-sim --address 127.0.0.2 --config %s/mainframes/two-multiplexers.json --log\n",
      documents.c_str(), documents.c_str(), documents.c_str());
}

// Returns the exit status for a bad command line, so main can return the call directly; 2 keeps it
// apart from the 1 used when loading or serving fails.
int Usage(const char* why) {
  std::fprintf(stderr, "zelk-sim: %s\n%s", why, kUsage);
  return 2;
}

// One line of the request log, e.g. "conn 1 node 2 0x00020003 DmmPutFunction -> 0x00000000".
void LogRequest(const sim::AnsweredRequest& request) {
  const std::string name = sim::RequestNameOf(request.code);
  std::printf("conn %d node %u 0x%08X %s -> 0x%08X\n", request.connection, unsigned{request.node},
              request.code, name.empty() ? "(unknown)" : name.c_str(),
              static_cast<unsigned>(request.status));
  // Standard output to a pipe or file is block-buffered, so without the flush a line could show up
  // long after its request.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> address, config;
  bool log = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp();
      return 0;
    }
    if (arg == "--log") {
      log = true;
      continue;
    }
    // Points at the variable the option fills, or is null for an unknown argument. A repeated
    // option overwrites the earlier value, so the last one wins.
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
  // New threads inherit this mask, and sigwait needs its signals blocked in the calling thread. A
  // signal that arrives during start-up stays pending and ends the wait below at once rather than
  // killing the process.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    sim::Simulator simulator(config ? sim::LoadMainframe(*config) : sim::DefaultMainframe());
    // Installed before the server exists, so that the first request is logged as well.
    if (log) simulator.ObserveRequests(&LogRequest);
    // Declared after the simulator it is given, so it is destroyed first, also when an exception
    // unwinds the block.
    sim::Server server(simulator, *address);
    std::printf("listening on %s:%d\n", address->c_str(), net_protocol::kPort);
    // A script waiting for this line through a pipe could otherwise see nothing while main sits in
    // sigwait.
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
