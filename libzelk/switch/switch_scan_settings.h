// The scan part of the switch state: the settings of the hardware switch scan and the knowledge
// of whether a scan may be running. The scan engines of the switch modules run their lists on
// their own; until a query finds them all idle, every not-scanning check asks them.
#pragma once

#include <cstdint>
#include <string>

class LibSession;

class SwitchScanSettings {
 public:
  explicit SwitchScanSettings(LibSession& session) : session_(&session) {}

  // Every setting back to its value after construction; the next query asks the instrument.
  void Reset();

  // Whether a switch slot's scan engine runs. Asks every switch slot unless an earlier query
  // found them all idle since the last start or reset. A slot that does not know the request
  // (0xBAADF00D) counts as idle. Returns the first failure.
  std::int32_t IsScanning(bool* scanning);
  // Clears the scan list of every switch slot; the last failure.
  std::int32_t ClearScan();

  bool MayBeScanning() const { return mayBeScanning_; }

  std::int32_t Mode = 302;
  bool Continuous = false;
  std::int32_t Repeat = 0;
  double Delay = 0.0;
  std::string list;
  std::int32_t NumberOfRows = 0;
  std::int32_t NumberOfColumns = 0;
  std::int32_t InitTrigger = 1;
  std::int32_t CompleteTrigger = 0;
  std::int32_t PrimaryInput = 1;
  std::int32_t PrimaryOutput = 0;
  std::int32_t SecondaryInput = 1;
  std::int32_t SecondaryOutput = 0;

 private:
  LibSession* session_;
  bool mayBeScanning_ = true;
};
