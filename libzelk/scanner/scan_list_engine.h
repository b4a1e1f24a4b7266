// The scan-list engine: keeps the scanner's scan list as text, splits it into list steps,
// phases, sub-steps and entries, gives every entry to the scan handler of the slot it names and
// counts the hardware steps the handlers use, so that the lists they compile stay in lock-step.
//
// Grammar (single-character separators):
//   list      steps separated by "/" (a "/" at the very start is dropped)
//   step      setup phase "|" sweep phase (split at the first "|"; either phase may be empty)
//   phase     sub-steps separated by ";" (a ";" at the very start is dropped); every sub-step,
//             an empty one too, takes at least one hardware step
//   sub-step  entries separated by ","; empty entries are skipped
//   entry     ["~"] N ["!"] text: N is the slot, an integer written as in C (sign, "0x" hex,
//             leading-0 octal, leading white space); the whole entry goes to the slot's handler
// Blanks are removed from the phases before they are parsed; the stored step texts keep them.
//
// Hardware steps: a list step after the first begins one empty step after the previous one's end
// marker; each sub-step ends one step after the last step its entries used; the list step's end
// marker goes on the step after its last sub-step, and that step is the list step's boundary.
//
//   Add("", "1!CH1=DCV") then Add("", "1!CH2=DCV"), each entry using three steps:
//   entry 1 on steps 0-2, end marker and boundary 3; entry 2 on steps 5-7, boundary 8;
//   counter 9. Hardware steps 0-3 belong to list step 0, 4-8 to list step 1.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/scanner/scan_handler.h"

class LibSession;
class ImpScannerState;

namespace scanner {

// The slot prefix of an entry: one optional "~", the slot number as C reads a long, and one
// optional "!". `slot` is the number (a value beyond the int range saturates) and `rest` what
// follows the prefix. Nothing when the entry does not begin with a number.
struct SlotPrefix {
  long long slot = 0;
  std::string_view rest;
};
std::optional<SlotPrefix> ReadSlotPrefix(std::string_view entry);

// The scanner's handlers by slot (the position of the slot on the first mainframe). One handler
// may serve several slots.
using ScanHandlerMap = std::map<std::int32_t, ScanHandler*>;

class ScanListEngine {
 public:
  // The engine refers to the handlers without owning them.
  ScanListEngine(LibSession& session, ImpScannerState* state, const ScanHandlerMap& handlers);
  ScanListEngine(const ScanListEngine&) = delete;
  ScanListEngine& operator=(const ScanListEngine&) = delete;

  // Compiles one list step and appends it to the list. A failure is raised through the error
  // manager and leaves the list, the handlers and the step counter as they were.
  std::int32_t Add(std::string_view setup, std::string_view sweep);
  // Replaces the list. A list step without "|" (the empty text among them) is reported as
  // kErrInvalidValue; any failure leaves an empty, reset list and is raised.
  std::int32_t SetList(std::string_view text);
  // Compiles one phase (blanks already removed) at the step counter. Returns the status without
  // raising it: kErrScanListFormat for an entry without a slot number, kErrSlotNotPopulated for
  // a slot without a handler, or a handler's failure.
  [[nodiscard]] std::int32_t ParsePhase(std::string_view phase);
  // Empties the list, sets the step counter to 0 and resets every handler.
  void Reset();
  // Has every handler check its list against the instrument before a start
  // (ScanHandler::PrepareStart), before anything is sent. The first failure, reported with its
  // detail, not raised.
  [[nodiscard]] std::int32_t PrepareStart();
  // Has every handler send its list padded to the step counter, which stays where the compile
  // left it (one step past the last end marker): a list sent again, after a configuration was
  // saved again or the modules were reset, has the steps it had the first time, and a step added
  // after a start begins where it would have begun without it. A failure is raised.
  std::int32_t Download();
  // Has the next Download send every list, changed or not (the modules lost theirs).
  void MarkChanged();

  std::string GetListText() const { return list_text_; }
  // The text of list step `index` as given ("setup|sweep"), or "" outside the list.
  std::string GetStepText(std::int32_t index) const;
  std::int32_t GetStepCount() const { return static_cast<std::int32_t>(step_texts_.size()); }
  // The list step that hardware step `hardware_step` belongs to, later passes of a repeated scan
  // mapped onto the first; -1 for no list step (empty list, a negative step, a step past the
  // last boundary).
  std::int32_t FindStep(std::int32_t hardware_step) const;

  const std::vector<std::int32_t>& GetStepBoundaries() const { return step_boundaries_; }
  // The slots that entries of the list name, by their position on the first mainframe.
  const std::set<std::int32_t>& GetNamedSlots() const { return named_slots_; }
  std::int32_t GetStepCounter() const { return step_counter_; }
  ImpScannerState* GetState() const { return state_; }

 private:
  // Add without raising: saves the handlers and the counter, compiles, restores them on failure.
  [[nodiscard]] std::int32_t AddStep(std::string_view setup, std::string_view sweep);
  [[nodiscard]] std::int32_t CompileStep(std::string_view setup, std::string_view sweep);
  // Calls `phase_call` with the step counter on every handler; the first failure ends the walk.
  [[nodiscard]] std::int32_t ForEachHandler(std::int32_t (ScanHandler::*phase_call)(std::int32_t&));

  std::vector<std::int32_t> step_boundaries_;
  std::set<std::int32_t> named_slots_;
  std::string list_text_;
  std::vector<std::string> step_texts_;
  LibSession& session_;
  ImpScannerState* state_;
  std::int32_t step_counter_ = 0;
  std::vector<ScanHandler*> unique_handlers_;
  ScanHandlerMap handlers_;
};

}  // namespace scanner
