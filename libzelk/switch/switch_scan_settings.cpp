#include "libzelk/switch/switch_scan_settings.h"

#include <vector>

#include "libzelk/net/net_protocol.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/switch/switch_requests.h"

namespace req = switching::request;

void SwitchScanSettings::Reset() { *this = SwitchScanSettings(*session_); }

std::int32_t SwitchScanSettings::IsScanning(bool* scanning) {
  *scanning = false;
  if (!mayBeScanning_) return 0;
  ConnectionManager& connections = session_->GetConnectionManager();
  const std::vector<std::int32_t> slots = connections.GetSlotIndexesOfType(kSwitchModuleType);
  NetClient* client = connections.GetClient(0);
  std::int32_t status = 0;
  std::size_t asked = 0;
  while (asked < slots.size()) {
    const std::int32_t rc = net::Send({client, slots[asked++]}, req::kIsScanning);
    if (rc != 0) {
      status = rc;
      break;
    }
  }
  bool clean = status == 0;
  for (std::size_t i = 0; i < asked; ++i) {
    std::uint8_t flag = 0;
    const std::int32_t rc = net::Receive({client, slots[i]}, req::kIsScanning, &flag);
    if (rc == static_cast<std::int32_t>(net_protocol::kNotSupported))
      continue;  // no scan engine: idle
    if (rc != 0) {
      clean = false;
      if (status == 0) status = rc;
      continue;
    }
    *scanning = *scanning || flag != 0;
  }
  // Only an answer from every slot that none scans lets later checks skip the question.
  mayBeScanning_ = *scanning || !clean;
  return status;
}

std::int32_t SwitchScanSettings::ClearScan() {
  ConnectionManager& connections = session_->GetConnectionManager();
  const std::vector<std::int32_t> slots = connections.GetSlotIndexesOfType(kSwitchModuleType);
  NetClient* client = connections.GetClient(0);
  std::int32_t status = 0;
  for (std::int32_t slot : slots) {
    const std::int32_t rc = net::Send({client, slot}, req::kClearScan);
    if (rc != 0) status = rc;
  }
  for (std::int32_t slot : slots) {
    const std::int32_t rc = net::Receive({client, slot}, req::kClearScan);
    if (rc != 0) status = rc;
  }
  return status;
}
