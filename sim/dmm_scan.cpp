// The DMM's scan engine: the engine every scanning module carries (scan_engine.h), whose steps
// measure or load a named configuration. A header-only step takes one reading into the reading
// memory, stamped with the time of its step; a step of one data word loads the configuration with
// that id (an id the module does not hold ends the scan with 0x8002806B); an unchanged step
// measures nothing. While a switch module of the mainframe scans, a reading tells which relay its
// engine holds (ScanReadingValue). Beyond the common engine the DMM empties its reading memory
// when a scan starts, refuses list chunks while it scans (0x8000800B) and refuses to abort a scan
// that does not run (0x80024009).
#include <bit>

#include "sim/dmm_configurations.h"
#include "sim/handlers.h"
#include "sim/scan_engine.h"
#include "sim/switch_module.h"

namespace sim {

namespace {

constexpr std::int32_t Status(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
constexpr std::int32_t kBusy = Status(0x8000800B);
constexpr std::int32_t kNotScanning = Status(0x80024009);

std::int32_t DmmScanStep(Instrument& instrument, NodeState& node, const ScanEntry& entry) {
  switch (entry.kind) {
    case ScanEntry::Kind::kHeaderOnly:
      DmmStoreReading(*node.dmm, ScanReadingValue(instrument, node), node.scan->clock);
      return kStatusOk;
    case ScanEntry::Kind::kData: {
      const DmmConfiguration* found =
          entry.data.empty()
              ? nullptr
              : DmmConfigurations(node).FindId(static_cast<std::int32_t>(entry.data.front()));
      if (found == nullptr) return dmm_configuration_status::kUnknown;
      node.properties = found->settings;
      return kStatusOk;
    }
    default:
      return kStatusOk;  // an unchanged step
  }
}

// The handler the table holds for a DMM request, run after `before` unless that refuses.
void Wrap(HandlerTable& table, std::uint32_t code, std::function<void(Call&)> before) {
  const Handler* found = table.Find(kDmm, code);
  Handler common = found != nullptr ? *found : Handler{};
  table.Add(Scope::kDmm, code, [common, before](Call& call) {
    before(call);
    if (call.status == kStatusOk && common) common(call);
  });
}

bool Scanning(const Call& call) { return call.node_state.scan && call.node_state.scan->running; }

}  // namespace

double ScanReadingValue(const Instrument& instrument, const NodeState& dmm) {
  bool switch_scans = false;
  for (std::size_t n = 0; n < instrument.nodes.size(); ++n) {
    const NodeState& node = instrument.nodes[n];
    if (node.type != kSwitch || !node.scan || !node.scan->running || !node.relays) continue;
    switch_scans = true;
    const auto& words = node.relays->driven;
    for (std::size_t w = 0; w < words.size(); ++w) {
      if (words[w] != 0) {
        return static_cast<double>(n) * kRelayCodeNode + 32.0 * static_cast<double>(w) +
               std::countr_zero(words[w]);
      }
    }
  }
  return switch_scans ? 0.0 : DmmReadingValue(dmm);
}

void AddDmmScanHandlers(HandlerTable& table) {
  AddScanEngineHandlers(table, Scope::kDmm, DmmScanStep);
  Wrap(table, code::kScanListChunk, [](Call& call) {
    if (Scanning(call)) call.status = kBusy;
  });
  // A scan that starts has the reading memory to itself; one that runs refuses the start anyway.
  Wrap(table, code::kStartScan, [](Call& call) {
    if (!Scanning(call)) DmmStartReadings(*call.node_state.dmm, ScanClock::now());
  });
  Wrap(table, code::kAbortScan, [](Call& call) {
    if (!Scanning(call)) call.status = kNotScanning;
  });
}

}  // namespace sim
