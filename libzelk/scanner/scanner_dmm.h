// The scanner's DMM facade: one class per DMM interface of the driver, each carrying its calls
// to the DMM sub-driver object that serves the same settings (lib_scanner_dmm.h says what they
// do). A facade holds the session and the scanner state, owns its children and finds the DMM
// sub-driver through the state at each call; it keeps nothing else.
#pragma once

// The classes are written from the member table (codegen/members/dmm.py), their forwarders too
// (dmm_forwarders.cpp); where each facade's calls go, Target(), is scanner_dmm.cpp's.
#include "libzelk/scanner/dmm_facades.h"
