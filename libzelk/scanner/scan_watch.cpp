/*
 * Checks, chunk by chunk, that the watched switch modules were still scanning. Start sets the
 * watch and Escort hands it to a read; Queue then sends one status request per module, and either
 * Collect judges the replies or Drop receives them unjudged. modules_ carries the watch from chunk
 * to chunk, while asked_ lists the requests of the current chunk whose replies are due.
 */
#include "libzelk/scanner/scan_watch.h"

#include <utility>

#include "libzelk/net/request.h"
#include "libzelk/session/error_manager.h"
#include "libzelk/session/error_text.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/module_requests.h"
#include "libzelk/utils/scan_control.h"
#include "libzelk/utils/string_utils.h"

namespace scanner {

void ScanWatch::Start(NetClient* client, std::vector<Module> modules, std::int32_t repeat,
                      std::uint64_t reset_count) {
  client_ = client;
  modules_ = std::move(modules);
  repeat_ = repeat;
  reset_count_ = reset_count;
}

ChunkEscort* ScanWatch::Escort(std::uint64_t reset_count) {
  // A differing count means the scanner was reset after Start, so the watch is ended for good, not
  // just for this read.
  if (reset_count != reset_count_) modules_.clear();
  return modules_.empty() ? nullptr : this;
}

std::int32_t ScanWatch::Queue() {
  asked_.clear();
  std::int32_t status = kSuccess;
  for (const Module& module : modules_) {
    const std::int32_t sent = net::Send({client_, module.index}, utils::request::kScanStatus);
    utils::Keep(&status, sent);
    // Stopping at the first failed send keeps asked_ a leading part of modules_; Collect relies on
    // that when it adds the rest by index.
    if (sent < 0) break;
    asked_.push_back(module);
  }
  return status;
}

std::int32_t ScanWatch::Collect(bool* take) {
  *take = true;
  std::int32_t status = kSuccess;
  std::vector<Module> watched;
  const Module* stopped = nullptr;
  std::string cause;
  for (const Module& module : asked_) {
    utils::ScanStatus reply;
    const std::int32_t rc = utils::ReceiveScanStatus({client_, module.index}, &reply);
    utils::Keep(&status, rc);
    // A failed reply says nothing about the module, so it stays watched and the next chunk asks
    // again.
    if (rc < 0 || reply.scanning) {
      watched.push_back(module);
      continue;
    }
    const std::string why = StopCause(reply.scanError, reply.armCount);
    if (why.empty()) continue;  // it ended with the scan
    // Only the first stopped module is reported, but the loop runs on so that every reply asked
    // for is received.
    if (stopped == nullptr) {
      stopped = &module;
      cause = why;
    }
  }
  // A module whose status was not asked (a send that failed) stays watched.
  for (std::size_t i = asked_.size(); i < modules_.size(); ++i) watched.push_back(modules_[i]);
  if (stopped != nullptr) {
    *take = false;
    // `stopped` points into asked_, so clearing modules_ leaves it valid for the report.
    modules_.clear();
    return errors_.Report(kErrScanModuleStopped, utils::intToString(stopped->slot), cause);
  }
  modules_ = std::move(watched);
  return status;
}

void ScanWatch::Drop() {
  for (const Module& module : asked_) {
    utils::ScanStatus unjudged;
    // Read only so that it answers no later question; the chunk's own failure stands.
    (void)utils::ReceiveScanStatus({client_, module.index}, &unjudged);
  }
  asked_.clear();
}

std::string ScanWatch::StopCause(std::int32_t scan_error, std::int32_t passes) const {
  if (scan_error != 0) return "its scan error " + HexCode(scan_error);
  // Must come before the pass count: with repeat_ at -1 the count wanted would be 0, and the stop
  // would pass for a normal end.
  if (repeat_ == -1) return "its endless scan ended without a scan error";
  // With repeat_ 2, three passes are due: 2 passes give "after 2 of 3 passes", 3 give the empty
  // text.
  if (passes < repeat_ + 1) {
    return "its scan ended without a scan error after " + utils::intToString(passes) + " of " +
           utils::intToString(repeat_ + 1) + " passes";
  }
  return {};
}

}  // namespace scanner
