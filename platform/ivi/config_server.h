// The IVI Configuration Server interfaces the driver reads at Initialize: only the members it
// calls. Properties are get_ members; collections are indexed by a VARIANT holding a 1-based
// VT_I4 index or, where the driver looks items up by name, a VT_BSTR name.
//
// No configuration server exists on these machines: nothing registers the store class, so
// creating it fails with REGDB_E_CLASSNOTREG and the driver runs without a store. A program or
// a test that has a store registers a class under CLSID_IviConfigStore (see classes.h).
//
// The store class and IIviConfigStore keep their published identifiers; the identifiers of the
// other interfaces are this layer's own.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

inline constexpr CLSID CLSID_IviConfigStore = MakeGuid("{EBC90D48-10D2-4E40-AE35-C993E127B815}");

struct IIviDataComponent;
struct IIviDataComponentCollection;
struct IIviDriverSession;
struct IIviHardwareAsset;
struct IIviPhysicalNameCollection;
struct IIviSoftwareModule;
struct IIviSoftwareModuleCollection;
struct IIviVirtualNameCollection;
struct IIviVirtualRangeCollection;

struct IIviConfigStore : IUnknown {
  static constexpr IID kIid = MakeGuid("{CB1A5E7B-AEE1-4967-B8B8-F490CACAC91E}");
  virtual HRESULT get_ProcessDefaultLocation(BSTR* val) = 0;
  virtual HRESULT get_MasterLocation(BSTR* val) = 0;
  virtual HRESULT Deserialize(BSTR location) = 0;
  // A driver session by logical name or session name.
  virtual HRESULT GetDriverSession(BSTR name, IIviDriverSession** val) = 0;
  virtual HRESULT get_SoftwareModules(IIviSoftwareModuleCollection** val) = 0;

 protected:
  ~IIviConfigStore() = default;
};

struct IIviSoftwareModuleCollection : IUnknown {
  static constexpr IID kIid = MakeGuid("{FB2B461B-DEA8-47C8-B0E8-B4287285B2C5}");
  virtual HRESULT get_Item(VARIANT index, IIviSoftwareModule** val) = 0;

 protected:
  ~IIviSoftwareModuleCollection() = default;
};

struct IIviDriverSession : IUnknown {
  static constexpr IID kIid = MakeGuid("{11C53241-5664-4EEC-B6A9-455A47AF7D2A}");
  virtual HRESULT get_DriverSetup(BSTR* val) = 0;
  virtual HRESULT get_Cache(VARIANT_BOOL* val) = 0;
  virtual HRESULT get_InterchangeCheck(VARIANT_BOOL* val) = 0;
  virtual HRESULT get_QueryInstrStatus(VARIANT_BOOL* val) = 0;
  virtual HRESULT get_RangeCheck(VARIANT_BOOL* val) = 0;
  virtual HRESULT get_RecordCoercions(VARIANT_BOOL* val) = 0;
  virtual HRESULT get_Simulate(VARIANT_BOOL* val) = 0;
  virtual HRESULT get_DataComponents(IIviDataComponentCollection** val) = 0;
  virtual HRESULT get_HardwareAsset(IIviHardwareAsset** val) = 0;
  virtual HRESULT get_VirtualNames(IIviVirtualNameCollection** val) = 0;
  virtual HRESULT get_SoftwareModule(IIviSoftwareModule** val) = 0;

 protected:
  ~IIviDriverSession() = default;
};

struct IIviHardwareAsset : IUnknown {
  static constexpr IID kIid = MakeGuid("{06F6EF09-7A5E-4E1D-AD3E-C9BB19CCB252}");
  virtual HRESULT get_IOResourceDescriptor(BSTR* val) = 0;

 protected:
  ~IIviHardwareAsset() = default;
};

struct IIviSoftwareModule : IUnknown {
  static constexpr IID kIid = MakeGuid("{5C7F87F3-BA92-4FA5-8FDF-FAC3E878745B}");
  virtual HRESULT get_DataComponents(IIviDataComponentCollection** val) = 0;
  virtual HRESULT get_PhysicalNames(IIviPhysicalNameCollection** val) = 0;

 protected:
  ~IIviSoftwareModule() = default;
};

struct IIviDataComponent : IUnknown {
  static constexpr IID kIid = MakeGuid("{E6C00D59-85BD-4402-B0C0-236DE4BA6D88}");
  virtual HRESULT get_Name(BSTR* val) = 0;
  virtual HRESULT get_Type(BSTR* val) = 0;

 protected:
  ~IIviDataComponent() = default;
};

struct IIviDataComponentCollection : IUnknown {
  static constexpr IID kIid = MakeGuid("{5823EAEE-7B35-427A-A335-5E590E187271}");
  virtual HRESULT get_Count(LONG* val) = 0;
  virtual HRESULT get_Item(VARIANT index, IIviDataComponent** val) = 0;

 protected:
  ~IIviDataComponentCollection() = default;
};

struct IIviStructure : IIviDataComponent {
  static constexpr IID kIid = MakeGuid("{77E210A4-B746-45EA-A31B-F7A3D8B64936}");
  virtual HRESULT get_DataComponents(IIviDataComponentCollection** val) = 0;

 protected:
  ~IIviStructure() = default;
};

struct IIviBoolean : IIviDataComponent {
  static constexpr IID kIid = MakeGuid("{A019C3E9-A157-46DC-90CF-83CC457F97FD}");
  virtual HRESULT get_Value(VARIANT_BOOL* val) = 0;

 protected:
  ~IIviBoolean() = default;
};

struct IIviInteger : IIviDataComponent {
  static constexpr IID kIid = MakeGuid("{2142480B-B3BE-4FC8-A896-43987B2D2513}");
  virtual HRESULT get_Value(LONG* val) = 0;

 protected:
  ~IIviInteger() = default;
};

struct IIviReal : IIviDataComponent {
  static constexpr IID kIid = MakeGuid("{BB5EC39C-F523-467A-A29F-386C964A166D}");
  virtual HRESULT get_Value(double* val) = 0;

 protected:
  ~IIviReal() = default;
};

struct IIviString : IIviDataComponent {
  static constexpr IID kIid = MakeGuid("{F3942A15-B07C-450B-8A5F-482EAE07910F}");
  virtual HRESULT get_Value(BSTR* val) = 0;

 protected:
  ~IIviString() = default;
};

struct IIviVirtualName : IUnknown {
  static constexpr IID kIid = MakeGuid("{4BD1171A-461F-4F84-A951-9D7051EDEDF6}");
  virtual HRESULT get_Name(BSTR* val) = 0;
  virtual HRESULT get_MapTo(BSTR* val) = 0;
  virtual HRESULT get_VirtualRanges(IIviVirtualRangeCollection** val) = 0;

 protected:
  ~IIviVirtualName() = default;
};

struct IIviVirtualNameCollection : IUnknown {
  static constexpr IID kIid = MakeGuid("{0194214B-E7EA-43C9-B185-40387F728B15}");
  virtual HRESULT get_Count(LONG* val) = 0;
  virtual HRESULT get_Item(VARIANT index, IIviVirtualName** val) = 0;

 protected:
  ~IIviVirtualNameCollection() = default;
};

struct IIviVirtualRange : IUnknown {
  static constexpr IID kIid = MakeGuid("{4080A23E-DB42-42ED-BB34-B452D8D10E69}");
  virtual HRESULT get_Min(LONG* val) = 0;
  virtual HRESULT get_Max(LONG* val) = 0;
  virtual HRESULT get_StartingPhysicalIndex(LONG* val) = 0;

 protected:
  ~IIviVirtualRange() = default;
};

struct IIviVirtualRangeCollection : IUnknown {
  static constexpr IID kIid = MakeGuid("{0E2ED282-A90C-44E7-BA65-1E5E8027B101}");
  virtual HRESULT get_Count(LONG* val) = 0;
  virtual HRESULT get_Item(VARIANT index, IIviVirtualRange** val) = 0;

 protected:
  ~IIviVirtualRangeCollection() = default;
};

struct IIviPhysicalName : IUnknown {
  static constexpr IID kIid = MakeGuid("{51870DEE-E5ED-4C75-879A-76B94D2DDCF9}");
  virtual HRESULT get_Name(BSTR* val) = 0;
  // The repeated capability the name belongs to; the driver does not read it.
  virtual HRESULT get_RCName(BSTR* val) = 0;

 protected:
  ~IIviPhysicalName() = default;
};

struct IIviPhysicalNameCollection : IUnknown {
  static constexpr IID kIid = MakeGuid("{87DA0A9F-95CE-4CC6-99A6-B519D9DEB65A}");
  virtual HRESULT get_Count(LONG* val) = 0;
  virtual HRESULT get_Item(VARIANT index, IIviPhysicalName** val) = 0;

 protected:
  ~IIviPhysicalNameCollection() = default;
};
