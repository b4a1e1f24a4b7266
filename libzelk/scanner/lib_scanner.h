// The scanner library object as the driver sees it: one object that drives the whole mainframe
// (switch modules, the DMM and the system module) through one library session.
//
// The driver makes it with CreateLibScanner, keeps it as a LibScanner pointer, and reaches the
// inherent capabilities and the switch, DMM and system families through the six facade members:
//
//   std::unique_ptr<LibScanner> scanner(CreateLibScanner());     // sends nothing
//   scanner->Initialize("TCPIP::127.0.0.2::INSTR", true, true, "");
//   scanner->Add("3!CH1", "");                                   // one scan step
//   scanner->Initiate();
//   scanner->WaitForScanComplete(5000);
//   std::vector<double> readings, seconds, fractions;
//   scanner->Read(5000, -1, &readings, &seconds, &fractions);   // ordered by time stamp
//   scanner->Close();
//
// Every operation returns a status: 0, or a positive warning. A negative status has already been
// raised as ZELKException by the session's error manager, so callers catch that exception. The
// order of the operations is fixed: the driver relies on it.
#pragma once

// The interface is written from the member table (codegen/members/scanner.py): after the life
// cycle, the scan list and the scan operations, the six facade members, then the delegates.
#include "libzelk/scanner/scanner_interfaces.h"

// A new scanner object on a library session of its own; sends nothing. Owned by the caller.
// Throws ZELKException (0x80047056 for a failure that is not a library exception).
LibScanner* CreateLibScanner();
