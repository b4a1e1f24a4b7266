// Scan handlers: each turns the scan-list entries of one kind of module into that module's own
// scan list. The scan-list engine gives every entry, with the hardware step it starts on, to the
// handler of the entry's slot and tells every handler where phases and list steps begin and end.
// A handler keeps its commands tagged with hardware steps and, at download, joins them into one
// list text with exactly one separator per hardware step, so that the switch list and the DMM
// list built from one scan list run in lock-step:
//
//   commands (0,"A") (0,"B") (2,"C") (2,"/")   BuildList(4)   "A&B;;C&/;"
//
// "&" joins the commands of one step, ";" closes a step, "/" closes the step that ends a list
// step. The engine saves every handler before it compiles a list step and rolls them back when
// the step fails, so a failed step leaves no half-compiled commands behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/status/status.h"

namespace scanner {

// One compiled command on its hardware step. The text "/" marks the end of a list step.
struct ScanListCommand {
  std::int32_t step = 0;
  std::string text;

  bool operator==(const ScanListCommand&) const = default;
};

inline constexpr std::string_view kEndMarker = "/";

class ScanHandler {
 public:
  ScanHandler() = default;
  virtual ~ScanHandler() = default;
  ScanHandler(const ScanHandler&) = delete;
  ScanHandler& operator=(const ScanHandler&) = delete;

  // Compiles one entry starting at `step`. `count` (preset to 0 by the engine) receives the
  // number of hardware steps the entry occupies from `step` on.
  [[nodiscard]] virtual std::int32_t AddEntry(const std::string& entry, std::int32_t step,
                                              std::int32_t* count) = 0;
  // Phase boundaries; a handler may place commands at the step counter (none moves it).
  [[nodiscard]] virtual std::int32_t BeginSetup(std::int32_t& step);
  [[nodiscard]] virtual std::int32_t EndSetup(std::int32_t& step);
  [[nodiscard]] virtual std::int32_t BeginSweep(std::int32_t& step);
  [[nodiscard]] virtual std::int32_t EndSweep(std::int32_t& step);
  // The end of a list step on `step`: appends the end marker and marks the list changed.
  [[nodiscard]] virtual std::int32_t EndStep(std::int32_t step);
  // Whether the handler map that holds it deletes it (one per module) or the scanner does (one
  // shared by several slots).
  virtual bool IsSelfOwned() const = 0;
  // Forgets every command; the emptied list counts as changed.
  virtual void Reset();
  // Counts the list as changed, so that the next download sends it again (the module lost it).
  virtual void MarkChanged() { dirty_ = true; }
  // Sends the compiled list, padded to `count` hardware steps, when it changed since the last
  // download.
  [[nodiscard]] virtual std::int32_t Download(std::int32_t count) = 0;
  // Before a start, ahead of the download: checks that the compiled list still fits what the
  // instrument holds, and marks it changed when the module's copy no longer does. A failure may
  // come with `detail`, the insert of its message. Nothing to check by default.
  [[nodiscard]] virtual std::int32_t PrepareStart(std::string* /*detail*/) { return kSuccess; }

  // Remembers the handler's compile state (commands, changed flag and whatever the handler adds);
  // Rollback returns to the last checkpoint. Cheap: the command list is not copied.
  virtual void Checkpoint();
  virtual void Rollback();

  // The list text of the commands padded to `count` steps; clears the changed flag.
  std::string BuildList(std::int32_t count);

  const std::vector<ScanListCommand>& GetCommands() const { return commands_; }
  bool IsDirty() const { return dirty_; }

 protected:
  // kErrOutOfMemory when the command cannot be stored.
  [[nodiscard]] std::int32_t Append(std::int32_t step, std::string text);
  // Drops the last command (there must be one).
  void RemoveLast();
  void SetDirty(bool dirty = true) { dirty_ = dirty; }

 private:
  std::vector<ScanListCommand> commands_;
  bool dirty_ = false;

  // The checkpoint: the commands below `kept_` are those of the checkpoint still in place; the
  // ones removed since are in `removed_`, last removed last.
  std::size_t kept_ = 0;
  std::vector<ScanListCommand> removed_;
  bool saved_dirty_ = false;
};

// A comparator module's handler: keeps its entries one step each and sends nothing.
class comparatorScanHandler : public ScanHandler {
 public:
  [[nodiscard]] std::int32_t AddEntry(const std::string& entry, std::int32_t step,
                                      std::int32_t* count) override;
  bool IsSelfOwned() const override { return true; }
  [[nodiscard]] std::int32_t Download(std::int32_t count) override;
};

// A digital I/O module's handler: keeps its entries without taking steps of their own, so the
// entry after one in the same sub-step starts on the same step; sends nothing.
class dioScanHandler : public ScanHandler {
 public:
  [[nodiscard]] std::int32_t AddEntry(const std::string& entry, std::int32_t step,
                                      std::int32_t* count) override;
  bool IsSelfOwned() const override { return true; }
  [[nodiscard]] std::int32_t Download(std::int32_t count) override;
};

}  // namespace scanner
