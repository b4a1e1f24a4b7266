// Simulated mainframes for a benchmark program, each served on a free loopback address of its own
// (port 7117) from threads of its own for as long as it lives.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include "libzelk/net/net.h"
#include "sim/dmm_module.h"
#include "sim/server.h"
#include "sim/simulator.h"

class SimInstrument {
 public:
  // The one mainframe of a program that needs one, for the whole run.
  static SimInstrument& Get() {
    static SimInstrument instrument;
    return instrument;
  }
  // A default mainframe on the next free address; ends the program when none is free.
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
  SimInstrument(const SimInstrument&) = delete;
  SimInstrument& operator=(const SimInstrument&) = delete;

  const std::string& address() const { return server_->address(); }
  // The resource name a driver session opens it by.
  std::string resource() const { return "TCPIP::" + address() + "::INSTR"; }
  sim::Simulator& simulator() { return simulator_; }

 private:
  sim::Simulator simulator_;
  std::unique_ptr<sim::Server> server_;
};

// Puts `count` readings into the memory of the DMM on `node` as a finished scan leaves them:
// taken, stamped 10 µs apart from 1.7e9 s on. By default on the program's one mainframe.
inline void FillDmmMemory(int node, std::int32_t count,
                          SimInstrument& mainframe = SimInstrument::Get()) {
  mainframe.simulator().Modify([&](sim::Instrument& instrument) {
    sim::DmmModule& dmm = *instrument.nodes[node].dmm;
    dmm.fifo.clear();
    const auto taken = sim::DmmClock::now() - std::chrono::seconds(1);
    for (std::int32_t i = 0; i < count; ++i) {
      sim::DmmReading reading;
      reading.value = 1.25;
      reading.seconds = 1'700'000'000 + i / 100'000;
      reading.nanoseconds = (i % 100'000) * 10'000;
      reading.taken = taken;
      dmm.fifo.push_back(reading);
    }
  });
}

// A transport client on the node ids first .. first + count - 1 of the simulated instrument; null
// when it could not connect.
inline NetClient* OpenSimClient(int first, int count) {
  NetHostList input, ok, failed;
  for (int id = first; id < first + count; ++id) {
    const std::string text = SimInstrument::Get().address() + " 7117 " + std::to_string(id);
    net_host_add(&input, text.c_str());
  }
  NetClient* client = nullptr;
  if (net_open(&client, kNetSkipUnmatched, &input, &ok, &failed) != 0) return nullptr;
  if (net_host_first(&failed) != nullptr) {
    (void)net_close(client);
    return nullptr;
  }
  return client;
}
