/*
 * Turns the definition documents of one slot into entries of the switch state that all slots
 * share. LoadSwitchModule leads: it reads the documents, completes a template definition with the
 * relay keys its boards report, and then hands the definition to the steps that add ports,
 * attenuators, channel characteristics, routes and relay images. Every return with a failure lies
 * before the first of these additions, so a refused module adds none of them. Later steps use what
 * earlier ones prepared, so their order matters.
 */
#include "libzelk/switch/module_loader.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "libzelk/dcf/flash_source.h"
#include "libzelk/dcf/loader.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/switch/switch_requests.h"
#include "libzelk/switch/switch_state.h"
#include "libzelk/switch/topology_builder.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/string_utils.h"

namespace switching {

namespace {

// Reads the module's documents into one definition, from where the session finds them.
dcf::LoadStatus ReadDocuments(LibSession& session, std::int32_t slotIndex,
                              dcf::ModuleDefinition& definition, dcf::ModuleDocuments& documents) {
  const ConnectionManager& connections = session.GetConnectionManager();
  // A simulated session takes the documents from a local folder chosen by the slot's model, so
  // this branch sends no request to the module.
  if (session.GetSimulate()) {
    std::optional<dcf::LocalFolderSource> source;
    dcf::LoadStatus status =
        dcf::LocalFolderSource::FromEnvironment(connections.GetSlotModel(slotIndex), source);
    // The optional is dereferenced in the next statement, so a failed lookup has to leave here.
    if (!status.ok()) return status;
    return dcf::LoadModuleDefinition(*source, definition, &documents);
  }
  // Through the mainframe's node, naming the module by its slot within the mainframe.
  const std::int32_t slotNumber = connections.GetSlotRecord(slotIndex).slot_number;
  // The remainder drops the hundreds: slot number 203 is slot 3 for the flash source, while the
  // mainframe itself is named by the index before it.
  dcf::FlashSource source(connections.GetClient(0), connections.FindMainframeIndex(slotIndex),
                          slotNumber % 100);
  return dcf::LoadModuleDefinition(source, definition, &documents);
}

void AddParallelIOs(LibSession& session, ImpSwitchState& state, std::int32_t slotIndex,
                    const dcf::ModuleDefinition& definition) {
  for (const dcf::Pio& pio : definition.parallelios) {
    // Any type other than kPioHard makes a soft port.
    const std::int32_t kind = pio.type == dcf::kPioHard ? ParallelIOTypeHard : ParallelIOTypeSoft;
    if (pio.errorMask != 0) {
      // Size() is read before the port is added, so it is the index the port is about to get: with
      // 4 ports stored, both are 4. After the Add below it would be one too high. Of several ports
      // with an error mask, the last one added is kept, also across slots.
      state.errorParallelIO = state.parallelIOs.Size();
      state.errorSetValue = pio.errorSetValue;
      state.errorClearValue = pio.errorClearValue;
      state.errorMask = pio.errorMask;
    }
    state.parallelIOs.Add(std::make_unique<Parallelio>(session, state, kind, slotIndex, pio.name,
                                                       pio.bitOffsets, pio.boardNumber));
  }
}

void AddAttenuators(LibSession& session, ImpSwitchState& state, std::int32_t slotIndex,
                    const dcf::ModuleDefinition& definition) {
  for (const dcf::Attenuator& attenuator : definition.attenuators) {
    const auto found = definition.attenuatorDefinitions.find(attenuator.attenuatorDefinitionID);
    if (found == definition.attenuatorDefinitions.end()) continue;  // no definition, no model
    const dcf::AttenuatorDefinition& setting = found->second;
    // The table is copied for a linear attenuator too; the model consults it only when its step is
    // 0.
    std::vector<std::pair<double, std::int32_t>> dbTable;
    for (const dcf::DbSetting& entry : setting.settings)
      dbTable.emplace_back(entry.db, entry.pattern);
    state.attenuators.Add(std::make_unique<AttenuatorModel>(
        session, state, attenuator.attenuatorDefinitionID, slotIndex, attenuator.name,
        attenuator.bits, setting.step, setting.offset, setting.width, std::move(dbTable)));
  }
}

}  // namespace

std::int32_t QueryBoardRelayKeys(ImpSwitchState& state, std::int32_t slotIndex,
                                 std::vector<std::vector<std::int32_t>>* boards) {
  std::int32_t status = kSuccess;
  for (std::int32_t board = 0; board < kTemplateBoards; ++board) {
    // A fresh buffer for each board keeps one board's keys out of the next one's list.
    request::Words keys;
    const std::int32_t rc =
        net::Ask(state.SlotLink(slotIndex), request::kBoardRelayKeys, board, &keys);
    // The boards end at the first one that is not there.
    if (rc == kErrBoardNotInstalled || rc == kErrInvalidBoardIndex) return status;
    // The lists of the boards before the failing one stay in *boards, so the caller has to look at
    // the status first.
    if (rc < 0) return rc;
    utils::Keep(&status, rc);  // a warned reply's board is there
    // The loop ends at the first absent board, so there are no gaps: in a list that started empty,
    // the position is the board number.
    boards->emplace_back(keys.begin(), keys.end());
  }
  return status;
}

std::int32_t LoadSwitchModule(LibSession& session, ImpSwitchState& state, std::int32_t slotIndex) {
  const ConnectionManager& connections = session.GetConnectionManager();
  const std::int32_t slotNumber = connections.GetSlotRecord(slotIndex).slot_number;
  const std::string prefix = utils::slotPrefix(slotNumber);

  // The code goes back bare; what went wrong is for the log.
  auto refuse = [&](const dcf::LoadStatus& status) {
    (void)session.GetDriverLog().WriteLine("Error:  slot " + utils::intToString(slotNumber) + ": " +
                                           status.detail);
    return status.code;
  };
  dcf::ModuleDefinition definition;
  dcf::ModuleDocuments documents;
  const dcf::LoadStatus loaded = ReadDocuments(session, slotIndex, definition, documents);
  if (!loaded.ok()) return refuse(loaded);
  std::int32_t status = kSuccess;
  if (documents.isTemplate) {
    std::vector<std::vector<std::int32_t>> boards;
    // The boards have to be asked before anything below reads the definition, because the
    // expansion works their keys into it. A positive status is a warning and is carried to the
    // final return.
    status = QueryBoardRelayKeys(state, slotIndex, &boards);
    if (status < 0) return status;
    const dcf::LoadStatus expanded = ExpandRelayDefinitions(definition, boards);
    if (!expanded.ok()) return refuse(expanded);
  }

  if (!definition.system.manufacturer.empty()) {
    state.AppendManufacturer(slotIndex, definition.system.manufacturer);
  }
  if (!definition.system.model.empty()) state.AppendModel(slotIndex, definition.system.model);
  // There is one pair of counts for the whole state, so each module loaded overwrites the pair of
  // the module before.
  state.scanSettings.NumberOfRows = definition.system.numRows;
  state.scanSettings.NumberOfColumns = definition.system.numColumns;

  AddParallelIOs(session, state, slotIndex, definition);
  AddAttenuators(session, state, slotIndex, definition);

  CharacteristicsIndex characteristics;
  for (const auto& [id, entry] : definition.channelDefinitions) {
    // The ids belong to the module, the list to all slots. With 5 entries already there, this
    // module's first id maps to 5, the next to 6; the size must be read before the push.
    characteristics[id] = static_cast<std::int32_t>(state.channelDefinitions.size());
    state.channelDefinitions.push_back(entry);
  }

  path::RouteTable& table = state.routeTable;
  // Needs the finished id map from the loop above, through which a channel definition's id leads
  // to its place in the shared list.
  BuildRelayConnections(table.Channels(), table.Connections(), definition, characteristics, prefix,
                        slotIndex);
  BuildMultiwireChannels(table.Channels(), table.MultiwireChannels(), table.MultiwireConnections(),
                         definition, prefix);

  std::vector<std::string> relayNames;
  BuildRelayImages(SlotImagesOf(state.moduleStore, slotIndex), definition, relayNames, slotNumber);
  state.moduleStore.AppendRelayNames(relayNames);
  (void)state.moduleStore.CommandedImage(slotIndex);  // created empty when the slot has none
  // 0, or the warning of a board's reply.
  return status;
}

}  // namespace switching
