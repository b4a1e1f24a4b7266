// Simulated mainframes for a benchmark program, each served on a free loopback address of its own
// (port 7117) from threads of its own for as long as it lives.
#pragma once

#include <sched.h>

#include <atomic>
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
  // The one mainframe of a program that needs one, for the whole run, on a processor of its own.
  static SimInstrument& Get() {
    static SimInstrument instrument(Placement::kApart);
    return instrument;
  }

  // Where the mainframe's threads run. kApart holds the thread that makes the mainframe to the
  // first processor it may use, for the rest of its life, and the mainframe's threads to the
  // second, as a real mainframe works on a processor of its own: its work neither takes the
  // driver's caches between a request and its reply nor waits for the driver's processor, and a
  // round trip costs the same on every connection wherever the scheduler would have put the
  // serving threads. With one processor, everything stays where it is. kShared leaves the
  // placement to the scheduler, for programs that run many mainframes and clients at once.
  enum class Placement { kShared, kApart };

  // A default mainframe on the next free address; ends the program when none is free.
  explicit SimInstrument(Placement placement = Placement::kShared) {
    cpu_set_t allowed, driver, mainframe;
    const bool apart = placement == Placement::kApart &&
                       ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 &&
                       CPU_COUNT(&allowed) > 1;
    if (apart) {
      CPU_ZERO(&driver);
      CPU_ZERO(&mainframe);
      int found = 0;
      for (int cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, found++ == 0 ? &driver : &mainframe);
      }
      // The server's threads take the placement of the thread that starts them.
      (void)::sched_setaffinity(0, sizeof mainframe, &mainframe);
    }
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
    if (apart) (void)::sched_setaffinity(0, sizeof driver, &driver);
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
// taken, stamped 10 µs apart from 1.7e9 s on, each fill's readings newer than the last fill's (as
// a scan's are: the driver takes readings no newer than those it has read for repeats). By default
// on the program's one mainframe.
inline void FillDmmMemory(int node, std::int32_t count,
                          SimInstrument& mainframe = SimInstrument::Get()) {
  static std::atomic<std::int64_t> next_second{1'700'000'000};
  const std::int64_t first = next_second.fetch_add(count / 100'000 + 1);
  mainframe.simulator().Modify([&](sim::Instrument& instrument) {
    sim::DmmModule& dmm = *instrument.nodes[node].dmm;
    dmm.fifo.clear();
    const auto taken = sim::DmmClock::now() - std::chrono::seconds(1);
    for (std::int32_t i = 0; i < count; ++i) {
      sim::DmmReading reading;
      reading.value = 1.25;
      reading.seconds = static_cast<std::int32_t>(first + i / 100'000);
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
