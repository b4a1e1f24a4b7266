/*
 * Runs the switch's own operations: exclude lists and external connections on the route table,
 * relay writes and queries, saved relay states, the driver log and lists of names. A typical call
 * traces itself, checks the state, does its work and passes the status to the error manager. Relay
 * changes go into the commanded images of the module store first, and ApplyRelayImages then sends
 * them, so a simulated query can answer from the same images. A status below 0 is a failure and
 * one above 0 a warning, hence the tests for both == 0 and >= 0.
 */
#include "libzelk/switch/switch_instrument_specific.h"

#include <map>
#include <optional>

#include "libzelk/path/channel.h"
#include "libzelk/session/entry.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/switch_requests.h"
#include "libzelk/switch/switch_state.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/module_requests.h"
#include "libzelk/utils/string_utils.h"

namespace req = switching::request;

namespace {

// A parsed relay list: the entries and, per slot index, the lowest and highest bit they use.
struct RelayList {
  // In the order the parser gives them. The result vectors of the queries run parallel to this
  // one, so position i in both means the same relay.
  std::vector<RelayListEntry> entries;
  // The two maps are keyed by slot index, not by slot number. Together they let a query ask each
  // module once for a single range that spans its relays.
  std::map<std::int32_t, std::int32_t> lowest;
  std::map<std::int32_t, std::int32_t> highest;

  // The bit range of a slot's entries; false when the slot has none to ask for.
  bool Range(std::int32_t slot, std::int32_t* low, std::int32_t* high) const {
    const auto l = lowest.find(slot);
    const auto h = highest.find(slot);
    // A slot missing from either map, a negative low bit or an inverted range all mean that the
    // module need not be asked.
    if (l == lowest.end() || h == highest.end() || l->second < 0 || h->second < l->second) {
      return false;
    }
    *low = l->second;
    *high = h->second;
    return true;
  }
};

// The code of a relay from its drive bit d and its partner (the complement bit, else not d).
std::int32_t DrivenCode(bool d, bool partner) {
  // A relay with two drive bits is in a known state only when they differ: 1 and 0 is closed, 0
  // and 1 is open, equal bits are unknown. For a relay with one drive bit the callers pass !d as
  // the partner, so the result then depends on d alone.
  return d == partner ? kRelayStateUnknown : (d ? kRelayDrivenClosed : kRelayDrivenOpen);
}

// Joins with a bare comma, unlike the serial number text, which puts a space after it.
template <typename Names>
std::string Join(const Names& names) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += ",";
    text += name;
  }
  return text;
}

// Serves the attenuator and the parallel I/O store alike; the names come in index order.
template <typename Store>
std::vector<std::string> FullNames(const Store& store) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < store.Size(); ++i) names.push_back(store.NameOf(i, true));
  return names;
}

}  // namespace

// Both collections are given references to stores inside the switch state, so the state has to
// outlive this object.
ImpSwitchInstrumentSpecific::ImpSwitchInstrumentSpecific(LibSession& session, ImpSwitchState& state)
    : session_(&session),
      state_(&state),
      parallel_ios_(std::make_unique<ImpSwitchParallelIOs>(session, state, state.parallelIOs)),
      attenuators_(std::make_unique<ImpSwitchAttenuators>(session, state, state.attenuators)) {
  // These pointers do not own the collections; they are valid as long as this object lives.
  ParallelIOs = parallel_ios_.get();
  Attenuators = attenuators_.get();
}

// The attenuator collection goes first, then the parallel I/O collection (member order).
ImpSwitchInstrumentSpecific::~ImpSwitchInstrumentSpecific() = default;

// Only the contents are dropped. The collection objects stay, so ParallelIOs and Attenuators
// remain valid afterwards.
void ImpSwitchInstrumentSpecific::ClearCollections() {
  attenuators_->Clear();
  parallel_ios_->Clear();
}

// ---- Exclude lists and external connections ---------------------------------------------------

std::int32_t ImpSwitchInstrumentSpecific::AddPathLevelExcludeList(const std::string& excludeList,
                                                                  const std::string& name) {
  const session::OperationName kOperation = ZELK_OPERATION;
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(
      log, kOperation,
      {log.FormatStringArg("excludeList", excludeList), log.FormatStringArg("name", name)});
  ErrorManager& errors = session_->GetErrorManager();
  // The first check that returns anything but 0 skips the remaining checks. The work below still
  // runs on a warning, since it asks only for >= 0.
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = state_->CheckRelayMode(false);
  if (status == 0) status = state_->CheckScanning(false);
  if (status >= 0 && name.empty()) status = errors.Report(kErrInvalidValue, "", kOperation, "name");
  std::vector<path::Channel*> channels;
  if (status >= 0) utils::Keep(&status, state_->ParseChannelList(excludeList, channels));
  // A text can parse without error and still name no channel; that is reported as an invalid value
  // and nothing is added to the route table.
  if (status >= 0 && channels.empty()) {
    status = errors.Report(kErrInvalidValue, excludeList, kOperation, "excludeList");
  }
  if (status >= 0) utils::Keep(&status, state_->routeTable.AddExcludeList(name, channels));
  return errors.Check(status);
}

std::int32_t ImpSwitchInstrumentSpecific::RemovePathLevelExcludeList(const std::string& name) {
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, ZELK_OPERATION, {log.FormatStringArg("name", name)});
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = state_->CheckRelayMode(false);
  if (status == 0) status = state_->CheckScanning(false);
  // The name is passed on as it is; the route table decides what an empty or unknown one means,
  // and its status is reported.
  if (status >= 0) utils::Keep(&status, state_->routeTable.RemoveExcludeList(name));
  return session_->GetErrorManager().Check(status);
}

std::int32_t ImpSwitchInstrumentSpecific::ExternalConnection(const std::string& channel1Text,
                                                             const std::string& channel2Text) {
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, ZELK_OPERATION,
                  {log.FormatStringArg("channel1Text", channel1Text),
                   log.FormatStringArg("channel2Text", channel2Text)});
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = state_->CheckScanning(false);
  path::Channel* first = status >= 0 ? state_->FindChannel(channel1Text) : nullptr;
  path::Channel* second = status >= 0 ? state_->FindChannel(channel2Text) : nullptr;
  // Both names are looked up before either is judged. When both are unknown the caller hears about
  // the first, because the second test needs a status that is still good.
  if (status >= 0 && first == nullptr) status = kErrUnknownChannelOne;
  if (status >= 0 && second == nullptr) status = kErrUnknownChannelTwo;
  if (status >= 0) utils::Keep(&status, state_->routeTable.ExternalConnection(first, second));
  return session_->GetErrorManager().Check(status);
}

// ---- Driver log -------------------------------------------------------------------------------

std::int32_t ImpSwitchInstrumentSpecific::OpenLogFile(const std::string& fileName,
                                                      const std::string& accessMode) {
  DriverLog& log = session_->GetDriverLog();
  // An uninitialized switch leaves the log as it was, and a refused call writes no trace line
  // here.
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = log.Open(fileName, accessMode);
  // Traced only once the log is open, so that the call is the first line of the new log.
  if (status == 0) {
    (void)TraceCall(
        log, ZELK_OPERATION,
        {log.FormatStringArg("fileName", fileName), log.FormatStringArg("accessMode", accessMode)});
  }
  return session_->GetErrorManager().Check(status);
}

std::int32_t ImpSwitchInstrumentSpecific::CloseLogFile() {
  // The reverse order of OpenLogFile: the call is traced first, while the log can still take the
  // line.
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, ZELK_OPERATION);
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = log.Close();
  return session_->GetErrorManager().Check(status);
}

// ---- Relays -----------------------------------------------------------------------------------

std::int32_t ImpSwitchInstrumentSpecific::WriteRelays(const session::OperationName& operation,
                                                      const std::string& relayList, bool close) {
  // The shared body of CloseRelays and OpenRelays, which differ only in the value of close. The
  // operation is passed in so that the trace carries that of the public call.
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, operation, {log.FormatStringArg("relayList", relayList)});
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = state_->CheckRelayMode(true);
  if (status == 0) status = state_->CheckScanning(false);
  RelayList list;
  if (status >= 0) {
    utils::Keep(&status,
                state_->ParseRelayList(relayList, list.entries, list.lowest, list.highest));
  }
  // Every entry is checked before the first bit is written, so one entry without a slot or drive
  // bit leaves all images unchanged.
  for (const RelayListEntry& entry : list.entries) {
    if (status >= 0 && (entry.slotIndex < 0 || entry.driveBit < 0))
      status = kErrInternalNullPointer;
  }
  if (status >= 0) {
    for (const RelayListEntry& entry : list.entries) {
      BitMask& image = state_->moduleStore.CommandedImage(entry.slotIndex);
      image.WriteBit(entry.driveBit, close);
      // The complement bit takes the opposite value. Closing a relay with drive bit 4 and
      // complement bit 5 writes 1 to bit 4 and 0 to bit 5; opening it writes 0 and 1. DrivenCode
      // reads equal bits as unknown, so the two must change together.
      if (entry.complementBit >= 0) image.WriteBit(entry.complementBit, !close);
    }
    // One call after the loop, so that the images hold the whole list before anything is sent.
    utils::Keep(&status, state_->ApplyRelayImages());
  }
  return session_->GetErrorManager().Check(status);
}

std::int32_t ImpSwitchInstrumentSpecific::CloseRelays(const std::string& relayList) {
  return WriteRelays(ZELK_OPERATION, relayList, true);
}

std::int32_t ImpSwitchInstrumentSpecific::OpenRelays(const std::string& relayList) {
  return WriteRelays(ZELK_OPERATION, relayList, false);
}

// Gives one code per parsed entry, in list order, and returns the status for the caller to check.
// After a parse failure codes is untouched; after a failed read it holds what was found so far,
// with unknown for the rest.
std::int32_t ImpSwitchInstrumentSpecific::QueryRelayStates(const std::string& relayList,
                                                           std::vector<std::int32_t>& codes) {
  RelayList list;
  const std::int32_t parsed =
      state_->ParseRelayList(relayList, list.entries, list.lowest, list.highest);
  if (parsed < 0) return parsed;
  std::int32_t status = parsed;
  codes.assign(list.entries.size(), kRelayStateUnknown);
  SwitchModuleStore& store = state_->moduleStore;

  // Under simulation the commanded images take the place of the modules' replies. Read-back codes
  // do not occur here, only driven or unknown ones.
  if (session_->GetSimulate()) {
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      const RelayListEntry& e = list.entries[i];
      if (e.slotIndex < 0 || e.driveBit < 0) continue;
      const BitMask& image = store.CommandedImage(e.slotIndex);
      const bool d = image.TestBit(e.driveBit);
      // A complement bit outside the image counts as absent, and the relay is judged by its drive
      // bit alone.
      const bool hasPartner = e.complementBit >= 0 && e.complementBit < image.BitCapacity();
      codes[i] = DrivenCode(d, hasPartner ? image.TestBit(e.complementBit) : !d);
    }
    return status;
  }

  for (const std::int32_t slot : state_->SwitchSlots()) {
    std::int32_t low = 0;
    std::int32_t high = 0;
    if (!list.Range(slot, &low, &high)) continue;
    ImpSwitchState::RelayWords words;
    const std::int32_t rc = state_->ReadRelayWords(slot, low, high, &words);
    if (rc < 0) return rc;
    utils::Keep(&status, rc);  // a warned reply's words are read like any other's
    // The reply covers only the 32-bit words around the asked range, and first is the index of its
    // first word. Both word lists are indexed relative to it.
    const std::int32_t first = words.first;
    const req::Words& driven = words.driven;
    const req::Words& readBack = words.readBack;
    const BitMask& available = store.ReadBackAvailableMask(slot);
    const BitMask& inverted = store.ReadBackInvertedMask(slot);
    // With first = 1, bit 70 lies in word 70 / 32 = 2, so k = 1, and there it is bit 70 % 32 = 6.
    // There is no bounds test here, so within must have held for the same bit before.
    const auto bitAt = [&](const req::Words& words, std::int32_t bit) {
      const std::int32_t k = bit / 32 - first;
      return (words[static_cast<std::size_t>(k)] >> (bit % 32) & 1u) != 0;
    };
    const auto within = [&](const req::Words& words, std::int32_t bit) {
      const std::int32_t k = bit / 32 - first;
      return k >= 0 && static_cast<std::size_t>(k) < words.size();
    };
    // The whole list is walked for each slot and entries of other slots are passed over, so i
    // stays the position in the caller's list.
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      const RelayListEntry& e = list.entries[i];
      if (e.slotIndex != slot || e.driveBit < 0) continue;
      const std::int32_t b = e.driveBit;
      // The sources are tried in order: read-back where the module offers it and sent the word,
      // otherwise the driven bits, otherwise unknown.
      if (available.TestBit(b) && b / 32 - first < 0) {
        codes[i] = kRelayStateUnknown;
      } else if (available.TestBit(b) && within(readBack, b)) {
        // The raw bit is compared with the inverted mask: raw 1 on a normal relay or raw 0 on an
        // inverted one means closed, and equal values mean open. Adding 1 relies on the closed
        // code directly following the open one.
        codes[i] = kRelayReadBackOpen + ((bitAt(readBack, b) != inverted.TestBit(b)) ? 1 : 0);
      } else if (!within(driven, b)) {
        codes[i] = kRelayStateUnknown;
      } else {
        const bool d = bitAt(driven, b);
        // The complement may lie in a word the reply does not hold. It is then treated as absent,
        // and the drive bit decides.
        const bool hasPartner = e.complementBit >= 0 && within(driven, e.complementBit);
        codes[i] = DrivenCode(d, hasPartner ? bitAt(driven, e.complementBit) : !d);
      }
    }
  }
  return status;
}

std::int32_t ImpSwitchInstrumentSpecific::GetRelayState(const std::string& relayName) {
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, ZELK_OPERATION, {log.FormatStringArg("relayName", relayName)});
  std::int32_t status = state_->CheckInitialized();
  std::vector<std::int32_t> codes;
  if (status == 0) status = QueryRelayStates(relayName, codes);
  // The name goes through the list parser, so it can yield no entry or several. Only exactly one
  // code is an answer; two relays, for example, give this error and not the first relay's state.
  if (status >= 0 && codes.size() != 1) status = kErrCannotQueryRelayState;
  (void)session_->GetErrorManager().Check(status);  // throws a failure
  return codes.size() == 1 ? codes[0] : kRelayStateUnknown;
}

std::int32_t ImpSwitchInstrumentSpecific::GetRelayStates(const std::string& relayList,
                                                         std::vector<std::int32_t>* states) {
  const session::OperationName kOperation = ZELK_OPERATION;
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, kOperation, {log.FormatStringArg("relayList", relayList)});
  ErrorManager& errors = session_->GetErrorManager();
  std::int32_t status = state_->CheckInitialized();
  // Tested after the state, so an uninitialized switch is reported in preference to a missing
  // output.
  if (status == 0 && states == nullptr) status = errors.Report(kErrNullPointer, kOperation, "val");
  if (status == 0) {
    std::vector<std::int32_t> codes;
    // A plain assignment loses nothing, as status is 0 at this point. After a parse failure the
    // caller's vector is replaced by an empty one.
    status = QueryRelayStates(relayList, codes);
    *states = std::move(codes);  // also the codes found before a failure
  }
  return errors.Check(status);
}

std::int32_t ImpSwitchInstrumentSpecific::GetOdometers(const std::string& relayList,
                                                       std::vector<std::int32_t>* counts) {
  const session::OperationName kOperation = ZELK_OPERATION;
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, kOperation, {log.FormatStringArg("relayList", relayList)});
  ErrorManager& errors = session_->GetErrorManager();
  std::int32_t status = state_->CheckInitialized();
  if (status == 0 && counts == nullptr) status = errors.Report(kErrNullPointer, kOperation, "val");
  RelayList list;
  if (status == 0)
    status = state_->ParseRelayList(relayList, list.entries, list.lowest, list.highest);
  // A warning ends the call here too, and *counts is then left untouched.
  if (status != 0) return errors.Check(status);
  // Entries for which no count arrives keep this 0.
  std::vector<std::int32_t> result(list.entries.size(), 0);
  for (const std::int32_t slot : state_->SwitchSlots()) {
    std::int32_t low = 0;
    std::int32_t high = 0;
    if (!list.Range(slot, &low, &high)) continue;
    req::Words odometers;
    // Asks for one count per bit of the range. Relays on bits 5 and 40 give low 5 and a length of
    // 36, including bits in between that no entry names.
    const std::int32_t rc =
        net::Ask(state_->SlotLink(slot), req::kOdometers, low, high - low + 1, &odometers);
    utils::Keep(&status, rc);
    // Later slots are not asked after a failure; their entries stay 0 in the result.
    if (rc < 0) break;  // a warned reply's counts are used
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      const RelayListEntry& e = list.entries[i];
      // The test against low keeps the subtraction below from going negative before its conversion
      // to an unsigned index. With low 5, drive bit 7 reads odometers[2].
      if (e.slotIndex != slot || e.driveBit < low) continue;
      const auto at = static_cast<std::size_t>(e.driveBit - low);
      if (at < odometers.size()) result[i] = static_cast<std::int32_t>(odometers[at]);
    }
  }
  *counts = std::move(result);  // whatever the status
  return errors.Check(status);
}

std::int32_t ImpSwitchInstrumentSpecific::LoadState(std::int32_t id) {
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, ZELK_OPERATION, {log.FormatIntArg("id", id)});
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = state_->CheckRelayMode(true);
  if (status == 0) status = state_->CheckScanning(false);
  // Returns before any module is asked, so a refused call changes no image.
  if (status < 0) return session_->GetErrorManager().Check(status);
  // A slot that has no such state keeps its image; the other slots still load theirs.
  for (const std::int32_t slot : state_->SwitchSlots()) {
    req::Words words;
    const std::int32_t rc = net::Ask(state_->SlotLink(slot), req::kSavedRelayState, id, &words);
    utils::Keep(&status, rc);
    if (rc < 0) continue;  // a warned reply's words are loaded
    // The module's reset image gives the number of words its relays take up. A reply of 4 words
    // for a 3-word image is cut to 3, so the commanded image does not outgrow the module.
    const std::size_t most =
        static_cast<std::size_t>(state_->moduleStore.ResetImage(slot).WordCount());
    if (words.size() > most) words.resize(most);
    state_->moduleStore.CommandedImage(slot).SetWords(words);
  }
  // The relays are written only when no slot failed. After a failure the loaded words stay in the
  // images without being sent by this call.
  if (status >= 0) utils::Keep(&status, state_->ApplyRelayImages());
  return session_->GetErrorManager().Check(status);
}

std::int32_t ImpSwitchInstrumentSpecific::AddRelayLevelExcludeList(const std::string& excludeList,
                                                                   const std::string& name) {
  const session::OperationName kOperation = ZELK_OPERATION;
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(
      log, kOperation,
      {log.FormatStringArg("excludeList", excludeList), log.FormatStringArg("name", name)});
  ErrorManager& errors = session_->GetErrorManager();
  // There is no state check, so the call reports "not supported" on an uninitialized switch as
  // well.
  return errors.Check(errors.Report(kErrMethodNotSupported, kOperation));
}

std::int32_t ImpSwitchInstrumentSpecific::RemoveRelayLevelExcludeList(const std::string& name) {
  const session::OperationName kOperation = ZELK_OPERATION;
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, kOperation, {log.FormatStringArg("name", name)});
  ErrorManager& errors = session_->GetErrorManager();
  return errors.Check(errors.Report(kErrMethodNotSupported, kOperation));
}

// ---- Texts ------------------------------------------------------------------------------------

template <typename Build>
std::int32_t ImpSwitchInstrumentSpecific::TextGetter(const session::OperationName& operation,
                                                     std::string* val, Build build) {
  (void)TraceCall(session_->GetDriverLog(), operation);
  // The shared frame of the text getters. It returns the status directly, without the error
  // manager's Check that the other methods end with, and build receives a reference because the
  // null test has already passed.
  const std::int32_t status = state_->CheckInitialized();
  if (status != 0) return status;
  if (val == nullptr) return session_->GetErrorManager().Report(kErrNullPointer, operation, "val");
  return build(*val);
}

std::int32_t ImpSwitchInstrumentSpecific::get_SerialNumber(std::string* val) {
  return TextGetter(ZELK_OPERATION, val, [&](std::string& out) {
    const ConnectionManager& connections = session_->GetConnectionManager();
    std::string text;
    std::int32_t status = kSuccess;
    for (const std::int32_t slot : state_->SwitchSlots()) {
      if (!text.empty()) text += ", ";
      // The loop variable is a slot index; the number shown comes from the slot's record. Slots 2
      // and 4 with serials A and B give "(2) A, (4) B".
      text += "(" + utils::intToString(connections.GetSlotRecord(slot).slot_number) + ") ";
      // The identification's second text is not shown: only the serial number must come.
      std::optional<std::string> serial;
      const std::int32_t rc =
          net::Ask(state_->SlotLink(slot), utils::request::kIdentification, &serial, nullptr);
      utils::Keep(&status, rc);
      // A slot that fails or sends no serial keeps its number in the text with nothing after it,
      // and the loop goes on to the next slot.
      if (rc >= 0 && serial) text += *serial;
    }
    out = text;
    return status;
  });
}

std::int32_t ImpSwitchInstrumentSpecific::get_ListOfRelays(std::string* val) {
  return TextGetter(ZELK_OPERATION, val, [&](std::string& out) {
    out = Join(state_->moduleStore.GetRelayNames());
    return kSuccess;
  });
}

std::int32_t ImpSwitchInstrumentSpecific::get_ListOfChannels(std::string* val) {
  return TextGetter(ZELK_OPERATION, val, [&](std::string& out) {
    std::vector<std::string> names;
    // The same order as in ImpSwitchChannels::BuildItems, single-wire channels before multiwire
    // ones, so the position of a name here matches the item's index there.
    for (const auto& [name, channel] : state_->routeTable.Channels()) names.push_back(name);
    for (const auto& [name, channel] : state_->routeTable.MultiwireChannels()) {
      names.push_back(name);
    }
    out = Join(names);
    return kSuccess;
  });
}

std::int32_t ImpSwitchInstrumentSpecific::get_ListOfAttenuators(std::string* val) {
  return TextGetter(ZELK_OPERATION, val, [&](std::string& out) {
    // Taken from the store in the switch state, so no module is asked.
    out = Join(FullNames(state_->attenuators));
    return kSuccess;
  });
}

std::int32_t ImpSwitchInstrumentSpecific::get_ListOfParallelIOs(std::string* val) {
  return TextGetter(ZELK_OPERATION, val, [&](std::string& out) {
    out = Join(FullNames(state_->parallelIOs));
    return kSuccess;
  });
}

// ---- Verification -----------------------------------------------------------------------------

std::int32_t ImpSwitchInstrumentSpecific::get_VerifyRelayState(bool* val) {
  return session::Entry(*session_, ZELK_OPERATION)
      .Run(
          {}, [&] { return state_->CheckInitialized(); }, session::Outputs("verify", val),
          [&] {
            *val = state_->verifyRelayState;
            return kSuccess;
          });
}

std::int32_t ImpSwitchInstrumentSpecific::put_VerifyRelayState(bool val) {
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, ZELK_OPERATION, {log.FormatBoolArg("verify", val)});
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = state_->CheckScanning(false);
  // The setting changes only when both checks let it pass; the release below depends on val alone.
  if (status >= 0) state_->verifyRelayState = val;
  if (!val) {
    // Turning verification off releases the error line and the latch, even when refused.
    const std::int32_t port = state_->errorParallelIO;
    // The port index is tested against the store's size before it is used, since this code also
    // runs when the state check failed. Soft ports are left alone. The write passes 0 under
    // errorMask, so it addresses just the error lines of the port.
    if (port >= 0 && port < state_->parallelIOs.Size() && !state_->parallelIOs[port].IsSoft()) {
      // The line is released on a best-effort basis: the caller hears about the setting.
      (void)state_->parallelIOs[port].WriteOutputEnableMaskMasked(0, state_->errorMask);
    }
    state_->faultLatch = 0;
  }
  return session_->GetErrorManager().Check(status);
}

// ---- Channel texts ----------------------------------------------------------------------------

void ImpSwitchInstrumentSpecific::GetSubchannels(const std::string& channelName,
                                                 std::vector<std::string>* names) {
  (void)TraceCall(session_->GetDriverLog(), ZELK_OPERATION);
  // The method returns nothing, so a null output or an uninitialized switch shows only as an
  // unchanged *names.
  if (names == nullptr || state_->CheckInitialized() != 0) return;
  // Collected in a local vector, so the caller's names are replaced only when the route table
  // returns exactly 0.
  std::vector<std::string> wires;
  if (state_->routeTable.GetSubchannels(channelName, wires) == 0) *names = std::move(wires);
}

std::string ImpSwitchInstrumentSpecific::GetName(const std::string& name) {
  DriverLog& log = session_->GetDriverLog();
  (void)TraceCall(log, ZELK_OPERATION, {log.FormatStringArg("name", name)});
  (void)session_->GetErrorManager().Check(state_->CheckInitialized());  // throws a failure
  // The same normal form that ImpSwitchChannels::get_Item uses for its search by name.
  return state_->NormalizeChannelName(name);
}
