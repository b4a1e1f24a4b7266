// Simulated mainframes for a benchmark program, each served on a free loopback address of its own
// (port 7117) from threads of its own for as long as it lives.
#pragma once

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "libzelk/net/net.h"
#include "sim/dmm_module.h"
#include "sim/server.h"
#include "sim/simulator.h"

// The processors this program may use, in order (at least the one it runs on).
inline std::vector<int> AllowedProcessors() {
  std::vector<int> processors;
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
    }
  }
  if (processors.empty()) processors.push_back(::sched_getcpu());
  return processors;
}

// Holds the calling thread to one processor: the `index`-th of those the program may use, counted
// round (so with one processor, everything shares it). Threads it starts later inherit this.
inline void KeepToProcessor(int index) {
  static const std::vector<int> processors = AllowedProcessors();
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processors[static_cast<std::size_t>(index) % processors.size()], &one);
  (void)::sched_setaffinity(0, sizeof one, &one);
}

// A benchmark measures its sides in turns, so what it compares must not depend on where the
// scheduler happens to put the threads: a benchmark thread is held to a processor, and each
// mainframe's threads to another, as a real mainframe works on a processor of its own. Its work
// then neither takes the driver's caches between a request and its reply nor waits for the
// driver's processor, and a round trip costs the same on every connection.
class SimInstrument {
 public:
  // The one mainframe of a program that needs one, for the whole run, on the second processor
  // the program may use; the thread that first asks for it is held to the first.
  static SimInstrument& Get() {
    static SimInstrument instrument(1);
    static const bool kept = (KeepToProcessor(0), true);
    (void)kept;
    return instrument;
  }

  // A default mainframe on the next free address, its threads held to the `processor`-th of the
  // program's processors (see KeepToProcessor); ends the program when no address is free.
  explicit SimInstrument(int processor) {
    cpu_set_t before;
    const bool placed = ::sched_getaffinity(0, sizeof before, &before) == 0;
    // The server's threads take the placement of the thread that starts them.
    if (placed) KeepToProcessor(processor);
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
    if (placed) (void)::sched_setaffinity(0, sizeof before, &before);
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
// taken, stamped 10 µs apart from 1.7e9 s on, each fill's readings newer than the last fill's, as
// a scan's are. By default on the program's one mainframe.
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

// The untimed set-up of a batch measured side by side (side_by_side.h): the memory of the DMM on
// `node` filled anew with `count` readings.
inline std::function<bool()> Refilled(int node, std::int32_t count) {
  return [node, count] {
    FillDmmMemory(node, count);
    return true;
  };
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
