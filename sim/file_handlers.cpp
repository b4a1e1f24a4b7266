// Files in a module's flash memory, read with open, read and close. A file is open per connection
// and node: the requests go either to the module's own node, or to the chassis (node 0) naming the
// module by its slot in the open request.
#include <algorithm>

#include "sim/handlers.h"

namespace sim {

namespace {

bool IsReadMode(std::string_view mode) { return mode.empty() || mode == "r" || mode == "rb"; }

// Request "%4 %a1 %a1": slot within the mainframe, file name, open mode. Reply "%4".
void Open(Call& call) {
  const std::int32_t slot = call.args.I32();
  const std::string name = call.args.Text();
  const std::string mode = call.args.Text();

  // Through the chassis any slot may be named; a module's own node serves only itself.
  if (call.node != 0 && slot != call.node) {
    call.status = kStatusInvalidArguments;
    return;
  }
  if (!IsReadMode(mode)) {
    call.status = kStatusActionNotSupported;  // the flash is read-only over the link
    return;
  }
  const int owner = slot;
  const ModuleDescription* module =
      owner >= 0 && owner <= kMaxSlots ? call.instrument.mainframe.Node(owner) : nullptr;
  if (!module || module->type == kEmptySlot) {
    call.status = kStatusFileFailed;
    return;
  }
  const auto& flash = call.instrument.nodes[static_cast<std::size_t>(owner)].flash;
  auto file = flash.find(name);
  if (file == flash.end()) {
    call.status = kStatusFileFailed;
    return;
  }
  // Opening again on the same connection and node replaces the earlier file.
  call.instrument.open_files[{call.connection, call.node}] = OpenFile{owner, name, file->second, 0};
}

// Request "%4": the most bytes wanted. Reply "%4 %a1": the next bytes, none at the end.
void Read(Call& call) {
  const std::int32_t wanted = call.args.I32();
  auto open = call.instrument.open_files.find({call.connection, call.node});
  if (open == call.instrument.open_files.end()) {
    call.status = kStatusUninitialized;
    return;
  }
  if (wanted < 0) {
    call.status = kStatusInvalidArguments;
    return;
  }
  OpenFile& file = open->second;
  const std::size_t n = std::min({static_cast<std::size_t>(wanted),
                                  static_cast<std::size_t>(kMaxFileChunk),
                                  file.content.size() - file.position});
  call.out.Bytes1(std::span(file.content).subspan(file.position, n));
  file.position += n;
}

// Reply "%4".
void Close(Call& call) {
  if (call.instrument.open_files.erase({call.connection, call.node}) == 0) {
    call.status = kStatusUninitialized;
  }
}

}  // namespace

void AddFileHandlers(HandlerTable& table) {
  table.Add(Scope::kModules, code::kFileOpen, Open);
  table.Add(Scope::kModules, code::kFileRead, Read);
  table.Add(Scope::kModules, code::kFileClose, Close);
}

}  // namespace sim
