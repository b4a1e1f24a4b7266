// One simulated mainframe for a benchmark program, served on a free loopback address (port 7117)
// from a thread of its own for the whole run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include "sim/server.h"
#include "sim/simulator.h"

class SimInstrument {
 public:
  static SimInstrument& Get() {
    static SimInstrument instrument;
    return instrument;
  }
  const std::string& address() const { return server_->address(); }
  sim::Simulator& simulator() { return simulator_; }

 private:
  SimInstrument() {
    for (int i = 2; i < 250 && !server_; ++i) {
      try {
        server_ = std::make_unique<sim::Server>(simulator_, "127.0.71." + std::to_string(i));
      } catch (const std::system_error&) {
      }
    }
    if (!server_) {
      std::fprintf(stderr, "no free loopback address for the simulator\n");
      std::exit(1);
    }
  }
  sim::Simulator simulator_;
  std::unique_ptr<sim::Server> server_;
};
