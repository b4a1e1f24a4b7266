// Scan lists of the modules with a scan engine (switch modules and the DMM).
#include "sim/handlers.h"
#include "sim/scan_engine.h"

namespace sim {

void AddScanListHandlers(HandlerTable& table) {
  for (Scope scope : {Scope::kSwitch, Scope::kDmm}) {
    // Request "%a4": the next scan words. Reply "%4": 0, or why the list was refused.
    table.Add(scope, code::kScanListChunk, [](Call& call) {
      const std::vector<std::uint32_t> words = call.args.Array4();
      call.status = call.node_state.scan_list.Append(words);
    });
    // Reply "%4". The next list starts again at the first sequence tag; a scan that runs stops.
    table.Add(scope, code::kClearScanList, [](Call& call) {
      call.node_state.scan_list.Clear();
      if (call.node_state.scan) {
        call.node_state.scan->Stop(ScanClock::now());
        AdvanceScanEngines(call.instrument, ScanClock::now());  // lock-step partners go on
      }
    });
  }
}

}  // namespace sim
