// Whether the readings of a running scan were taken while every switch module of the scan still
// scanned. Engines in lock step go on without a partner that stopped: a switch module that stops
// by itself (its scan error; another program's abort or reset of its slot) leaves the DMM measuring
// steps that nobody routes. A start that has the switch modules and the DMM scanning together
// watches the switch modules its list names (one that no entry names routes nothing the DMM
// measures); each chunk of a read of the DMM's memory then takes their scan status along (libdmm's
// ChunkEscort), asked behind the chunk and so answered after its readings were taken:
//
//   scanner::ScanWatch watch;
//   watch.Start(client, modules, repeat, reset_count);   // after a start
//   measurement.FetchMultiPointTimeStamped(..., watch.Escort(reset_count));   // a read
//   watch.Stop();                                      // an abort, a close
//
// A module that scans is watched on. One that stopped after all its passes, without a scan error,
// ended with the scan and is watched no more. Any other stop fails the chunk with
// kErrScanModuleStopped, reported with the slot and the cause, and ends the watch: the chunk's
// readings are not taken. A chunk that fails on its link reads or gives up its status replies
// unjudged and fails with the link's failure; the next read's chunk asks again. A watch that has
// no module left, or that a reset outdated, sends nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/libdmm/fifo_reader.h"
#include "libzelk/net/net.h"

class ErrorManager;

namespace scanner {

class ScanWatch final : public ChunkEscort {
 public:
  // A switch module to watch: its slot index, and its slot within its mainframe (for the report).
  struct Module {
    std::int32_t index = 0;
    std::int32_t slot = 0;
  };

  explicit ScanWatch(ErrorManager& errors) : errors_(errors) {}

  // Watches `modules` on `client`, started with `repeat` (-1 endless, else repeat + 1 passes), the
  // scanner's reset count then being `reset_count`.
  void Start(NetClient* client, std::vector<Module> modules, std::int32_t repeat,
             std::uint64_t reset_count);
  // Ends the watch.
  void Stop() { modules_.clear(); }
  // The escort of a read's chunks; null when nothing is watched or a reset since the start
  // (`reset_count` now) stopped the scans.
  ChunkEscort* Escort(std::uint64_t reset_count);

  std::int32_t Queue() override;
  // Refuses the chunk's readings where a module stopped (kErrScanModuleStopped, reported); a
  // failed status reply keeps its module watched and is the result, the readings taken.
  std::int32_t Collect(bool* take) override;
  // Reads or gives up the status replies of a chunk that failed by itself, judging none: a stop
  // they tell would report a second failure for the read that fails with the chunk's, and end the
  // watch, so that the next read would hand out readings of no route. Every module stays watched,
  // and the next chunk's question finds a stop again (a module that stopped stays so).
  void Drop() override;

 private:
  // Why a module whose scan status says it does not scan stopped; empty when it ended with the
  // scan: all its passes done, without a scan error.
  std::string StopCause(std::int32_t scan_error, std::int32_t passes) const;

  ErrorManager& errors_;
  NetClient* client_ = nullptr;
  std::vector<Module> modules_;  // the modules watched
  std::vector<Module> asked_;    // those whose status the chunk asked for
  std::int32_t repeat_ = -1;
  std::uint64_t reset_count_ = 0;
};

}  // namespace scanner
