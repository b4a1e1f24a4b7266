/*
 * Answers type library queries from the driver's static description table. The first call of Types
 * builds a Registry with three libraries and one TypeInfo per type, each pointing at its
 * description in that table. Types refer to each other by name in the table and by HREFTYPE
 * towards the client; the number is the position in Registry::all and so works across the three
 * libraries. Libraries and TypeInfos belong to the registry and ignore reference counts.
 * Attributes and descriptions, however, are allocated per call and must go back to the matching
 * Release method.
 */
#include "driver/com/type_info.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver/com/type_library.h"

namespace com {
namespace {

class Library;

// The constants of an enumeration are numbered from here, as type libraries number them.
constexpr MEMBERID kFirstConstant = 0x40000000;
// Turns table slots into byte offsets: slot 7 starts at byte 56 where pointers have 8 bytes.
constexpr USHORT kPointerSize = sizeof(void*);

// A null output means that the caller does not want this text. Otherwise the caller receives a new
// BSTR and has to free it.
void SetText(BSTR* out, std::string_view text) {
  if (out != nullptr) *out = BstrFromUtf8(text);
}

// Frees a chain linked through lptdesc and reads the next link before deleting the current node.
// The outermost TYPEDESC lies inside its ELEMDESC, so callers pass that one's lptdesc and not its
// address.
void FreeTypeDesc(const TYPEDESC* desc) {
  while (desc != nullptr) {
    const TYPEDESC* next = desc->lptdesc;
    delete desc;
    desc = next;
  }
}

// One type of one of the three libraries; its HREFTYPE is its position in the registry.
class TypeInfo final : public ITypeInfo {
 public:
  TypeInfo(Library* library, UINT index, TYPEKIND kind)
      : library_(library), index_(index), kind_(kind) {}

  // The registry sets one of these three pointers right after construction and leaves all three
  // null for IUnknown. The methods tell the kinds apart by these pointers, not by kind_.
  const TypeLibEnum* enumeration = nullptr;
  const TypeLibInterface* interface = nullptr;
  const TypeLibClass* coclass = nullptr;
  bool unknown = false;  // IUnknown of the standard library: no members, no base

  TYPEKIND Kind() const { return kind_; }
  std::string_view Name() const;
  GUID Guid() const;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IUnknown::kIid && iid != ITypeInfo::kIid) return E_NOINTERFACE;
    *out = static_cast<ITypeInfo*>(this);
    return S_OK;
  }
  // A fixed answer: the registry owns the object, so counting has no effect. That is also why
  // pointers are handed out without AddRef. The values 2 and 1 never tell a caller that the object
  // is gone.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT GetTypeAttr(TYPEATTR** out) override;
  HRESULT GetFuncDesc(UINT index, FUNCDESC** out) override;
  HRESULT GetVarDesc(UINT index, VARDESC** out) override;
  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) override;
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* out) override;
  HRESULT GetImplTypeFlags(UINT index, INT* flags) override;
  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc_string, DWORD* help_context,
                           BSTR* help_file) override;
  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override;
  HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) override;
  void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }
  // Undoes GetFuncDesc from the inside out: the TYPEDESC chain of each parameter, then the array,
  // then the description.
  void ReleaseFuncDesc(FUNCDESC* desc) override {
    if (desc == nullptr) return;
    for (SHORT i = 0; i < desc->cParams; ++i)
      FreeTypeDesc(desc->lprgelemdescParam[i].tdesc.lptdesc);
    delete[] desc->lprgelemdescParam;
    delete desc;
  }
  void ReleaseVarDesc(VARDESC* desc) override {
    if (desc == nullptr) return;
    // The VARIANT was allocated apart from the description. It holds a plain VT_I4, so there is
    // nothing inside it to clear.
    delete desc->lpvarValue;
    delete desc;
  }

 private:
  // The members of the interfaces this one derives from (they come first in its table).
  USHORT InheritedCount() const;
  const TypeLibMember* MemberOf(MEMBERID memid) const;

  Library* library_;
  UINT index_;
  TYPEKIND kind_;
};

struct LibraryAttributes {
  std::string_view name;
  GUID libid;
  USHORT major;
  USHORT minor;
  std::string_view helpString;
  std::string_view helpFile;
};

class Library final : public ITypeLib {
 public:
  explicit Library(LibraryAttributes attributes) : attributes_(attributes) {}

  // Not owned. The position in this vector is the index that clients use and that each TypeInfo
  // keeps as index_.
  std::vector<TypeInfo*> types;
  const LibraryAttributes& Attributes() const { return attributes_; }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IUnknown::kIid && iid != ITypeLib::kIid) return E_NOINTERFACE;
    *out = static_cast<ITypeLib*>(this);
    return S_OK;
  }
  // Fixed, as in TypeInfo: the registry owns the library.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  UINT GetTypeInfoCount() override { return static_cast<UINT>(types.size()); }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (index >= types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = types[index];
    return S_OK;
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (kind == nullptr) return E_POINTER;
    if (index >= types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = types[index]->Kind();
    return S_OK;
  }
  // Goes through every type, not only classes, so an interface's or an enumeration's GUID matches
  // too. GetClassTypeInfo relies on its own check for that reason.
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    for (TypeInfo* type : types) {
      if (type->Guid() == guid) {
        *out = type;
        return S_OK;
      }
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetLibAttr(TLIBATTR** out) override {
    if (out == nullptr) return E_POINTER;
    *out = new TLIBATTR{attributes_.libid, 0, SYS_WIN64, attributes_.major, attributes_.minor, 0};
    return S_OK;
  }
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc_string, DWORD* help_context,
                           BSTR* help_file) override {
    // Index -1 asks about the library itself; the others ask about the type at that position.
    if (index == -1) {
      SetText(name, attributes_.name);
      SetText(doc_string, attributes_.helpString);
      if (help_context != nullptr) *help_context = 0;
      SetText(help_file, attributes_.helpFile);
      return S_OK;
    }
    // The negative test comes first, because a negative index would turn into a huge number in the
    // cast.
    if (index < 0 || static_cast<std::size_t>(index) >= types.size()) return TYPE_E_ELEMENTNOTFOUND;
    return types[index]->GetDocumentation(MEMBERID_NIL, name, doc_string, help_context, help_file);
  }
  void ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

 private:
  LibraryAttributes attributes_;
};

// The three libraries and every type of them, built once on first use.
class Registry {
 public:
  // Relies on two imports in the table, in this order. Attributes keep string views and types keep
  // pointers into the table, so it must outlive the registry.
  Registry() {
    const TypeLibrary& own = DriverTypeLibrary();
    const TypeLibImport& ivi = own.imports[0];
    const TypeLibImport& ole = own.imports[1];
    driver = std::make_unique<Library>(LibraryAttributes{
        own.name, own.libid, own.majorVersion, own.minorVersion, own.helpString, own.helpFile});
    imported = std::make_unique<Library>(
        LibraryAttributes{ivi.name, ivi.libid, ivi.majorVersion, ivi.minorVersion, {}, {}});
    standard = std::make_unique<Library>(
        LibraryAttributes{ole.name, ole.libid, ole.majorVersion, ole.minorVersion, {}, {}});

    // Added first, so IUnknown has HREFTYPE 0. Enumerations, interfaces and classes follow: with
    // two enumerations, these get 1 and 2, and the first interface gets 3.
    Add(standard.get(), TKIND_INTERFACE)->unknown = true;
    for (const TypeLibEnum& e : own.enums) Add(driver.get(), TKIND_ENUM)->enumeration = &e;
    for (const TypeLibInterface& i : own.interfaces) {
      // An imported interface goes into the other library and takes its index there, while its
      // HREFTYPE still counts on across all libraries.
      Add(i.imported ? imported.get() : driver.get(), TKIND_INTERFACE)->interface = &i;
    }
    for (const TypeLibClass& c : own.classes) Add(driver.get(), TKIND_COCLASS)->coclass = &c;
    // Runs after all types are added, because Name reads the description pointers set above. For a
    // repeated name, emplace keeps the first entry.
    for (std::size_t ref = 0; ref < all.size(); ++ref) {
      byName.emplace(std::string(all[ref]->Name()), static_cast<HREFTYPE>(ref));
    }
  }

  // Throws std::out_of_range for an unknown name, so every base, parameter type and class
  // interface in the table must name a type of the table or IUnknown.
  HREFTYPE RefOf(std::string_view name) const { return byName.at(std::string(name)); }

  std::unique_ptr<Library> driver;
  std::unique_ptr<Library> imported;
  std::unique_ptr<Library> standard;
  std::vector<std::unique_ptr<TypeInfo>> all;  // by HREFTYPE

 private:
  // The index is the library's size before the push. Each TypeInfo has its own allocation, so the
  // raw pointers in the libraries stay valid while the vector grows.
  TypeInfo* Add(Library* library, TYPEKIND kind) {
    all.push_back(
        std::make_unique<TypeInfo>(library, static_cast<UINT>(library->types.size()), kind));
    library->types.push_back(all.back().get());
    return all.back().get();
  }

  std::unordered_map<std::string, HREFTYPE> byName;
};

const Registry& Types() {
  // The language makes the first use thread-safe. The constructor must not call anything that
  // comes back here, such as GetRefTypeOfImplType, while the object is still being built.
  static const Registry registry;
  return registry;
}

std::string_view TypeInfo::Name() const {
  if (enumeration != nullptr) return enumeration->name;
  if (interface != nullptr) return interface->name;
  if (coclass != nullptr) return coclass->name;
  // Only the entry marked unknown has none of the three descriptions.
  return "IUnknown";
}

GUID TypeInfo::Guid() const {
  if (enumeration != nullptr) return enumeration->guid;
  if (interface != nullptr) return interface->iid;
  if (coclass != nullptr) return coclass->clsid;
  return IUnknown::kIid;
}

// Walks up the bases and stops before IUnknown, whose three members the callers add themselves. If
// the base has 5 members and its own base has 4, the result is 9; an interface directly on
// IUnknown gives 0.
USHORT TypeInfo::InheritedCount() const {
  USHORT count = 0;
  for (std::string_view base = interface != nullptr ? interface->base : std::string_view();
       !base.empty() && base != "IUnknown";) {
    const TypeLibInterface* parent = FindInterface(base);
    count += static_cast<USHORT>(parent->members.size());
    base = parent->base;
  }
  return count;
}

// Searches only the interface's own members. For an inherited dispid the caller has to ask the
// base type's TypeInfo.
const TypeLibMember* TypeInfo::MemberOf(MEMBERID memid) const {
  if (interface == nullptr) return nullptr;
  for (const TypeLibMember& m : interface->members) {
    if (m.dispid == memid) return &m;
  }
  return nullptr;
}

HRESULT TypeInfo::GetTypeAttr(TYPEATTR** out) {
  if (out == nullptr) return E_POINTER;
  // Starts with zero counts and fills in below only what applies to the kind.
  auto* attr = new TYPEATTR{Guid(), 0, kind_, 0, 0, 0, 0, 0, 0, 0};
  constexpr USHORT kUnknownMembers = 3;
  if (enumeration != nullptr) {
    attr->cVars = static_cast<USHORT>(enumeration->values.size());
  } else if (interface != nullptr) {
    attr->cFuncs = static_cast<USHORT>(interface->members.size());
    // The one implemented type is the base, which GetRefTypeOfImplType returns for index 0.
    attr->cImplTypes = 1;
    // The table size includes inherited slots, while cFuncs does not. With 9 inherited and 5 own
    // members it is (3 + 9 + 5) * 8 = 136 bytes where pointers have 8 bytes.
    attr->cbSizeVft =
        static_cast<USHORT>((kUnknownMembers + InheritedCount() + attr->cFuncs) * kPointerSize);
    attr->wTypeFlags = TYPEFLAG_FOLEAUTOMATION;
  } else if (coclass != nullptr) {
    attr->cImplTypes = static_cast<USHORT>(coclass->interfaces.size());
    attr->wTypeFlags = TYPEFLAG_FCANCREATE;
  } else {
    attr->cbSizeVft = kUnknownMembers * kPointerSize;
  }
  *out = attr;
  return S_OK;
}

HRESULT TypeInfo::GetFuncDesc(UINT index, FUNCDESC** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (interface == nullptr || index >= interface->members.size()) return TYPE_E_ELEMENTNOTFOUND;
  const TypeLibMember& m = interface->members[index];
  // Indexed by the member's kind, so the order must follow the values of that enumeration.
  const INVOKEKIND kinds[] = {INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT};
  auto* desc = new FUNCDESC{};
  desc->memid = m.dispid;
  desc->funckind = FUNC_PUREVIRTUAL;
  desc->invkind = kinds[static_cast<int>(m.kind)];
  desc->callconv = CC_STDCALL;
  desc->cParams = static_cast<SHORT>(m.params.size());
  // The byte offset of the slot: IUnknown's three come first, then the inherited ones, then this
  // interface's. Index 1 after 9 inherited members is slot 13, byte 104 with 8-byte pointers.
  desc->oVft = static_cast<SHORT>((3 + InheritedCount() + index) * kPointerSize);
  desc->elemdescFunc.tdesc.vt = VT_HRESULT;
  // Zeroed, so the fields not set below are empty. A member without parameters still gets an array
  // of length 0, which ReleaseFuncDesc deletes in the same way.
  desc->lprgelemdescParam = new ELEMDESC[m.params.size()]{};
  for (std::size_t i = 0; i < m.params.size(); ++i) {
    const TypeLibParam& p = m.params[i];
    ELEMDESC& element = desc->lprgelemdescParam[i];
    element.paramdesc.wParamFlags = p.flags;
    // The described type, innermost first, then wrapped in the pointers it is passed through.
    TYPEDESC inner{nullptr, 0, p.vt};
    // The table writes an array of doubles as one combined VT; here it becomes VT_SAFEARRAY with a
    // separate element type.
    if (p.vt == (VT_R8 | VT_ARRAY)) {
      inner = {new TYPEDESC{nullptr, 0, VT_R8}, 0, VT_SAFEARRAY};
    } else if (!p.namedType.empty()) {
      const TYPEDESC named{nullptr, Types().RefOf(p.namedType), VT_USERDEFINED};
      // An interface is passed by pointer and gets a VT_PTR around its named type; another named
      // type, such as an enumeration, is used directly.
      inner = p.vt == VT_UNKNOWN ? TYPEDESC{new TYPEDESC(named), 0, VT_PTR} : named;
    }
    // An output adds one more pointer. An interface output thus becomes VT_PTR to VT_PTR to
    // VT_USERDEFINED, two heap nodes behind the one in the ELEMDESC.
    if ((p.flags & kParamOut) != 0) inner = {new TYPEDESC(inner), 0, VT_PTR};
    element.tdesc = inner;
  }
  *out = desc;
  return S_OK;
}

HRESULT TypeInfo::GetVarDesc(UINT index, VARDESC** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (enumeration == nullptr || index >= enumeration->values.size()) return TYPE_E_ELEMENTNOTFOUND;
  // Allocated on its own, because VARDESC only points to its value; ReleaseVarDesc deletes both.
  auto* value = new VARIANT{};
  value->vt = VT_I4;
  value->lVal = enumeration->values[index].value;
  *out = new VARDESC{kFirstConstant + static_cast<MEMBERID>(index), value,
                     ELEMDESC{TYPEDESC{nullptr, 0, VT_I4}, PARAMDESC{0}}, 0, VAR_CONST};
  return S_OK;
}

HRESULT TypeInfo::GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) {
  if (names == nullptr || count == nullptr) return E_POINTER;
  *count = 0;
  std::vector<std::string_view> found;
  if (const TypeLibMember* m = MemberOf(memid)) {
    // The member's name comes first, then those of its parameters. Parameters without a name are
    // skipped, so positions after the first need not match parameter numbers.
    found.push_back(m->name);
    for (const TypeLibParam& p : m->params) {
      if (!p.name.empty()) found.push_back(p.name);
    }
  } else if (enumeration != nullptr && memid >= kFirstConstant &&
             static_cast<std::size_t>(memid - kFirstConstant) < enumeration->values.size()) {
    // Reverses the numbering of GetVarDesc: 0x40000002 is the constant at index 2.
    found.push_back(enumeration->values[memid - kFirstConstant].name);
  } else {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  for (std::string_view name : found) {
    // A short array is no error: with max 2, a member with three named parameters gives its own
    // name and the first parameter's. The count says how many BSTRs the caller must free.
    if (*count == max) break;
    names[(*count)++] = BstrFromUtf8(name);
  }
  return S_OK;
}

HRESULT TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* out) {
  if (out == nullptr) return E_POINTER;
  // An interface has a single base, so only index 0 exists. IUnknown and enumerations fall through
  // to the error.
  if (interface != nullptr && index == 0) {
    *out = Types().RefOf(interface->base);
    return S_OK;
  }
  if (coclass != nullptr && index < coclass->interfaces.size()) {
    *out = Types().RefOf(coclass->interfaces[index]);
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfo::GetImplTypeFlags(UINT index, INT* flags) {
  if (flags == nullptr) return E_POINTER;
  // The interface listed first for a class is its default one, so the order in the table matters.
  if (coclass != nullptr && index < coclass->interfaces.size()) {
    *flags = index == 0 ? IMPLTYPEFLAG_FDEFAULT : 0;
    return S_OK;
  }
  if (interface != nullptr && index == 0) {
    *flags = 0;
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc_string,
                                   DWORD* help_context, BSTR* help_file) {
  std::string_view text = Name();
  std::string_view help;
  DWORD context = 0;
  // MEMBERID_NIL asks about the type itself. Only interfaces bring help text and a context here;
  // the other kinds answer with their name, an empty text and 0.
  if (memid == MEMBERID_NIL) {
    if (interface != nullptr) {
      help = interface->helpString;
      context = interface->helpContext;
    }
  } else if (const TypeLibMember* m = MemberOf(memid)) {
    text = m->name;
    help = m->helpString;
    context = m->helpContext;
  } else if (enumeration != nullptr && memid >= kFirstConstant &&
             static_cast<std::size_t>(memid - kFirstConstant) < enumeration->values.size()) {
    text = enumeration->values[memid - kFirstConstant].name;
  } else {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  SetText(name, text);
  SetText(doc_string, help);
  if (help_context != nullptr) *help_context = context;
  // The help file comes from the library that holds the type; the registry gives one only to the
  // driver's library.
  SetText(help_file, library_->Attributes().helpFile);
  return S_OK;
}

HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Checked against the types of all three libraries, since a reference may lead out of this one,
  // for example from a driver interface to its imported base.
  if (ref >= Types().all.size()) return TYPE_E_ELEMENTNOTFOUND;
  *out = Types().all[ref].get();
  return S_OK;
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** library, UINT* index) {
  if (library == nullptr) return E_POINTER;
  *library = library_;
  // The index is optional, the library is not.
  if (index != nullptr) *index = index_;
  return S_OK;
}

}  // namespace

// Gives out the registry's own library object; the caller's Release has no effect on it.
HRESULT LoadDriverTypeLib(ITypeLib** out) {
  if (out == nullptr) return E_POINTER;
  *out = Types().driver.get();
  return S_OK;
}

HRESULT GetClassTypeInfo(const CLSID& clsid, ITypeInfo** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The search by GUID below would also accept an interface's IID, so the class table is asked
  // first.
  if (FindClass(clsid) == nullptr) return TYPE_E_ELEMENTNOTFOUND;
  return Types().driver->GetTypeInfoOfGuid(clsid, out);
}

}  // namespace com
