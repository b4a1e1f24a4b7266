// Opens a library session on one mainframe, finding its modules by discovery, prints the
// mainframe's identity and what its slots hold, and closes the session again. Then brings up the
// DMM on a session of its own, takes a few DC voltage readings with their time stamps and prints
// them.
//
//   demo 127.0.0.2
#include <cstdio>
#include <string>
#include <vector>

#include "libzelk/libdmm/imp_dmm.h"
#include "libzelk/session/stand_in_top_object.h"
#include "libzelk/session/zelk_exception.h"

namespace {

const char* ModuleKind(std::int32_t type) {
  switch (type) {
    case kSwitchModuleType:
      return "switch";
    case kDmmModuleType:
      return "DMM";
    case kSystemModuleType:
      return "system";
    default:
      return "other";
  }
}

void PrintIdentity(StandInTopObject& top, const std::string& address) {
  std::string manufacturer, model, firmware;
  // A failure throws; a warning status has nothing to add to the printout.
  (void)top.identity.get_InstrumentManufacturer(&manufacturer);
  (void)top.identity.get_InstrumentModel(&model);
  (void)top.identity.get_InstrumentFirmwareRevision(&firmware);
  std::printf("Mainframe at %s\n", address.c_str());
  std::printf("  manufacturer       %s\n", manufacturer.c_str());
  std::printf("  model              %s\n", model.c_str());
  std::printf("  firmware revision  %s\n", firmware.c_str());
}

void PrintSlots(StandInTopObject& top, const std::string& address) {
  std::vector<std::string> inventory =
      top.GetSession().GetConnectionManager().GetSystemInventory(address);
  // Nodes past the chassis's last slot answer like empty slots: leave them out.
  while (!inventory.empty() && inventory.back() == "NOT POPULATED") inventory.pop_back();

  std::printf("Slots\n");
  for (std::size_t node = 0; node < inventory.size(); ++node) {
    std::string kind = node == 0 ? "chassis" : "";
    for (const SlotRecord& slot : top.GetSlots()) {
      if (static_cast<std::size_t>(slot.slot_number) == node) kind = ModuleKind(slot.module_type);
    }
    std::printf("  %2zu  %-8s %s\n", node, kind.c_str(), inventory[node].c_str());
  }
}

void PrintDmmReadings(const std::string& address) {
  constexpr std::int32_t kDcVolts = 1;
  constexpr std::int32_t kImmediate = 1;
  constexpr std::int32_t kReadings = 5;
  ImpDmm dmm;
  // With a reset of the module; failures throw.
  (void)dmm.Initialize("TCPIP::" + address + "::INSTR", false, true);
  (void)dmm.Configure(kDcVolts, 10.0, 1e-6);  // 10 V range
  (void)dmm.Trigger->Configure(kImmediate, 0.0);
  (void)dmm.Trigger->MultiPoint->put_SampleDelay(0.0);
  (void)dmm.Trigger->MultiPoint->Configure(1, kReadings, kImmediate, 0.01);  // 10 ms apart
  std::vector<double> readings, seconds, fractions;
  (void)dmm.Measurement->ReadMultiPointTimeStamped(5000, readings, seconds, fractions);
  std::printf("DMM readings\n");
  for (std::size_t i = 0; i < readings.size() && i < seconds.size() && i < fractions.size(); ++i) {
    std::printf("  %10.6f V  at %.6f s\n", readings[i], seconds[i] + fractions[i]);
  }
  (void)dmm.Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ADDRESS\n", argv[0]);
    return 2;
  }
  const std::string address = argv[1];
  try {
    StandInTopObject top;
    // Failures throw ZELKException, caught below.
    (void)top.Initialize("TCPIP::" + address + "::INSTR", false, false);
    PrintIdentity(top, address);
    PrintSlots(top, address);
    (void)top.Close();
    PrintDmmReadings(address);
  } catch (const ZELKException& e) {
    std::fprintf(stderr, "demo: %s (status 0x%08X)\n", e.GetMessage().c_str(),
                 static_cast<unsigned>(e.GetCode()));
    return 1;
  }
  return 0;
}
