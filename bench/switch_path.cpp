// Connect plus disconnect through the switch sub-driver's path operations, relay writes included,
// against an in-process simulated mainframe whose switch slots hold large matrices of 8 rows by 64
// columns, each row chained to the same row of the next slot by a bus relay. In the same run the
// baseline does the same work by hand: a plain breadth-first search over the same graph and a
// raw-socket client that sends the same relay-write bytes and reads their replies. Prints the
// ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/plain_bfs.h"
#include "bench/raw_client.h"
#include "bench/timing_reporter.h"
#include "libzelk/net/net_protocol.h"
#include "libzelk/switch/imp_switch.h"
#include "sim/server.h"
#include "sim/simulator.h"
#include "sim/switch_module.h"

namespace {

constexpr int kRows = 8;
constexpr int kColumns = 64;
constexpr std::uint32_t kWriteRelayWords = sim::switch_code::kWriteRelayWords;

// A matrix module: relay K<r>_<c> (bit 64 r + c) joins row R<r> to column C<c>; relay B<r> (bit
// 512 + r) joins R<r> to the same row of the next slot.
std::string MatrixDocument() {
  std::string text = "<wyqSwitch><system><model>bench matrix</model></system><relays>";
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      text += "<relay name=\"K" + std::to_string(r) + "_" + std::to_string(c) +
              "\"><connection><common>R" + std::to_string(r) + "</common><throw bitOffset=\"" +
              std::to_string(r * kColumns + c) + "\">C" + std::to_string(c) +
              "</throw></connection></relay>";
    }
    text += "<relay name=\"B" + std::to_string(r) + "\"><connection><common>R" + std::to_string(r) +
            "</common><throw bitOffset=\"" + std::to_string(kRows * kColumns + r) + "\">_next_R" +
            std::to_string(r) + "</throw></connection></relay>";
  }
  text += "</relays><channels>";
  for (int c = 0; c < kColumns; ++c) {
    text += "<channel isConfiguration=\"false\">C" + std::to_string(c) + "</channel>";
  }
  return text + "</channels></wyqSwitch>";
}

// A mainframe whose first `slots` slots hold the matrix, served for the whole run.
class Instrument {
 public:
  explicit Instrument(int slots) : simulator_(Mainframe(slots)) {
    for (int i = 2; i < 250 && !server_; ++i) {
      try {
        server_ = std::make_unique<sim::Server>(simulator_, "127.0.72." + std::to_string(i));
      } catch (const std::system_error&) {
      }
    }
  }
  bool ok() const { return server_ != nullptr; }
  const std::string& address() const { return server_->address(); }
  sim::Simulator& sim() { return simulator_; }

 private:
  static sim::Mainframe Mainframe(int slots) {
    sim::Mainframe m = sim::DefaultMainframe();
    const std::string document = MatrixDocument();
    m.slots.assign(static_cast<std::size_t>(slots), sim::ModuleDescription{});
    for (sim::ModuleDescription& slot : m.slots) {
      slot.type = sim::kSwitch;
      slot.model = "bench-matrix";
      slot.flash["moduleDefinition.dcf"] = sim::Bytes(document.begin(), document.end());
    }
    return m;
  }
  sim::Simulator simulator_;
  std::unique_ptr<sim::Server> server_;
};

// Column pairs from the first slot to the last, varied so that searches differ.
std::pair<std::string, std::string> Pair(std::int64_t i, int slots) {
  return {"1!C" + std::to_string(i % kColumns),
          std::to_string(slots) + "!C" + std::to_string((i * 7 + 3) % kColumns)};
}

// Initialises the switch on the instrument; false (the benchmark skipped) when that fails.
bool Start(Instrument& instrument, ImpSwitch& sw, benchmark::State& state) {
  if (instrument.ok() &&
      sw.Initialize("TCPIP::" + instrument.address() + "::INSTR", false, false) == 0) {
    return true;
  }
  state.SkipWithError("no switch");
  return false;
}

void BM_SwitchConnectDisconnect(benchmark::State& state) {
  const int slots = static_cast<int>(state.range(0));
  Instrument instrument(slots);
  ImpSwitch sw;
  if (!Start(instrument, sw, state)) return;
  std::int64_t i = 0;
  for (auto _ : state) {
    const auto [a, b] = Pair(i++, slots);
    (void)sw.Path->Connect(a, b);  // a failure throws and ends the run
    (void)sw.Path->Disconnect(a, b);
  }
  state.counters["channels"] = static_cast<double>(sw.GetState().routeTable.Channels().size());
}

// ---- The baseline ------------------------------------------------------------------------------

// A blocking raw-socket client that sends prepared request frames and reads fixed-size replies.
class RawClient {
 public:
  explicit RawClient(const std::string& address) : fd_(RawConnect(address)) {}
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool ok() const { return fd_ >= 0; }

  // A request's two frames: the header (tag filled in on sending) and the arguments.
  static std::vector<std::uint8_t> Frames(std::uint8_t node, std::uint32_t code,
                                          const sim::Bytes& args) {
    std::vector<std::uint8_t> f = {net_protocol::kFrameMagic,
                                   node,
                                   0,
                                   8,
                                   0,
                                   0,
                                   0,
                                   1,
                                   static_cast<std::uint8_t>(code >> 24),
                                   static_cast<std::uint8_t>(code >> 16),
                                   static_cast<std::uint8_t>(code >> 8),
                                   static_cast<std::uint8_t>(code),
                                   net_protocol::kFrameMagic,
                                   node,
                                   static_cast<std::uint8_t>(args.size() >> 8),
                                   static_cast<std::uint8_t>(args.size())};
    f.insert(f.end(), args.begin(), args.end());
    return f;
  }

  // Sends the requests in one write, each header tagged with the running frame count.
  bool Send(std::vector<std::vector<std::uint8_t>>& requests) {
    batch_.clear();
    for (std::vector<std::uint8_t>& frames : requests) {
      const std::uint16_t tag = frames_ ^ net_protocol::kTagMask;
      frames[4] = static_cast<std::uint8_t>(tag >> 8);
      frames[5] = static_cast<std::uint8_t>(tag);
      frames_ = static_cast<std::uint16_t>(frames_ + 2);
      batch_.insert(batch_.end(), frames.begin(), frames.end());
    }
    return RawWrite(fd_, batch_.data(), batch_.size());
  }

  // A reply of a status word alone: header frame and payload frame, 20 bytes.
  bool ReceiveStatus() {
    std::uint8_t reply[20];
    return RawReadExactly(fd_, reply, sizeof reply) && reply[0] == net_protocol::kFrameMagic &&
           reply[16] == 0 && reply[19] == 0;
  }

 private:
  int fd_ = -1;
  std::uint16_t frames_ = 0;
  std::vector<std::uint8_t> batch_;
};

// The relay writes of one connect and one disconnect, recorded from the sub-driver: the same
// bytes the raw client sends. Requests of one phase go out before their replies are read.
struct RecordedWrites {
  std::vector<std::vector<std::uint8_t>> connect, disconnect;
};

RecordedWrites Record(ImpSwitch& sw, sim::Simulator& sim, const std::string& a,
                      const std::string& b) {
  RecordedWrites writes;
  auto take = [&](std::vector<std::vector<std::uint8_t>>& into) {
    for (const sim::RecordedRequest& r : sim.requests()) {
      if (r.code == kWriteRelayWords) into.push_back(RawClient::Frames(r.node, r.code, r.args));
    }
    sim.ClearRequests();
  };
  sim.ClearRequests();
  (void)sw.Path->Connect(a, b);
  take(writes.connect);
  (void)sw.Path->Disconnect(a, b);
  take(writes.disconnect);
  return writes;
}

void BM_PlainBfsAndRawWrites(benchmark::State& state) {
  const int slots = static_cast<int>(state.range(0));
  Instrument instrument(slots);
  ImpSwitch sw;
  if (!Start(instrument, sw, state)) return;
  const path::RouteTable& table = sw.GetState().routeTable;
  const AdjacencyGraph graph(table);
  PlainSearch search(graph);
  std::vector<RecordedWrites> writes;
  for (std::int64_t i = 0; i < kColumns; ++i) {
    const auto [a, b] = Pair(i, slots);
    writes.push_back(Record(sw, instrument.sim(), a, b));
  }
  RawClient raw(instrument.address());
  if (!raw.ok()) {
    state.SkipWithError("cannot connect");
    return;
  }
  std::int64_t i = 0;
  for (auto _ : state) {
    const auto [a, b] = Pair(i, slots);
    RecordedWrites& pair = writes[static_cast<std::size_t>(i++ % kColumns)];
    if (!search.Find(graph.index.at(table.FindChannel(a)), graph.index.at(table.FindChannel(b)))) {
      state.SkipWithError("no route");
      break;
    }
    for (auto* phase : {&pair.connect, &pair.disconnect}) {
      if (!raw.Send(*phase)) state.SkipWithError("send failed");
      for (std::size_t k = 0; k < phase->size(); ++k) {
        if (!raw.ReceiveStatus()) state.SkipWithError("write failed");
      }
    }
  }
}

BENCHMARK(BM_SwitchConnectDisconnect)->Arg(4)->UseRealTime();
BENCHMARK(BM_PlainBfsAndRawWrites)->Arg(4)->UseRealTime();

void PrintRatio(const TimingReporter& reporter) {
  const double driver = reporter.Time("BM_SwitchConnectDisconnect/4/real_time");
  const double baseline = reporter.Time("BM_PlainBfsAndRawWrites/4/real_time");
  if (driver > 0 && baseline > 0) {
    std::printf("connect+disconnect through the switch / plain BFS + raw relay writes = %.2f\n",
                driver / baseline);
  }
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintRatio); }
