// The compilation of a switch scan list into the scan lists of the switch modules.
//
// The entries are replayed through the route table on working copies of the commanded relay
// images; after each step the changed words of every slot's image go into that slot's scan
// buffer as one relay step (a slot without changes gets an unchanged step), so every module's
// list has one step per step of the scan. The first step carries every slot's whole image. The
// chunks leave as the buffers fill; their replies are collected between entries once more than
// 2n - n/2 are outstanding (n slot indexes), so no step waits for a reply.
//
// How consecutive steps hand over depends on the mode:
//   300  every step's paths are opened again by an extra step after it (break before make);
//   301  every step's paths stay closed one extra step, until the next step's paths are closed
//        (make before break);
//   302  paths stay as the list leaves them; a step that only breaks (backquote) followed by a
//        step that only connects is merged so that relays used on both sides stay put.
//
// Step flags (scan word bits): A the list's last step; C a step that ends with ";" (or the end of
// the text); D one that ends with "/"; B those that wait for their input: "/", and ";" too unless
// the scanner compiles (clearConnections), whose DMM paces the steps.
#pragma once

#include <cstdint>
#include <vector>

#include "libzelk/path/route_search.h"
#include "libzelk/switch/scan_list_entry.h"
#include "libzelk/utils/scan_buffer.h"

class ImpSwitchState;
struct NetClient;

namespace switching {

class ScanCompilation {
 public:
  ScanCompilation(ImpSwitchState& state, bool clearConnections);

  // Compiles every entry of the state's scan settings and uploads the lists (the chunk replies
  // all read). The lists on the modules must have been cleared. On success the working images
  // hold the relay state the list leaves; on failure the routes the compilation made are released
  // again (routes that were there before it stay).
  [[nodiscard]] std::int32_t Compile();

  // The relay state the list leaves, by slot index.
  path::RelayImages& WorkingImages() { return working_; }

  // Releases the routes the compilation made itself; the last failure.
  [[nodiscard]] std::int32_t ReleaseMade();

 private:
  // A channel pair connected during the compilation; `before` when the route table held it
  // already (its connection was accepted with kErrPathExists).
  struct Made {
    path::Channel* first;
    path::Channel* last;
    bool before;
  };

  [[nodiscard]] std::int32_t CompileEntry(std::size_t l);
  // The mode 302 merge of a break-only entry with the connect-only step after it; false when the
  // entry is not one to merge (nothing done).
  bool MergeWithNext(std::size_t l, std::int32_t* status);

  [[nodiscard]] std::int32_t WriteStep(path::RelayImages& images, std::int32_t waitCount, bool a,
                                       bool b, bool c, bool d);
  [[nodiscard]] std::int32_t CollectReplies(std::int32_t status);

  [[nodiscard]] std::int32_t ConnectScanPaths(
      const std::vector<std::vector<path::Channel*>>& paths);
  [[nodiscard]] std::int32_t DisconnectMadePair(path::Channel* first, path::Channel* last);
  [[nodiscard]] std::int32_t DisconnectMadePairs(
      const std::vector<std::pair<path::Channel*, path::Channel*>>& pairs);
  [[nodiscard]] std::int32_t DisconnectMadePaths(
      const std::vector<std::vector<path::Channel*>>& paths);
  // Every made pair, continuing after failures; with `onlyOwn` the pairs that were there before
  // stay. The last failure.
  [[nodiscard]] std::int32_t DisconnectAllMade(bool onlyOwn);
  std::vector<Made>::iterator FindMade(path::Channel* first, path::Channel* last);

  ImpSwitchState& state_;
  const std::vector<ScanListEntry>& entries_;
  const std::int32_t mode_;
  const bool clearConnections_;
  NetClient* client_;
  path::RelayImages working_;
  std::vector<utils::scanBuffer> buffers_;
  std::vector<Made> made_;
  // Entries whose paths the look-ahead merge has already connected.
  std::vector<bool> connected_ahead_;
  std::int32_t outstanding_ = 0;
};

}  // namespace switching
