// The driver's type library served through the ITypeLib/ITypeInfo read interfaces, over the
// compiled-in metadata of type_library.h: no .tlb file is read or written.
//
// The driver library holds its 18 enumerations, 32 interfaces and 7 classes in that order. Its
// IZELKScanner derives from IIviDriver of the imported IVI driver library, whose record here holds
// the five inherent interfaces; IUnknown comes from the OLE standard library's record. Base
// interfaces, the interfaces of a class and the enumerations and interfaces parameters are typed
// by are reached with GetRefTypeOfImplType/GetRefTypeInfo as in any type library.
//
// The objects live as long as the process: their counts do not matter and they are never freed.
#pragma once

#include "platform/com/typeinfo.h"

namespace com {

// The driver's type library, with one reference for the caller.
HRESULT LoadDriverTypeLib(ITypeLib** out);
// The type information of a class of the driver's library; TYPE_E_ELEMENTNOTFOUND for another.
HRESULT GetClassTypeInfo(const CLSID& clsid, ITypeInfo** out);

// IProvideClassInfo2 of a class of the driver's library, which has no event source: the class's
// type information; GetGUID writes the null GUID and answers E_FAIL for the default source
// interface and E_INVALIDARG for any other kind. A class lists the interface table rows
//   InterfaceEntry::As<T, IProvideClassInfo2>(IProvideClassInfo::kIid),
//   InterfaceEntry::Of<T, IProvideClassInfo2>(),
template <const CLSID& kClass>
class ProvideClassInfo2 : public IProvideClassInfo2 {
 public:
  HRESULT GetClassInfo(ITypeInfo** out) override {
    if (out == nullptr) return E_POINTER;
    return GetClassTypeInfo(kClass, out);
  }
  HRESULT GetGUID(DWORD kind, GUID* out) override {
    if (out == nullptr) return E_POINTER;
    *out = GUID_NULL;
    return kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID ? E_FAIL : E_INVALIDARG;
  }
};

}  // namespace com
