/*
 * Turns scan-list text into handler commands on a shared count of hardware steps. Add and SetList
 * pass each list step to AddStep, which saves the state and runs CompileStep; that calls
 * ParsePhase for a phase that is not empty, and ParsePhase hands the entries to the handlers by
 * slot. step_counter_ ties the handlers together, since it is the step passed to them for entries
 * and end markers. PrepareStart belongs before Download, which has the handlers send what they
 * compiled.
 */
#include "libzelk/scanner/scan_list_engine.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

#include "libzelk/session/lib_session.h"
#include "libzelk/utils/string_utils.h"

namespace scanner {
namespace {

// The pieces of `text` between the separators: split at every separator but one at the very
// first position, which is dropped. The empty text is one empty piece, a trailing separator
// leaves an empty last piece.
std::vector<std::string_view> SplitPieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = (!text.empty() && text.front() == separator) ? 1 : 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

}  // namespace

std::optional<SlotPrefix> ReadSlotPrefix(std::string_view entry) {
  // strtoll needs a terminated text; an entry is short.
  const std::string text(entry);
  const std::size_t tilde = (!text.empty() && text.front() == '~') ? 1 : 0;
  // For "~12!CH1" the first try stops at the tilde and the second reads 12; after then moves from
  // 3 to 4, past the "!", leaving "CH1".
  for (std::size_t start = 0; start <= tilde; ++start) {
    const char* begin = text.c_str() + start;
    char* end = nullptr;
    const long long value = std::strtoll(begin, &end, 0);
    if (end == begin) continue;
    std::size_t after = static_cast<std::size_t>(end - text.c_str());
    if (after < text.size() && text[after] == '!') ++after;
    // The rest views the caller's characters, not the local copy, so it lasts only as long as they
    // do.
    return SlotPrefix{value, entry.substr(after)};
  }
  return std::nullopt;
}

ScanListEngine::ScanListEngine(LibSession& session, ImpScannerState* state,
                               const ScanHandlerMap& handlers)
    : session_(session), state_(state) {
  Reset();
  handlers_ = handlers;
  for (const auto& [slot, handler] : handlers_) {
    if (handler == nullptr) continue;
    // A handler serving several slots is listed once; listed twice, it would get two end markers
    // for one list step.
    if (std::find(unique_handlers_.begin(), unique_handlers_.end(), handler) ==
        unique_handlers_.end()) {
      unique_handlers_.push_back(handler);
    }
  }
}

std::int32_t ScanListEngine::Add(std::string_view setup, std::string_view sweep) {
  return session_.GetErrorManager().Check(AddStep(setup, sweep));
}

std::int32_t ScanListEngine::SetList(std::string_view text) {
  Reset();
  std::int32_t status = kSuccess;
  try {
    for (std::string_view piece : SplitPieces(text, '/')) {
      const std::size_t bar = piece.find('|');
      if (bar == std::string_view::npos) {
        status =
            session_.GetErrorManager().Report(kErrInvalidValue, std::string(piece), "List", "List");
      } else {
        status = AddStep(piece.substr(0, bar), piece.substr(bar + 1));
      }
      if (status < 0) break;
    }
  } catch (...) {
    Reset();
    throw;
  }
  // AddStep undoes just the step that failed, so the steps accepted before it are dropped here,
  // ahead of Check, which raises the failure. The text "a|b/" ends this way, as its last piece is
  // empty and has no "|".
  if (status < 0) Reset();
  return session_.GetErrorManager().Check(status);
}

// Nothing is undone here on failure: commands already added and the moved counter stay until
// AddStep rolls them back.
std::int32_t ScanListEngine::ParsePhase(std::string_view phase) {
  for (std::string_view sub_step : SplitPieces(phase, ';')) {
    std::size_t start = 0;
    while (start <= sub_step.size()) {
      std::size_t end = sub_step.find(',', start);
      if (end == std::string_view::npos) end = sub_step.size();
      const std::string entry(sub_step.substr(start, end - start));
      start = end + 1;
      if (entry.empty()) continue;

      const std::optional<SlotPrefix> prefix = ReadSlotPrefix(entry);
      if (!prefix) return kErrScanListFormat;
      const long long slot = prefix->slot;
      // The range test comes before the narrowing cast, which would turn slot 4294967297 into 1.
      const auto found = (slot < std::numeric_limits<std::int32_t>::min() ||
                          slot > std::numeric_limits<std::int32_t>::max())
                             ? handlers_.end()
                             : handlers_.find(static_cast<std::int32_t>(slot));
      if (found == handlers_.end() || found->second == nullptr) return kErrSlotNotPopulated;

      std::int32_t count = 0;
      const std::int32_t status = found->second->AddEntry(entry, step_counter_, &count);
      if (status < 0) return status;
      named_slots_.insert(found->first);
      // The count includes the step the entry starts on, and the increment after the loop leaves
      // the last one. From counter 0 a count of 3 moves the counter to 2, where the next entry of
      // the sub-step starts; with no further entry the sub-step ends at 3.
      if (count > 1) step_counter_ += count - 1;
    }
    ++step_counter_;
  }
  return kSuccess;
}

void ScanListEngine::Reset() {
  list_text_.clear();
  step_texts_.clear();
  step_boundaries_.clear();
  named_slots_.clear();
  step_counter_ = 0;
  for (ScanHandler* handler : unique_handlers_) handler->Reset();
}

std::int32_t ScanListEngine::PrepareStart() {
  ErrorManager& errors = session_.GetErrorManager();
  for (ScanHandler* handler : unique_handlers_) {
    const ErrorManager::Mark mark = errors.GetMark();
    std::string detail;
    const std::int32_t status = handler->PrepareStart(&detail);
    if (status >= 0) continue;
    if (detail.empty()) return status;
    // The failure with its detail takes the place of what the check met on the way (the lookup
    // of a configuration that is gone): one failure, one error queued.
    errors.Rewind(mark);
    return errors.Report(status, detail);
  }
  return kSuccess;
}

std::int32_t ScanListEngine::Download() {
  std::int32_t status = kSuccess;
  for (ScanHandler* handler : unique_handlers_) {
    status = handler->Download(step_counter_);
    if (status < 0) break;
  }
  // A positive status from the last handler becomes kSuccess before the check.
  return session_.GetErrorManager().Check(status < 0 ? status : kSuccess);
}

void ScanListEngine::MarkChanged() {
  for (ScanHandler* handler : unique_handlers_) handler->MarkChanged();
}

std::string ScanListEngine::GetStepText(std::int32_t index) const {
  if (index < 0 || index >= GetStepCount()) return {};
  return step_texts_[static_cast<std::size_t>(index)];
}

std::int32_t ScanListEngine::FindStep(std::int32_t hardware_step) const {
  if (step_boundaries_.empty() || hardware_step < 0) return -1;
  // With boundaries 3 and 8 a pass has 9 steps: step 13 reduces to 4, the first boundary not below
  // it is 8, and the result is 1. The sum is made in 64 bits so that the largest boundary cannot
  // overflow it.
  const std::int64_t pass = static_cast<std::int64_t>(step_boundaries_.back()) + 1;
  const std::int64_t reduced = hardware_step % pass;
  const auto found = std::find_if(step_boundaries_.begin(), step_boundaries_.end(),
                                  [&](std::int32_t boundary) { return boundary >= reduced; });
  if (found == step_boundaries_.end()) return -1;
  return static_cast<std::int32_t>(found - step_boundaries_.begin());
}

std::int32_t ScanListEngine::AddStep(std::string_view setup, std::string_view sweep) {
  const std::int32_t counter = step_counter_;
  const std::set<std::int32_t> named = named_slots_;
  // Every handler is saved, even one that no entry names, because EndStep is called on each of
  // them. The list text, step texts and boundaries need no copy for a failing status, since
  // CompileStep changes them after its last status check.
  for (ScanHandler* handler : unique_handlers_) handler->Checkpoint();
  const auto roll_back = [&] {
    step_counter_ = counter;
    named_slots_ = named;
    for (ScanHandler* handler : unique_handlers_) handler->Rollback();
  };
  std::int32_t status = kSuccess;
  try {
    status = CompileStep(setup, sweep);
  } catch (...) {
    roll_back();
    throw;
  }
  if (status < 0) roll_back();
  return status;
}

std::int32_t ScanListEngine::CompileStep(std::string_view setup_text, std::string_view sweep_text) {
  std::string step_text;
  step_text.reserve(setup_text.size() + 1 + sweep_text.size());
  step_text.append(setup_text).append("|").append(sweep_text);
  std::string setup(setup_text);
  std::string sweep(sweep_text);
  utils::removeBlanks(setup);
  utils::removeBlanks(sweep);

  // The list text is empty only before the first step, as even two empty phases store "|". Two
  // such steps in a row put their end markers on 0 and 2, with step 1 left as the gap, provided no
  // handler moves the counter.
  if (!list_text_.empty()) ++step_counter_;
  std::int32_t status = ForEachHandler(&ScanHandler::BeginSetup);
  if (status < 0) return status;
  // An empty phase must bypass ParsePhase, which would see one empty sub-step in it and use up a
  // hardware step.
  if (!setup.empty()) {
    status = ParsePhase(setup);
    if (status < 0) return status;
  }
  status = ForEachHandler(&ScanHandler::EndSetup);
  if (status < 0) return status;
  status = ForEachHandler(&ScanHandler::BeginSweep);
  if (status < 0) return status;
  if (!sweep.empty()) {
    status = ParsePhase(sweep);
    if (status < 0) return status;
  }
  status = ForEachHandler(&ScanHandler::EndSweep);
  if (status < 0) return status;

  for (ScanHandler* handler : unique_handlers_) {
    // The counter goes by value here, so all handlers are given the same step for their markers,
    // and that step is the boundary recorded below.
    status = handler->EndStep(step_counter_);
    if (status < 0) return status;
  }
  step_boundaries_.push_back(step_counter_);
  ++step_counter_;
  if (!list_text_.empty()) list_text_ += '/';
  list_text_ += step_text;
  step_texts_.push_back(std::move(step_text));
  return kSuccess;
}

std::int32_t ScanListEngine::ForEachHandler(
    std::int32_t (ScanHandler::*phase_call)(std::int32_t&)) {
  for (ScanHandler* handler : unique_handlers_) {
    const std::int32_t status = (handler->*phase_call)(step_counter_);
    if (status < 0) return status;
  }
  return kSuccess;
}

}  // namespace scanner
