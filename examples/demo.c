/* The driver from C: opens an IVI-C session on one mainframe (its modules found by discovery),
 * prints the mainframe's identity and slots, configures the DMM for DC volts, scans three
 * multiplexer channels and prints each reading with its step, channel, value and time stamp.
 * On a failure it prints the session's error text and exits with 1. It includes ZELKScanner.h
 * alone and links libzelkscanner.so alone.
 *
 *   demo 127.0.0.2
 *   demo --help
 */
#include <stdio.h>
#include <string.h>

#include "ZELKScanner.h"

#define STEPS 3

static const char* const kChannels[STEPS] = {"3!CH1", "3!CH2", "3!CH3"};
static const char* const kConfiguration = "DCVOLTS";

/* Prints what failed with the session's last error; returns 1 for a failure, else 0. */
static int Failed(ViSession vi, ViStatus status, const char* what) {
  ViChar text[512];
  ViStatus code = status;
  if (status >= VI_SUCCESS) return 0;
  if (ZELKScanner_GetError(vi, &code, (ViInt32)sizeof text, text) != VI_SUCCESS) text[0] = '\0';
  fprintf(stderr, "demo: %s failed (status 0x%08lX): %s\n", what, (unsigned long)(ViUInt32)status,
          text);
  return 1;
}

static int PrintText(ViSession vi, const char* label, ViAttr id) {
  ViChar value[1024];
  ViStatus status = ZELKScanner_GetAttributeViString(vi, "", id, (ViInt32)sizeof value, value);
  if (Failed(vi, status, label)) return 1;
  printf("  %-19s%s\n", label, value);
  return 0;
}

static int PrintIdentity(ViSession vi, const char* address) {
  printf("Mainframe at %s\n", address);
  return PrintText(vi, "manufacturer", ZELKSCANNER_ATTR_INSTRUMENT_MANUFACTURER) ||
         PrintText(vi, "model", ZELKSCANNER_ATTR_INSTRUMENT_MODEL) ||
         PrintText(vi, "firmware revision", ZELKSCANNER_ATTR_INSTRUMENT_FIRMWARE_REVISION) ||
         PrintText(vi, "serial number", ZELKSCANNER_ATTR_SERIAL_NUMBER);
}

/* The inventory names what each node holds, the chassis first, separated by commas. */
static int PrintSlots(ViSession vi) {
  ViChar inventory[4096];
  const char* entry = inventory;
  int node = 0;
  ViStatus status = ZELKScanner_GetAttributeViString(vi, "", ZELKSCANNER_ATTR_SYSTEM_INVENTORY,
                                                     (ViInt32)sizeof inventory, inventory);
  if (Failed(vi, status, "reading the system inventory")) return 1;
  printf("Slots\n");
  while (*entry != '\0') {
    size_t length = strcspn(entry, ",");
    printf("  %2d  %.*s\n", node++, (int)length, entry);
    entry += length;
    if (*entry == ',') ++entry;
  }
  return 0;
}

static int ConfigureDmm(ViSession vi) {
  ViBoolean exists = VI_FALSE;
  ViStatus status = ZELKScanner_Configure(vi, ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS, 10.0, 1e-6);
  if (Failed(vi, status, "configuring the DMM")) return 1;
  status = ZELKScanner_DmmConfigurationExists(vi, kConfiguration, &exists);
  if (Failed(vi, status, "looking up the DMM configuration")) return 1;
  if (exists) { /* saved before, maybe with other settings: replaced, never scanned with */
    status = ZELKScanner_DmmConfigurationDelete(vi, kConfiguration);
    if (Failed(vi, status, "replacing the DMM configuration")) return 1;
  }
  status = ZELKScanner_DmmConfigurationSave(vi, kConfiguration);
  if (Failed(vi, status, "saving the DMM configuration")) return 1;
  printf("DMM\n  DC volts, 10 V range, saved as %s\n", kConfiguration);
  return 0;
}

static int Scan(ViSession vi) {
  ViReal64 data[16], seconds[16], fractions[16];
  ViInt32 data_count = 0, seconds_count = 0, fractions_count = 0;
  ViChar sweep[64];
  ViChar list[512];
  ViStatus status;
  int step;

  status = ZELKScanner_Clear(vi);
  if (Failed(vi, status, "clearing the scan list")) return 1;
  for (step = 0; step < STEPS; ++step) {
    snprintf(sweep, sizeof sweep, "%s=%s", kChannels[step], kConfiguration);
    status = ZELKScanner_Add(vi, "", sweep);
    if (Failed(vi, status, "adding a scan step")) return 1;
  }
  status =
      ZELKScanner_GetAttributeViString(vi, "", ZELKSCANNER_ATTR_LIST, (ViInt32)sizeof list, list);
  if (Failed(vi, status, "reading the scan list")) return 1;
  printf("Scan\n  %s\n", list);

  status = ZELKScanner_Initiate(vi);
  if (Failed(vi, status, "starting the scan")) return 1;
  status = ZELKScanner_WaitForScanComplete(vi, 10000);
  if (Failed(vi, status, "waiting for the scan")) return 1;
  status = ZELKScanner_Read(vi, 5000, -1, 16, data, &data_count, 16, seconds, &seconds_count, 16,
                            fractions, &fractions_count);
  if (Failed(vi, status, "reading the measurements")) return 1;

  /* One reading per step, in time order and so in list order. */
  for (step = 0; step < data_count && step < seconds_count && step < fractions_count; ++step) {
    printf("  step %d  %-6s %12.6f V  at %.0f s + %.9f\n", step,
           step < STEPS ? kChannels[step] : "?", data[step], seconds[step], fractions[step]);
  }
  return 0;
}

static const char kHelp[] =
    "\n"
    "Opens an IVI-C session on the mainframe at ADDRESS (the resource TCPIP::ADDRESS::INSTR, its\n"
    "modules found by discovery, with a reset), prints the mainframe's identity and slots,\n"
    "configures the DMM for DC volts on the 10 V range and saves that as \"DCVOLTS\", scans\n"
    "channels 1 to 3 of the multiplexer in slot 3 and prints each reading with its step, channel,\n"
    "value and time stamp. On a failure it prints the driver's error text and exits with 1.\n"
    "\n"
    "Example, against the simulated mainframe:\n"
    "  zelk-sim --address 127.0.0.2 &\n"
    "  demo 127.0.0.2\n";

int main(int argc, char** argv) {
  ViChar resource[256];
  ViSession vi = VI_NULL;
  ViStatus status;
  int failed;

  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    printf("usage: %s ADDRESS\n%s", argv[0], kHelp);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    fprintf(stderr, "usage: %s ADDRESS   (%s --help tells more)\n", argv[0], argv[0]);
    return 2;
  }
  snprintf(resource, sizeof resource, "TCPIP::%s::INSTR", argv[1]);
  /* With a reset: both scans pace each other over the backplane and nothing else is routed. */
  status = ZELKScanner_InitWithOptions(resource, VI_TRUE, VI_TRUE, "", &vi);
  if (Failed(VI_NULL, status, "opening the session")) return 1;

  failed = PrintIdentity(vi, argv[1]) || PrintSlots(vi) || ConfigureDmm(vi) || Scan(vi);

  status = ZELKScanner_close(vi);
  if (Failed(VI_NULL, status, "closing the session")) failed = 1;
  return failed ? 1 : 0;
}
