// Reads arbitrary scan-list texts into a scan-list engine whose slots 1 and 3 hold a comparator
// handler (one step per entry) and slot 5 a digital I/O handler (no step of its own). A list
// either fails with a status or leaves a consistent list: one boundary per step text, rising
// boundaries, the list text the step texts joined by "/", every command before the counter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libzelk/scanner/scan_list_engine.h"
#include "libzelk/session/lib_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static LibSession session;
  scanner::comparatorScanHandler comparator;
  scanner::dioScanHandler dio;
  scanner::ScanListEngine engine(session, nullptr, {{1, &comparator}, {3, &comparator}, {5, &dio}});
  try {
    (void)engine.SetList(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const ZELKException&) {
    if (engine.GetStepCount() != 0 || !engine.GetListText().empty()) __builtin_trap();
    return 0;
  }
  const auto& boundaries = engine.GetStepBoundaries();
  if (boundaries.size() != static_cast<std::size_t>(engine.GetStepCount())) __builtin_trap();
  std::string joined;
  for (std::int32_t i = 0; i < engine.GetStepCount(); ++i) {
    if (i > 0) joined += '/';
    joined += engine.GetStepText(i);
    if (i > 0 && boundaries[i] <= boundaries[i - 1]) __builtin_trap();
  }
  if (joined != engine.GetListText()) __builtin_trap();
  for (const auto* handler : {static_cast<scanner::ScanHandler*>(&comparator),
                              static_cast<scanner::ScanHandler*>(&dio)}) {
    for (const scanner::ScanListCommand& command : handler->GetCommands()) {
      if (command.step < 0 || command.step >= engine.GetStepCounter()) __builtin_trap();
    }
  }
  return 0;
}
