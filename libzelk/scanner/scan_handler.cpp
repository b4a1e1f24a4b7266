/*
 * Keeps compiled commands in one vector, undoes a failed list step by trimming and refilling that
 * vector, and renders it as list text. Checkpoint, RemoveLast and Rollback share kept_ and
 * removed_, so a removal that bypassed RemoveLast would break the restore. The two concrete
 * handlers store their entries through Append, and their Download succeeds without building the
 * text.
 */
#include "libzelk/scanner/scan_handler.h"

#include <new>
#include <utility>

namespace scanner {

std::int32_t ScanHandler::BeginSetup(std::int32_t&) { return kSuccess; }
std::int32_t ScanHandler::EndSetup(std::int32_t&) { return kSuccess; }
std::int32_t ScanHandler::BeginSweep(std::int32_t&) { return kSuccess; }
std::int32_t ScanHandler::EndSweep(std::int32_t&) { return kSuccess; }

std::int32_t ScanHandler::EndStep(std::int32_t step) {
  SetDirty();
  return Append(step, std::string(kEndMarker));
}

void ScanHandler::Reset() {
  commands_.clear();
  dirty_ = true;
  kept_ = 0;
  removed_.clear();
  saved_dirty_ = true;
}

void ScanHandler::Checkpoint() {
  kept_ = commands_.size();
  removed_.clear();
  saved_dirty_ = dirty_;
}

// With A, B, C saved, two removals and an added D leave kept_ at 1 and removed_ as C, B; trimming
// drops D, and refilling from the back gives A, B, C.
void ScanHandler::Rollback() {
  commands_.resize(kept_);
  while (!removed_.empty()) {
    commands_.push_back(std::move(removed_.back()));
    removed_.pop_back();
  }
  kept_ = commands_.size();
  dirty_ = saved_dirty_;
}

std::int32_t ScanHandler::Append(std::int32_t step, std::string text) {
  try {
    commands_.push_back({step, std::move(text)});
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
  return kSuccess;
}

void ScanHandler::RemoveLast() {
  if (commands_.size() == kept_) {
    removed_.push_back(std::move(commands_.back()));
    --kept_;
  }
  commands_.pop_back();
}

std::string ScanHandler::BuildList(std::int32_t count) {
  std::string text;
  std::int32_t current = 0;
  // Commands must come in step order, because current only grows. (0,"A") and (1,"/") with count 3
  // give "A;/;": the marker itself closes step 1, so the padding adds one separator.
  for (const ScanListCommand& command : commands_) {
    for (; current < command.step; ++current) text += ';';
    if (!text.empty() && text.back() != ';' && text.back() != '&' && text.back() != '/') {
      text += '&';
    }
    text += command.text;
    if (command.text == kEndMarker) ++current;
  }
  for (; current < count; ++current) text += ';';
  dirty_ = false;
  return text;
}

std::int32_t comparatorScanHandler::AddEntry(const std::string& entry, std::int32_t step,
                                             std::int32_t* count) {
  *count = 1;
  return Append(step, entry);
}

std::int32_t comparatorScanHandler::Download(std::int32_t) { return kSuccess; }

std::int32_t dioScanHandler::AddEntry(const std::string& entry, std::int32_t step, std::int32_t*) {
  return Append(step, entry);
}

std::int32_t dioScanHandler::Download(std::int32_t) { return kSuccess; }

}  // namespace scanner
