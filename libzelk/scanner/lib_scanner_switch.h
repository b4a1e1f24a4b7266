// The scanner's switch facade as the driver sees it: the path rules of the switch sub-driver
// (external connections, path-level exclude lists) and the scanner's collection of switch
// channels with their flags and characteristics. Channels are not connected here: the scanner
// closes paths only through its scan lists.
//
//   LibScannerSwitchChannel* channel = scanner->Switch->Channels->get_Item("3!CH1");
//   channel->put_IsSourceChannel(true);
//   double volts = 0;
//   channel->Characteristics->get_DCVoltageMax(&volts);
//
// Every operation goes on to the switch sub-driver, which traces it, checks its own state
// (0x8004701D before the scanner is initialised or without switch modules) and throws every
// failure as ZELKException. The order of the operations, delegates and members is fixed: the
// driver relies on it.
#pragma once

// Channels: Item is the channel registered under exactly the name given (case counts). The
// registry is filled on the first call, while the switch sub-driver is in use: every channel
// under its name and, when the session holds one slot only, also under the part after the first
// "!". It is never refilled. An unknown name, or any name while the registry is empty, throws
// 0x80047065. Name: the name of the channel at a 1-based index over all switch modules' channels.
// Count: the number of switch channels (one per channel, not per registry name).
//
// The root: ExternalConnection records that two channels are wired together outside the
// instrument.
//
// The interfaces are written from the member table (codegen/members/switch.py): the channel's
// characteristics (the switch sub-driver's own interface), the channel with its flags and its
// characteristics, the channel collection (the delegates in the order Count, Item, Name) and the
// root with its channel collection.
#include "libzelk/scanner/switch_facade_interfaces.h"
