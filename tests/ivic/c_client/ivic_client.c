/* A C program that uses the driver through ZELKScanner.h alone.
 *
 *   ivic_client                      checks what needs no instrument
 *   ivic_client RESOURCE [RESOURCE]  also opens a session on each instrument, resets, self-tests,
 *                                    queries errors and revisions, locks, reads errors and closes
 *   ivic_client -s RESOURCE ...      the same without reset, self-test and the two queries
 *   ivic_client -x RESOURCE          opens a session, reads an attribute and leaves the session
 *                                    open when main returns: an exit handler, registered before
 *                                    the driver was first used, closes it after the driver's own
 *                                    objects of static duration have been destroyed
 *
 * Prints what it did; exits 0 when every check held, else 1 after naming the one that did not. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver/ivic/ZELKScanner.h"

/* Only Check raises this count, and nothing lowers it. A failed check does not stop the run: the
   later ones still execute, and main and LeaveOpenAtExit turn a count above 0 into exit code 1. */
static int failures = 0;

static void Check(int held, const char* what, ViStatus status) {
  if (!held) {
    /* ViStatus is signed, so it passes through ViUInt32 before it is widened: where long has 64
       bits, a status of -1 prints as 0xFFFFFFFF and not with 16 digits. */
    fprintf(stderr, "FAILED: %s (status 0x%08lX)\n", what, (unsigned long)(ViUInt32)status);
    ++failures;
  }
}

/* Makes every call on VI_NULL or without a place for the handle, so it can run on any machine. The
   last two steps belong together: the error text read at the end is the one that the refused reset
   left. */
static void WithoutInstrument(void) {
  ViChar text[256];
  ViStatus status =
      ZELKScanner_error_message(VI_NULL, ZELKSCANNER_ERROR_BADLY_FORMED_SELECTOR, text);
  Check(status == VI_SUCCESS &&
            strcmp(text, "The repeated capability selector is badly-formed.") == 0,
        "error_message", status);

  /* Must fail because of the missing handle pointer and not because of the connection, so nothing
     has to listen at this address. */
  status = ZELKScanner_init("TCPIP::127.0.0.1::INSTR", VI_FALSE, VI_FALSE, NULL);
  Check(status == ZELKSCANNER_ERROR_NULL_POINTER, "init with a NULL session pointer", status);

  status = ZELKScanner_GetAttributeViString(VI_NULL, "", ZELKSCANNER_ATTR_SPECIFIC_DRIVER_PREFIX,
                                            (ViInt32)sizeof text, text);
  Check(status == VI_SUCCESS && strcmp(text, "ZELKScanner") == 0, "driver prefix", status);
  status = ZELKScanner_GetAttributeViString(
      VI_NULL, "", ZELKSCANNER_ATTR_SPECIFIC_DRIVER_DESCRIPTION, (ViInt32)sizeof text, text);
  Check(status == VI_SUCCESS && text[0] != '\0', "driver description on session 0", status);

  status = ZELKScanner_reset(VI_NULL);
  Check(status == ZELKSCANNER_ERROR_INVALID_SESSION_HANDLE, "reset on session 0", status);
  {
    ViStatus code = VI_SUCCESS;
    /* A size of 0 with no buffer asks for the length: the result counts the terminator, 23
       characters + 1 = 24 here. This call must leave the error in place, since the next one
       fetches the same error with its text. */
    ViInt32 needed = ZELKScanner_GetError(VI_NULL, &code, 0, NULL);
    status = ZELKScanner_GetError(VI_NULL, &code, (ViInt32)sizeof text, text);
    Check(needed == (ViInt32)strlen("Invalid session handle.") + 1 && status == VI_SUCCESS &&
              code == ZELKSCANNER_ERROR_INVALID_SESSION_HANDLE &&
              strcmp(text, "Invalid session handle.") == 0,
          "GetError on session 0", status);
  }
}

/* Gives the new handle, or VI_NULL when init set none, and callers must test for that. A warning
   (a status above 0) counts as a failed check, yet its handle is still returned and used. */
static ViSession Open(const char* resource) {
  ViSession vi = VI_NULL;
  ViChar name[512];
  ViStatus status;
  strncpy(name, resource, sizeof name - 1);
  /* strncpy writes no terminator when the source fills the length it is given, so a resource of
     512 characters or more is cut to 511 and ended here. */
  name[sizeof name - 1] = '\0';
  status = ZELKScanner_init(name, VI_TRUE, VI_TRUE, &vi);
  Check(status == VI_SUCCESS && vi != VI_NULL, "init", status);
  if (status < VI_SUCCESS) {
    /* A failed init leaves no session to ask, so its error is read from VI_NULL. */
    ViStatus code = VI_SUCCESS;
    ViChar text[512];
    (void)ZELKScanner_GetError(VI_NULL, &code, (ViInt32)sizeof text, text);
    fprintf(stderr, "init %s: %s\n", resource, text);
  }
  return vi;
}

/* Takes an open session and leaves it open for main to close. The steps share the session's scan
   list, so each block clears what it added before the next one relies on an empty list. */
static void WithInstrument(ViSession vi, int inherent) {
  ViChar message[256], driver_rev[256], instr_rev[256];
  /* The presets are values that a passing check does not accept, so an output the driver never
     wrote cannot look like a result; code is the exception, as it is only printed. */
  ViInt16 result = -1;
  ViInt32 code = -1;
  ViBoolean has_lock = VI_FALSE;
  ViStatus status;

  if (inherent) {
    status = ZELKScanner_reset(vi);
    Check(status == VI_SUCCESS, "reset", status);
    status = ZELKScanner_self_test(vi, &result, message);
    Check(status == VI_SUCCESS && result == 0, "self_test", status);
    printf("self test: %d %s\n", result, message);
    status = ZELKScanner_error_query(vi, &code, message);
    Check(status == VI_SUCCESS, "error_query", status);
    printf("error query: %ld %s\n", (long)code, message);
    status = ZELKScanner_revision_query(vi, driver_rev, instr_rev);
    /* The driver's revision is compared exactly, so this text has to change together with the
       driver's version. The instrument's revision differs between units and is only printed. */
    Check(status == VI_SUCCESS && strcmp(driver_rev, "3.13.0.0") == 0, "revision_query", status);
    printf("revisions: %s / %s\n", driver_rev, instr_rev);
  }
  {
    ViReal64 delay = -1.0;
    ViChar list[64];
    status = ZELKScanner_SetAttributeViReal64(vi, "", ZELKSCANNER_ATTR_DELAY, 0.5);
    Check(status == VI_SUCCESS, "set the scan delay", status);
    /* Comparing with == is exact here because 0.5 has an exact binary form; a value such as 0.1
       could come back rounded. */
    status = ZELKScanner_GetAttributeViReal64(vi, "", ZELKSCANNER_ATTR_DELAY, &delay);
    Check(status == VI_SUCCESS && delay == 0.5, "read the scan delay back", status);
    status = ZELKScanner_Add(vi, "3!CH1->3!COM", "");
    Check(status == VI_SUCCESS, "Add", status);
    /* The list reads back with a '|' after the entry, so "3!CH1->3!COM" becomes "3!CH1->3!COM|".
       The comparison also requires that the list was empty before the Add. */
    status = ZELKScanner_GetAttributeViString(vi, "", ZELKSCANNER_ATTR_LIST, (ViInt32)sizeof list,
                                              list);
    Check(status == VI_SUCCESS && strcmp(list, "3!CH1->3!COM|") == 0, "the scan list", status);
    status = ZELKScanner_Clear(vi);
    Check(status == VI_SUCCESS, "Clear", status);
  }
  {
    /* One step measuring channel 1 of slot 3, run and read with its time stamp. */
    ViReal64 data[4], seconds[4], fractions[4];
    ViInt32 got[3] = {-1, -1, -1};
    status = ZELKScanner_SetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_DMM_FUNCTION,
                                             ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS);
    Check(status == VI_SUCCESS, "DMM function", status);
    /* Saves the function set just above under a name. It has to come before the Add below, whose
       step refers to "VOLTS" and would fail if no such configuration existed. */
    status = ZELKScanner_DmmConfigurationSave(vi, "VOLTS");
    Check(status == VI_SUCCESS, "DMM configuration saved", status);
    status = ZELKScanner_Add(vi, "", "3!CH1=VOLTS");
    Check(status == VI_SUCCESS, "Add a measuring step", status);
    status = ZELKScanner_Initiate(vi);
    Check(status == VI_SUCCESS, "Initiate", status);
    status = ZELKScanner_WaitForScanComplete(vi, 5000);
    Check(status == VI_SUCCESS, "WaitForScanComplete", status);
    /* The scan has one step, so each of the three counts must be 1 although each array has room
       for 4. */
    status = ZELKScanner_Read(vi, 2000, -1, 4, data, &got[0], 4, seconds, &got[1], 4, fractions,
                              &got[2]);
    Check(status == VI_SUCCESS && got[0] == 1 && got[1] == 1 && got[2] == 1, "Read", status);
    /* The arrays have no initial values, so they are printed only when a reading was reported. */
    if (got[0] == 1) printf("reading: %g at %.0f s + %g\n", data[0], seconds[0], fractions[0]);
    status = ZELKScanner_Clear(vi);
    Check(status == VI_SUCCESS, "Clear after the scan", status);
  }
  /* has_lock goes on to UnlockSession: it must turn VI_TRUE here and VI_FALSE there, so both calls
     need the same variable. */
  status = ZELKScanner_LockSession(vi, &has_lock);
  Check(status == VI_SUCCESS && has_lock == VI_TRUE, "LockSession", status);
  /* Fails on purpose, to leave an error on the session that the GetError below must return with
     its code and the parameter's name. */
  status = ZELKScanner_error_query(vi, NULL, message);
  Check(status == ZELKSCANNER_ERROR_NULL_POINTER, "error_query with a NULL code", status);
  {
    ViStatus last = VI_SUCCESS;
    status = ZELKScanner_GetError(vi, &last, (ViInt32)sizeof message, message);
    Check(status == VI_SUCCESS && last == ZELKSCANNER_ERROR_NULL_POINTER &&
              strcmp(message, "Parameter ErrorCode is VI_NULL.") == 0,
          "GetError after a NULL code", status);
  }
  status = ZELKScanner_UnlockSession(vi, &has_lock);
  Check(status == VI_SUCCESS && has_lock == VI_FALSE, "UnlockSession", status);
}

/* The session that CloseAtExit closes. */
static ViSession open_at_exit = VI_NULL;

/* Runs after main has returned, when the exit code is already chosen and raising failures would
   change nothing. _Exit ends the process with 1 at once; calling exit again from an exit handler
   is undefined. */
static void CloseAtExit(void) {
  ViStatus status = ZELKScanner_close(open_at_exit);
  if (status != VI_SUCCESS) {
    fprintf(stderr, "FAILED: close at exit (status 0x%08lX)\n", (unsigned long)(ViUInt32)status);
    _Exit(1);
  }
  printf("closed at exit\n");
  fflush(stdout);
}

static int LeaveOpenAtExit(const char* resource) {
  ViReal64 delay = -1.0;
  ViStatus status;
  /* Exit handlers run in reverse order of registration, mixed with the destructors of static
     objects. Any driver call placed before this line could make the driver's objects outlive the
     handler, and the case would no longer be tested. */
  if (atexit(CloseAtExit) != 0) return 1;
  open_at_exit = Open(resource);
  /* The handler is registered by now, so it also runs after this return, with VI_NULL as its
     session. */
  if (open_at_exit == VI_NULL) return 1;
  status = ZELKScanner_GetAttributeViReal64(open_at_exit, "", ZELKSCANNER_ATTR_DELAY, &delay);
  Check(status == VI_SUCCESS, "read the scan delay", status);
  printf("%s\n", failures == 0 ? "session left open" : "some checks failed");
  return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  ViSession sessions[2] = {VI_NULL, VI_NULL};
  int inherent = !(argc > 1 && strcmp(argv[1], "-s") == 0);
  /* With "-s A B", argc is 4, resources starts at argv[2] and given is 2. Without arguments given
     is 0 and the loops below do nothing; resources after the second are ignored. */
  char** resources = argv + (inherent ? 1 : 2);
  int given = argc - (inherent ? 1 : 2);
  int count = given > 2 ? 2 : given;
  int i;

  /* Has to precede WithoutInstrument, which would use the driver before the exit handler is
     registered. */
  if (argc == 3 && strcmp(argv[1], "-x") == 0) return LeaveOpenAtExit(argv[2]);
  WithoutInstrument();
  /* All sessions are opened before one is used, so that two of them exist side by side. The handle
     comparison below also fails when neither opened, as both are then VI_NULL. */
  for (i = 0; i < count; ++i) sessions[i] = Open(resources[i]);
  if (count == 2) Check(sessions[0] != sessions[1], "two sessions, two handles", VI_SUCCESS);
  for (i = 0; i < count; ++i) {
    if (sessions[i] != VI_NULL) WithInstrument(sessions[i], inherent);
  }
  for (i = 0; i < count; ++i) {
    ViStatus status;
    if (sessions[i] == VI_NULL) continue;
    status = ZELKScanner_close(sessions[i]);
    Check(status == VI_SUCCESS, "close", status);
    /* The handle is stale now, and the driver must refuse it instead of closing something else. */
    status = ZELKScanner_close(sessions[i]);
    Check(status == ZELKSCANNER_ERROR_INVALID_SESSION_HANDLE, "close twice", status);
    /* The other session lives on after this one is gone. */
    if (i + 1 < count && sessions[i + 1] != VI_NULL) {
      /* Reached only for the first of two sessions: any successful call on the second shows that
         closing the first did not take it down. */
      status = ZELKScanner_ClearError(sessions[i + 1]);
      Check(status == VI_SUCCESS, "the other session after a close", status);
    }
  }
  printf("%s\n", failures == 0 ? "all checks held" : "some checks failed");
  return failures == 0 ? 0 : 1;
}
