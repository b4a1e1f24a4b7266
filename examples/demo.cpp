// Opens a library session on one mainframe, finding its modules by discovery, prints the
// mainframe's identity and what its slots hold, and closes the session again. Then brings up the
// DMM on a session of its own, takes a few DC voltage readings with their time stamps and prints
// them. Last it brings up the switch sub-driver on the same mainframe (every switch module loaded
// from its own flash), connects a channel of the multiplexer in slot 3 to its common, prints the
// path and the relay states, disconnects and closes. Last it scans through the scanner: a DC-volts
// configuration stored on the DMM, three sweep steps that each route a multiplexer channel to the
// DMM and measure it, started, waited for and read back, each reading printed with its step,
// channel, value and time stamp.
//
//   demo 127.0.0.2
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "libzelk/libdmm/imp_dmm.h"
#include "libzelk/scanner/imp_scanner.h"
#include "libzelk/session/stand_in_top_object.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/switch/imp_switch.h"
#include "libzelk/system/imp_system.h"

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

const char* DriveMode(std::int32_t mode) {
  switch (mode) {
    case lxi::kDriveModeDriven:
      return "driven";
    case lxi::kDriveModeOff:
      return "off";
    case lxi::kDriveModeWiredOr:
      return "wired-OR";
    default:
      return "?";
  }
}

// The LXI side of the system module: the LXI domain, the route destinations with their drive
// modes and sources, and the instrument's time.
void PrintLxi(LibSession& session) {
  ImpSystem system(&session);
  // Failures throw; a warning has nothing to add to the printout.
  (void)system.InitializeOnSharedSession(false);
  std::int32_t domain = 0;
  (void)system.get_LXIDomain(&domain);
  std::printf("LXI domain %d\n", domain);

  std::printf("Route destinations\n");
  ImpSystemInstrumentSpecificRouteDestinations& destinations = *system.Routing()->routeDestinations;
  std::int32_t count = 0;
  (void)destinations.get_Count(&count);
  for (std::int32_t i = 1; i <= count; ++i) {
    const std::string name = destinations.get_Name(i);
    LibSystemInstrumentSpecificRouteDestination& line = *destinations.get_Item(name);
    std::int32_t mode = 0;
    std::string sources;
    (void)line.get_DriveMode(&mode);
    (void)line.get_SourcesList(&sources);
    std::printf("  %-6s %-9s %s\n", name.c_str(), DriveMode(mode),
                sources.empty() ? "-" : sources.c_str());
  }

  double seconds = 0, fraction = 0;
  (void)system.Time()->GetSystemTime(&seconds, &fraction);
  std::printf("Instrument time %.0f s + %.6f\n", seconds, fraction);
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
  // A mainframe may answer for nodes past its last slot as for empty slots: leave those out.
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

// The relays of the path, by name, with their state codes (602 open, 603 closed).
void PrintRelays(ImpSwitch& sw, const std::string& relays) {
  std::vector<std::int32_t> states;
  (void)sw.InstrumentSpecific->GetRelayStates(relays, &states);
  std::string list = relays;
  std::size_t start = 0;
  for (std::int32_t state : states) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    std::printf("    %-8s %s\n", list.substr(start, comma - start).c_str(),
                state == 603 || state == 601 ? "closed" : "open");
    start = comma + 1;
  }
}

void SwitchDemo(const std::string& address) {
  ImpSwitch sw;
  // Discovery finds the switch modules; each loads its definition from its own flash.
  (void)sw.Initialize("TCPIP::" + address + "::INSTR", false, false);
  std::string models;
  (void)sw.Identity->get_InstrumentModel(&models);
  std::printf("Switch modules\n  %s\n", models.c_str());

  const std::string from = "3!CH1", to = "3!COM", relays = "3!K1,3!K2";
  (void)sw.Path->Connect(from, to);
  std::printf("Connected %s to %s\n  path  %s\n  relays\n", from.c_str(), to.c_str(),
              sw.Path->GetPath(from, to).c_str());
  PrintRelays(sw, relays);
  (void)sw.Path->Disconnect(from, to);
  std::printf("Disconnected\n  relays\n");
  PrintRelays(sw, relays);
  (void)sw.Close();
}

void ScanDemo(const std::string& address) {
  constexpr std::int32_t kDcVolts = 1;
  const std::string configuration = "DCVOLTS";
  const std::vector<std::string> channels = {"3!CH1", "3!CH2", "3!CH3"};

  ImpScanner scanner;
  // With a reset: both scans pace each other over the backplane and nothing else is routed.
  (void)scanner.Initialize("TCPIP::" + address + "::INSTR", false, true, "");
  ImpScannerState& state = scanner.GetScannerState();
  if (!state.GetDmmConfiguration().Exists(configuration)) {
    (void)state.GetDmm().Configure(kDcVolts, 10.0, 1e-6);
    (void)state.GetDmmConfiguration().Save(configuration);
  }
  for (const std::string& channel : channels) (void)scanner.Add("", channel + "=" + configuration);

  (void)scanner.Initiate();
  (void)scanner.WaitForScanComplete(10000);
  std::vector<double> readings, seconds, fractions;
  (void)scanner.Read(5000, -1, &readings, &seconds, &fractions);
  std::printf("Scan\n  %s\n", scanner.GetEngine()->GetListText().c_str());
  // One reading per list step, in time order, so in list order.
  for (std::size_t i = 0; i < readings.size(); ++i) {
    std::printf("  step %zu  %-6s %10.6f V  at %.6f s\n", i,
                i < channels.size() ? channels[i].c_str() : "?", readings[i],
                seconds[i] + fractions[i]);
  }
  (void)scanner.Close();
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
    PrintLxi(top.GetSession());
    (void)top.Close();
    PrintDmmReadings(address);
    SwitchDemo(address);
    ScanDemo(address);
  } catch (const ZELKException& e) {
    std::fprintf(stderr, "demo: %s (status 0x%08X)\n", e.GetMessage().c_str(),
                 static_cast<unsigned>(e.GetCode()));
    return 1;
  }
  return 0;
}
