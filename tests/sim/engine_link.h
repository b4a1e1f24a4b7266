// A simulated mainframe and a raw link to it, with the scan engine requests written out as the
// instrument receives them: for the tests that drive the engines of its modules directly.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/wire.h"
#include "tests/sim/raw_link.h"
#include "tests/support/sim_harness.h"

namespace sim_test {

// Engine request codes, written out here.
inline constexpr std::uint32_t kAbort = 0x7FFF0015, kTrigger = 0x7FFF0016, kSetRoute = 0x7FFF0017,
                               kGetRoute = 0x7FFF0018, kStatus = 0x7FFF0019,
                               kIsScanning = 0x7FFF001A, kWait = 0x7FFF001C, kStart = 0x7FFF001E;

// The default mainframe's scanning modules: the DMM, the multiplexer and the matrix.
inline constexpr int kDmm = 2, kMux = 3, kMatrix = 4;

inline constexpr std::int32_t S(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

struct EngineLink {
  testing_support::SimHarness harness;
  RawLink link{harness.address()};

  // The reply's status.
  std::int32_t Ask(int node, std::uint32_t code, const sim::Writer& args = {}) {
    return link.Ask(static_cast<std::uint8_t>(node), code, args.bytes()).status();
  }
  std::int32_t Upload(int node, const std::vector<std::uint32_t>& words) {
    return Ask(node, kScanListChunk, sim::Writer().Array4(words));
  }
  std::int32_t Route(int node, std::int32_t role, std::int32_t value) {
    return Ask(node, kSetRoute, sim::Writer().I32(role).I32(value).U8(0));
  }
  std::int32_t Start(int node, std::int32_t repeat = 0, std::int32_t mask = 0,
                     std::int32_t nanoseconds = 0) {
    return Ask(node, kStart, sim::Writer().I32(repeat).I32(0).I32(nanoseconds).I32(mask));
  }
  // Waits up to `ms`; the reply's status.
  std::int32_t Wait(int node, std::int32_t ms) {
    return Ask(node, kWait, sim::Writer().I32(ms / 1000).I32((ms % 1000) * 1000000));
  }
  // Scanning, state, step (from 0 across passes), arm count, scan error.
  std::vector<std::int32_t> Status(int node) {
    const RawReply r = link.Ask(static_cast<std::uint8_t>(node), kStatus);
    sim::Reader in(r.payload);
    (void)in.I32();
    std::vector<std::int32_t> out{in.U8()};
    for (int i = 0; i < 4; ++i) out.push_back(in.I32());
    return out;
  }
};

}  // namespace sim_test
