// The scanner's DMM facade as the driver sees it: the DMM's settings grouped as the driver's DMM
// interfaces group them (core settings, AC, advanced, frequency, temperature with its three
// transducers, trigger delay, named configurations, math, limit).
//
//   LibScannerDmm* dmm = scanner->Dmm;
//   dmm->Configure(1, 10.0, 1e-6);                       // DC volts, 10 V range
//   dmm->Temperature->Thermocouple->Type.Put(7);         // type K, through its delegate
//   std::string names = dmm->Configuration->List.GetString();
//
// Every operation goes unchanged to the DMM sub-driver, which traces it, checks its own state
// (0x8004701D before the scanner is initialised or without a DMM module), exchanges one request
// per setting with the DMM module and throws every failure as ZELKException. The facade adds no
// check, cache or unit conversion. The order of the operations, of the delegates and of the
// children is fixed: the driver relies on it.
#pragma once

// The interfaces are written from the member table (codegen/members/dmm.py): the DMM sub-driver's
// rows that the scanner carries, in their order, then the children, owned by the implementation.
#include "libzelk/scanner/dmm_facade_interfaces.h"
