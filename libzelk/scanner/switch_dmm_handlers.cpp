/*
 * Compiles scan entries into two command lists that share one step numbering, one for the switch
 * modules and one for the DMM, and sends a list when it is marked changed. The combined handler
 * turns a sweep entry into commands for the other two, and the step count each add gives back
 * decides where the next command goes. The DMM handler is shared, so its memory of the last
 * configuration spans the entries of all its users. Before a start, it compares the routes noted
 * while adding with what the instrument holds. Each handler keeps one saved state, which
 * Checkpoint overwrites and Rollback restores.
 */
#include "libzelk/scanner/switch_dmm_handlers.h"

#include <algorithm>
#include <new>
#include <optional>

#include "libzelk/scanner/scan_list_engine.h"
#include "libzelk/session/zelk_exception.h"

namespace scanner {
namespace {

constexpr char kBackquote = '`';
constexpr std::string_view kArrow = "->";
constexpr std::string_view kMeasure = "MEAS";

// The channel name without one leading break prefix ("~" or backquote).
std::string WithoutBreakPrefix(std::string_view name) {
  if (!name.empty() && (name.front() == '~' || name.front() == kBackquote)) name.remove_prefix(1);
  return std::string(name);
}

}  // namespace

// ---- switchScanHandler ----

std::int32_t switchScanHandler::AddEntry(const std::string& entry, std::int32_t step,
                                         std::int32_t* count) {
  // Unlike AddCommand, this never cancels against the previous command, so the entry takes its
  // step whatever came before it.
  SetDirty();
  *count = 1;
  return Append(step, entry);
}

std::int32_t switchScanHandler::BeginSetup(std::int32_t& step) {
  in_setup_ = true;
  if (!first_setup_pending_) return kSuccess;
  // Cleared before the appends, so after a failed append the next call does not start the shorting
  // again; only Reset or a Rollback to an earlier state sets the flag. All the wire pairs are
  // appended with the same step.
  first_setup_pending_ = false;
  for (const auto& [first, second] : target_.CurrentOnlyWires()) {
    SetDirty();
    const std::int32_t status = Append(step, first + std::string(kArrow) + second);
    if (status < 0) return status;
  }
  return kSuccess;
}

std::int32_t switchScanHandler::EndSetup(std::int32_t&) {
  in_setup_ = false;
  return kSuccess;
}

void switchScanHandler::Reset() {
  ScanHandler::Reset();
  first_setup_pending_ = true;
  // The saved flag is set too, so a Rollback with no newer Checkpoint cannot bring back the value
  // from before the reset.
  saved_first_setup_pending_ = true;
}

std::int32_t switchScanHandler::Download(std::int32_t count) {
  if (!IsDirty()) return kSuccess;
  const std::string text = BuildList(count);
  std::int32_t status = kSuccess;
  try {
    status = target_.PutList(text);
  } catch (const ZELKException& e) {
    SetDirty();  // not sent: the next download tries again
    if (e.GetCode() == kErrUnknownName) {
      throw ZELKException(kErrUnknownChannelName, "Unknown channel name.");
    }
    throw;
  }
  if (status < 0) SetDirty();
  // The target can report an unknown name as a status as well as by an exception; callers get the
  // same code either way.
  return status == kErrUnknownName ? kErrUnknownChannelName : status;
}

void switchScanHandler::Checkpoint() {
  ScanHandler::Checkpoint();
  saved_in_setup_ = in_setup_;
  saved_first_setup_pending_ = first_setup_pending_;
}

void switchScanHandler::Rollback() {
  ScanHandler::Rollback();
  in_setup_ = saved_in_setup_;
  // The flag has to go back together with the list: if it stayed cleared, shorting commands that
  // were rolled back would not be added by the next setup.
  first_setup_pending_ = saved_first_setup_pending_;
}

std::int32_t switchScanHandler::AddCommand(const std::string& command, std::int32_t step,
                                           std::int32_t* count) {
  SetDirty();
  if (in_setup_) return AddEntry(command, step, count);
  // The inverse of "A->B" is "~A->B", and that of "~A->B" or "`A->B" is "A->B". A plain command
  // therefore cancels a "~" break but not a backquote one, so a path released with a backquote and
  // then used again is appended again.
  const std::string inverse =
      (!command.empty() && (command.front() == '~' || command.front() == kBackquote))
          ? command.substr(1)
          : "~" + command;
  // Only the text of the very last command is compared, not its step; an inverse further back in
  // the list stays.
  if (!GetCommands().empty() && GetCommands().back().text == inverse) {
    RemoveLast();
    *count = 0;
    return kSuccess;
  }
  *count = 1;
  return Append(step, command);
}

// ---- dmmScanHandler ----

std::int32_t dmmScanHandler::AddEntry(const std::string& entry, std::int32_t step,
                                      std::int32_t* count) {
  // Entries of the DMM's own slot carry the slot prefix; what follows it is the measurement.
  const std::optional<SlotPrefix> prefix = ReadSlotPrefix(entry);
  const std::string name = prefix ? std::string(prefix->rest) : entry;
  const std::int32_t status = AddMeasurement(name, step, count);
  // It routes nothing, so it reads no description and is no entry routed before the next one.
  if (status < 0 || name == kMeasure) return status;
  // Recorded even when the name repeated the last configuration and took no step, so that
  // PrepareStart still checks that it exists.
  return Record(name, "");
}

std::int32_t dmmScanHandler::AddMeasurement(const std::string& name, std::int32_t step,
                                            std::int32_t* count) {
  SetDirty();
  const bool measure = name == kMeasure;
  if (!measure && name == last_configuration_) {
    *count = 0;
    return kSuccess;
  }
  if (!measure) {
    // Asked before the append, so a name that is not stored never enters the list.
    bool exists = false;
    const std::int32_t status = target_.ConfigurationExists(name, &exists);
    if (status < 0) return status;
    if (!exists) return kDmmConfigurationMissing;
  }
  *count = 1;
  const std::int32_t status = Append(step, name);
  if (status < 0) return status;
  // Remembered only once the append has succeeded; otherwise the next entry with this name would
  // skip a configuration the list does not hold.
  if (!measure) last_configuration_ = name;
  return kSuccess;
}

std::int32_t dmmScanHandler::NoteRoute(const std::string& configuration, const std::string& route) {
  // Kept apart from last_configuration_, which entries of the DMM's own slot also change. After a
  // routed A, an own-slot B and a routed A again, A is appended a second time, but its description
  // is not asked for again.
  last_routed_ = configuration;
  return Record(configuration, route);
}

std::int32_t dmmScanHandler::Record(const std::string& configuration, const std::string& route) {
  NamedRoute pair{configuration, route};
  // Both members count: one configuration can stand here once with "DCV" and once with "", and
  // CheckNamed looks at each of its pairs.
  if (std::find(named_.begin(), named_.end(), pair) != named_.end()) return kSuccess;
  try {
    named_.push_back(std::move(pair));
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
  return kSuccess;
}

void dmmScanHandler::Reset() {
  ScanHandler::Reset();
  last_configuration_.clear();
  saved_last_configuration_.clear();
  last_routed_.clear();
  saved_last_routed_.clear();
  named_.clear();
  saved_named_ = 0;
}

std::int32_t dmmScanHandler::PrepareStart(std::string* detail) {
  // A list holding nothing but "MEAS" has no names, so it starts without a question to the
  // instrument.
  if (!target_.InUse() || named_.empty()) return kSuccess;
  // The ids the DMM's list loads, read before the descriptions: a configuration replaced after
  // its description was checked has another id, which the list does not load. A request of
  // another code, it also reads past a description reply left over on the link.
  std::int32_t status = target_.ReadConfigurationIds();
  if (status < 0) return status;
  for (auto it = named_.begin(); it != named_.end(); ++it) {
    const std::string& configuration = it->configuration;
    const auto same_name = [&](const NamedRoute& n) { return n.configuration == configuration; };
    // The search covers only the pairs before this one and returns `it` when none of them has the
    // name. A later pair with the same name but another route can be skipped, because CheckNamed
    // compares all routes of a name in one go.
    if (std::find_if(named_.begin(), it, same_name) != it) continue;  // checked already
    status = CheckNamed(configuration);
    if (status == kErrDmmConfigurationChanged) *detail = configuration;
    if (status < 0) return status;
  }
  // A list sent again loads the configurations by the ids read now; one that is not would load
  // one by an id that was given up, or that was never given again.
  if (!IsDirty() && !target_.ListIdsCurrent()) SetDirty();
  return kSuccess;
}

std::int32_t dmmScanHandler::CheckNamed(const std::string& configuration) {
  std::string route;
  const std::int32_t status = target_.RouteOf(configuration, /*read_again=*/true, &route);
  if (status == kDmmConfigurationMissing) return kErrDmmConfigurationChanged;
  // A function without a route matters only to an entry that routed a channel: `route` stays ""
  // and differs from the route that entry took.
  if (status < 0 && status != kErrFunctionInvalid) return status;
  for (const NamedRoute& named : named_) {
    // Pairs with an empty route pass as soon as the configuration exists. An entry that took "DCV"
    // fails if the configuration now gives "ACV".
    if (named.configuration == configuration && !named.route.empty() && named.route != route) {
      return kErrDmmConfigurationChanged;
    }
  }
  return kSuccess;
}

std::int32_t dmmScanHandler::Download(std::int32_t count) {
  // Cleared ahead of the early return, so even when nothing is sent the next entry loads its
  // configuration and reads its route afresh. The recorded pairs stay, since a later start checks
  // them again.
  last_configuration_.clear();
  last_routed_.clear();
  if (!IsDirty() || !target_.InUse()) return kSuccess;
  const std::string text = BuildList(count);
  std::int32_t status = kSuccess;
  try {
    status = target_.PutList(text);
  } catch (const ZELKException&) {
    SetDirty();  // not sent: the next download tries again
    throw;
  }
  if (status < 0) SetDirty();
  return status;
}

void dmmScanHandler::Checkpoint() {
  ScanHandler::Checkpoint();
  saved_last_configuration_ = last_configuration_;
  saved_last_routed_ = last_routed_;
  // The size is enough to restore the pairs: new ones are only added at the end, and Reset sets
  // both the pairs and this size back to nothing.
  saved_named_ = named_.size();
}

void dmmScanHandler::Rollback() {
  ScanHandler::Rollback();
  last_configuration_ = saved_last_configuration_;
  last_routed_ = saved_last_routed_;
  named_.resize(saved_named_);
}

// ---- switchDmmScanHandler ----

switchDmmScanHandler::switchDmmScanHandler(SwitchScanTarget& switch_target,
                                           DmmScanTarget& dmm_target, dmmScanHandler& dmm_handler)
    : dmm_handler_(dmm_handler), switch_target_(switch_target), dmm_target_(dmm_target) {
  // Only the switch handler is owned here. The two targets and the DMM handler are held by
  // reference and must outlive this object.
  try {
    switch_handler_ = std::make_unique<switchScanHandler>(switch_target);
  } catch (const std::bad_alloc&) {
    throw ZELKException(kErrOutOfMemory, "Could not allocate necessary memory.");
  }
}

std::int32_t switchDmmScanHandler::AddEntry(const std::string& entry, std::int32_t step,
                                            std::int32_t* count) {
  return in_setup_ ? AddSetupEntry(entry, step, count) : AddSweepEntry(entry, step, count);
}

std::int32_t switchDmmScanHandler::BeginSetup(std::int32_t& step) {
  // Both handlers keep a setup flag: this one selects how an entry is parsed, the switch handler's
  // turns off the cancelling in AddCommand.
  in_setup_ = true;
  return switch_handler_->BeginSetup(step);
}

std::int32_t switchDmmScanHandler::EndSetup(std::int32_t& step) {
  in_setup_ = false;
  return switch_handler_->EndSetup(step);
}

std::int32_t switchDmmScanHandler::EndStep(std::int32_t step) {
  return switch_handler_->EndStep(step);
}

void switchDmmScanHandler::Reset() {
  switch_handler_->Reset();
  // The DMM handler is shared, so this also drops what the DMM's own slot has added.
  dmm_handler_.Reset();
}

void switchDmmScanHandler::MarkChanged() {
  switch_handler_->MarkChanged();
  dmm_handler_.MarkChanged();
}

std::int32_t switchDmmScanHandler::Download(std::int32_t count) {
  // When the switch list fails, the DMM list is not sent and keeps its changed mark and its last
  // configuration.
  const std::int32_t status = switch_handler_->Download(count);
  if (status < 0) return status;
  return dmm_handler_.Download(count);
}

void switchDmmScanHandler::Checkpoint() {
  saved_in_setup_ = in_setup_;
  switch_handler_->Checkpoint();
  dmm_handler_.Checkpoint();
}

void switchDmmScanHandler::Rollback() {
  in_setup_ = saved_in_setup_;
  switch_handler_->Rollback();
  dmm_handler_.Rollback();
}

std::int32_t switchDmmScanHandler::AddSetupEntry(const std::string& entry, std::int32_t step,
                                                 std::int32_t* count) {
  const std::size_t arrow = entry.find(kArrow);
  if (arrow == std::string::npos) return kErrUnknownChannelName;
  const std::string_view text(entry);
  // The prefixes are dropped for the lookup only. "~1!1->1!2" is checked as "1!1" and "1!2" and
  // then appended with its "~".
  if (!switch_target_.HasChannel(WithoutBreakPrefix(text.substr(0, arrow))) ||
      !switch_target_.HasChannel(WithoutBreakPrefix(text.substr(arrow + kArrow.size())))) {
    return kErrUnknownChannelName;
  }
  return switch_handler_->AddEntry(entry, step, count);
}

std::int32_t switchDmmScanHandler::AddSweepEntry(const std::string& entry, std::int32_t step,
                                                 std::int32_t* count) {
  // The first "=" splits the entry, so "1!5=A=B" names channel "1!5" and configuration "A=B".
  const std::size_t equals = entry.find('=');
  if (equals == std::string::npos) return kErrScanListFormat;
  if (!dmm_target_.InUse()) return kErrScanListNoDmm;
  const std::string channel = entry.substr(0, equals);
  const std::string configuration = entry.substr(equals + 1);
  const std::string slot = channel.substr(0, channel.find('!'));

  // A configuration other than the last entry routed's is asked for again, as the list of stored
  // configurations is below: the route follows what the instrument holds now, whoever saved it.
  // An entry of the DMM's own slot in between reads no description and does not count.
  const bool read_again = configuration != dmm_handler_.GetLastRouted();
  std::string route;
  std::int32_t status = dmm_target_.RouteOf(configuration, read_again, &route);
  if (status < 0) return status;
  // For channel "1!5" and route "DCV" this is "1!DCV". The route has to be read first, so a
  // configuration that cannot be read is reported before an unknown channel is.
  const std::string route_channel = slot + "!" + route;
  if (!switch_target_.HasChannel(channel) || !switch_target_.HasChannel(route_channel)) {
    return kErrUnknownChannelName;
  }
  // Nothing has been appended up to here. A failure further down leaves the commands already added
  // in the lists and `count` unwritten.
  status = dmm_handler_.NoteRoute(configuration, route);
  if (status < 0) return status;
  const std::string path = channel + std::string(kArrow) + route_channel;
  const std::string short_wires = channel + "I" + std::string(kArrow) + channel + "L";

  std::int32_t used = 0;
  status = switch_handler_->AddCommand(path, step, &used);
  if (status < 0) return status;
  std::int32_t dmm_used = 0;
  status = dmm_handler_.AddMeasurement(configuration, step, &dmm_used);
  if (status < 0) return status;
  // The path and the configuration share the entry's first step, so the larger count is taken, not
  // the sum: a path with a repeated configuration uses 1 and 0, and the next command goes to step
  // + 1.
  std::int32_t total = std::max(used, dmm_used);

  bool current_only = false;
  if (!switch_target_.FindCurrentOnly(channel, &current_only)) return kErrUnknownChannelName;
  // Each later command starts on the step after what the entry has used so far.
  const auto then = [&](auto add) {
    std::int32_t more = 0;
    const std::int32_t result = add(step + total, &more);
    total += more;
    return result;
  };
  if (current_only) {
    status = then([&](std::int32_t at, std::int32_t* n) {
      return switch_handler_->AddCommand("~" + short_wires, at, n);
    });
    if (status < 0) return status;
  }
  status = then([&](std::int32_t at, std::int32_t* n) {
    return dmm_handler_.AddMeasurement(std::string(kMeasure), at, n);
  });
  if (status < 0) return status;
  if (current_only) {
    status = then([&](std::int32_t at, std::int32_t* n) {
      // AddEntry is needed here: "MEAS" is in the other list, so the last switch command is still
      // the opening, and AddCommand would cancel the two and leave the wires shorted during the
      // measurement.
      return switch_handler_->AddEntry(short_wires, at, n);
    });
    if (status < 0) return status;
  }
  status = then([&](std::int32_t at, std::int32_t* n) {
    // For an ordinary channel the last switch command is the path itself, so AddCommand would
    // remove the connection instead of releasing it after the measurement.
    return switch_handler_->AddEntry(std::string(1, kBackquote) + path, at, n);
  });
  if (status < 0) return status;
  *count = total;
  return kSuccess;
}

}  // namespace scanner
