// A small COM class for the platform tests: two interfaces, a count of live objects and a
// FinalConstruct that can be told to fail.
#pragma once

#include <atomic>

#include "platform/com/unknown.h"

struct IProbeA : IUnknown {
  static constexpr IID kIid = MakeGuid("{6A3B5C10-0001-4000-8000-00000000A001}");
  virtual int A() = 0;
};

struct IProbeB : IUnknown {
  static constexpr IID kIid = MakeGuid("{6A3B5C10-0002-4000-8000-00000000B002}");
  virtual int B() = 0;
};

// Never served by the probe.
inline constexpr IID kIidUnserved = MakeGuid("{6A3B5C10-0003-4000-8000-00000000C003}");

inline std::atomic<int> live_probes{0};
inline std::atomic<int> final_releases{0};

class Probe : public ComObjectRoot, public IProbeA, public IProbeB {
 public:
  explicit Probe(HRESULT construct_result = S_OK) : construct_result_(construct_result) {
    ++live_probes;
  }
  ~Probe() { --live_probes; }

  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<Probe, IProbeA>(),
                                               InterfaceEntry::Of<Probe, IProbeB>()};
    return table;
  }
  HRESULT FinalConstruct() {
    // References taken and dropped here must not destroy the object.
    ComPtr<IProbeB> self;
    static_cast<IProbeA*>(this)->QueryInterface(IProbeB::kIid, self.PutVoid());
    return construct_result_;
  }
  void FinalRelease() { ++final_releases; }

  int A() override { return 1; }
  int B() override { return 2; }

 private:
  HRESULT construct_result_;
};
