// A process-wide count of the changes made to routing graphs: every change that the route search
// reads (a channel's connection list, a connection's common, throws and siblings, an owner, an
// end-point flag) advances it. The route search keeps a compact copy of what it reads and takes it
// again when the count moved behind its back.
#pragma once

#include <atomic>
#include <cstdint>

namespace path {

inline std::atomic<std::uint64_t> graphChanges{0};

inline void NoteGraphChange() { graphChanges.fetch_add(1, std::memory_order_relaxed); }
inline std::uint64_t GraphChangeCount() { return graphChanges.load(std::memory_order_relaxed); }

}  // namespace path
