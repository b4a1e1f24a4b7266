// The base of the scanner's facades (the DMM, switch and system families the driver reaches
// through the scanner object): a virtual destructor, and no copies, since a facade's property
// delegates refer to the facade itself.
#pragma once

#include "libzelk/session/facade_rows.h"

class LibScannerFacade {
  ZELK_ROW_INTERFACE_HEAD(LibScannerFacade)
};

// ---- A family's rows as the scanner's facades carry them (session/facade_rows.h) ----
// The Scan column picks the rows and their form: SCAN and COPIED rows as they are (COPIED with
// the get copied out on success), SCAN_GET the get alone, a LATER row at its V##_SCANNER place,
// NOSCAN none; a V##_SCANNER row with BARE (get and put) or BARE_GET (get) a property without a
// delegate.

#define ZELK_SCANNER_METHOD(C, Ret, Name, Params, Args, Scan) \
  ZELK_SCANNER_METHOD_##Scan(C, Ret, Name, Params, Args)
#define ZELK_SCANNER_METHOD_SCAN(C, Ret, Name, Params, Args) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _METHOD), ZELK_ROW_CLASS C, Ret, Name, Params, Args)
#define ZELK_SCANNER_METHOD_NOSCAN(C, Ret, Name, Params, Args)

#define ZELK_SCANNER_PROPERTY(C, Name, Type, Scan, ...) ZELK_SCANNER_RW_##Scan(C, Name, Type)
#define ZELK_SCANNER_SCANNER(C, Name, Type, Scan) ZELK_SCANNER_RW_##Scan(C, Name, Type)
#define ZELK_SCANNER_RW_SCAN(C, Name, Type) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _RW), ZELK_ROW_CLASS C, Name, Type, PLAIN)
#define ZELK_SCANNER_RW_COPIED(C, Name, Type) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _RW), ZELK_ROW_CLASS C, Name, Type, COPIED)
#define ZELK_SCANNER_RW_SCAN_GET(C, Name, Type) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _RO), ZELK_ROW_CLASS C, Name, Type, PLAIN)
#define ZELK_SCANNER_RW_BARE(C, Name, Type) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _BARE_RW), ZELK_ROW_CLASS C, Name, Type)
#define ZELK_SCANNER_RW_BARE_GET(C, Name, Type) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _BARE_RO), ZELK_ROW_CLASS C, Name, Type)
#define ZELK_SCANNER_RW_LATER(C, Name, Type)
#define ZELK_SCANNER_RW_NOSCAN(C, Name, Type)

#define ZELK_SCANNER_PROPERTY_PUT_FIRST(C, Name, Type, Scan, ...) \
  ZELK_SCANNER_PUT_FIRST_##Scan(C, Name, Type)
#define ZELK_SCANNER_PUT_FIRST_SCAN(C, Name, Type) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _PUT_FIRST), ZELK_ROW_CLASS C, Name, Type, PLAIN)
#define ZELK_SCANNER_PUT_FIRST_NOSCAN(C, Name, Type)

#define ZELK_SCANNER_GET(C, Name, Type, Scan, ...) ZELK_SCANNER_RO_##Scan(C, Name, Type)
#define ZELK_SCANNER_RO_SCAN(C, Name, Type) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _RO), ZELK_ROW_CLASS C, Name, Type, PLAIN)
#define ZELK_SCANNER_RO_COPIED(C, Name, Type) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _RO), ZELK_ROW_CLASS C, Name, Type, COPIED)
#define ZELK_SCANNER_RO_NOSCAN(C, Name, Type)

#define ZELK_SCANNER_GET_AS(C, Name, Delegate, Type, Scan) \
  ZELK_SCANNER_RO_AS_##Scan(C, Name, Delegate, Type)
#define ZELK_SCANNER_RO_AS_SCAN(C, Name, Delegate, Type) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _RO_AS), ZELK_ROW_CLASS C, Name, Delegate, Type)
#define ZELK_SCANNER_RO_AS_NOSCAN(C, Name, Delegate, Type)

#define ZELK_SCANNER_LOOKUP(C, Name, Key, Result, Scan) \
  ZELK_SCANNER_LOOKUP_##Scan(C, Name, Key, Result)
#define ZELK_SCANNER_LOOKUP_SCAN(C, Name, Key, Result) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _LOOKUP), ZELK_ROW_CLASS C, Name, Key, Result)
#define ZELK_SCANNER_LOOKUP_NOSCAN(C, Name, Key, Result)

#define ZELK_SCANNER_INDEXED(C, Name, Type, Scan) ZELK_SCANNER_INDEXED_##Scan(C, Name, Type)
#define ZELK_SCANNER_INDEXED_SCAN(C, Name, Type) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _INDEXED), ZELK_ROW_CLASS C, Name, Type)
#define ZELK_SCANNER_INDEXED_NOSCAN(C, Name, Type)

#define ZELK_SCANNER_AHEAD(C, Name, Type, Scan) ZELK_SCANNER_AHEAD_##Scan(C, Name, Type)
#define ZELK_SCANNER_AHEAD_SCAN(C, Name, Type) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _AHEAD), ZELK_ROW_CLASS C, Name, Type)
#define ZELK_SCANNER_AHEAD_NOSCAN(C, Name, Type)

#define ZELK_SCANNER_GET_BARE(C, Name, Type, Scan) ZELK_SCANNER_GET_BARE_##Scan(C, Name, Type)
#define ZELK_SCANNER_GET_BARE_SCAN(C, Name, Type) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _BARE_RO), ZELK_ROW_CLASS C, Name, Type)
#define ZELK_SCANNER_GET_BARE_NOSCAN(C, Name, Type)

// A facade interface of the scanner: its operations and its delegates.
#define ZELK_SCANNER_INTERFACE(Class, Rows)                                                      \
  class Class : public LibScannerFacade {                                                        \
   public:                                                                                       \
    Rows(ZELK_SCANNER, (ZELK_ROW_VIRTUAL, Class)) Rows(ZELK_SCANNER, (ZELK_ROW_DELEGATE, Class)) \
  };
// A facade interface with children (session/facade_rows.h): its operations, its delegates, then
// the pointers to its children.
// clang-format off
#define ZELK_SCANNER_PARENT(Class, Rows, Children)                                               \
  Children(ZELK_ROW_CHILD_CLASS) class Class : public LibScannerFacade {                         \
   public:                                                                                       \
    Rows(ZELK_SCANNER, (ZELK_ROW_VIRTUAL, Class)) Rows(ZELK_SCANNER, (ZELK_ROW_DELEGATE, Class)) \
    Children(ZELK_ROW_CHILD)                                                                     \
  };
// clang-format on
// A collection's facade interface: the same, with the interface of its items.
#define ZELK_SCANNER_COLLECTION(Class, Item, Rows)                                               \
  class Class : public LibScannerFacade {                                                        \
   public:                                                                                       \
    using ItemInterface = Item;                                                                  \
    Rows(ZELK_SCANNER, (ZELK_ROW_VIRTUAL, Class)) Rows(ZELK_SCANNER, (ZELK_ROW_DELEGATE, Class)) \
  };
