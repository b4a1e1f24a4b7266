/*
 * Stands in for the IVI configuration store with COM objects that answer from a StoreContents held
 * in memory. RegisteredStore publishes the contents through a file-wide pointer and registers
 * CreateStore as the class factory, so code that creates the store by its class ID gets a Store.
 * From there a caller goes on to sessions and software modules, and from those to settings, names,
 * ranges and the hardware asset. Store and MakeModule read the shared contents at call time, while
 * the objects below them keep copies of the part they describe. Collections create their items
 * when asked, so fetching the same item twice gives two objects.
 */
#include "tests/support/config_store_fake.h"

#include <functional>
#include <memory>

namespace testing_support {
namespace {

// Borrowed from the RegisteredStore that is alive, and null outside its lifetime. Store and
// MakeModule use it without a null check, and a single pointer means one registered store at a
// time.
StoreContents* current = nullptr;

// Creates a ComObject<T> and hands it out as a plain T, which is why a local pointer is needed: a
// T** cannot be passed where a ComObject<T>** is wanted. The reference from CreateInstance passes
// to the caller.
template <class T, class... Args>
HRESULT Make(T** out, Args&&... args) {
  ComObject<T>* object = nullptr;
  HRESULT hr = ComObject<T>::CreateInstance(&object, std::forward<Args>(args)...);
  *out = object;
  return hr;
}

// By the COM rule for out parameters the new BSTR belongs to the caller, who frees it.
HRESULT Text(const std::string& s, BSTR* val) {
  *val = BstrFromUtf8(s);
  return S_OK;
}

// A collection of items made on demand, by 1-based index or (where given) by name.
template <class Interface, class Item>
class Collection : public ComObjectRoot, public Interface {
 public:
  using Maker = std::function<HRESULT(std::size_t index, Item** out)>;
  // The number of names is also the number of items, so even a collection without names needs one
  // entry per item. The maker receives a zero-based index.
  Collection(std::vector<std::string> names, Maker make) : names_(std::move(names)), make_(std::move(make)) {}
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<Collection, Interface>()};
    return table;
  }
  // The count of a collection interface that has one (CountedCollection).
  LONG Count() const { return static_cast<LONG>(names_.size()); }
  HRESULT get_Item(VARIANT index, Item** val) override {
    *val = nullptr;
    if (index.vt == VT_I4) {
      // With three items, indices 1 to 3 pass and reach the maker as 0 to 2, while 0 and 4 are
      // refused. Testing for less than 1 first keeps a negative index from becoming a huge
      // unsigned one in the cast.
      if (index.lVal < 1 || static_cast<std::size_t>(index.lVal) > names_.size()) return E_INVALIDARG;
      return make_(static_cast<std::size_t>(index.lVal - 1), val);
    }
    if (index.vt == VT_BSTR) {
      std::string name = Utf8FromBstr(index.bstrVal);
      // Names must match exactly, including case, and the first of two equal names wins.
      for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) return make_(i, val);
      }
    }
    // Reached by an unknown name and by any other VARIANT type; the item pointer is already null.
    return E_INVALIDARG;
  }

 private:
  std::vector<std::string> names_;
  Maker make_;
};

// Adds get_Count for collection interfaces that declare it. It stays apart from Collection because
// an override needs a matching base method, and the software module collection is built on plain
// Collection.
template <class Interface, class Item>
class CountedCollection : public Collection<Interface, Item> {
 public:
  using Collection<Interface, Item>::Collection;
  HRESULT get_Count(LONG* val) override {
    *val = this->Count();
    return S_OK;
  }
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<CountedCollection, Interface>()};
    return table;
  }
};

// A counted collection whose item i is a new ItemClass made from values[i].
template <class Interface, class Item, class ItemClass, class Value>
HRESULT ItemsOf(const std::vector<Value>& values, std::vector<std::string> names, Interface** val) {
  // Blank names keep the count right when the caller gives none: two ranges without names still
  // yield a count of 2 and the indices 1 and 2.
  if (names.empty()) names.resize(values.size());
  CountedCollection<Interface, Item>* c = nullptr;
  // The lambda holds its own copy of the values, since the collection can outlive the object whose
  // vector was passed in.
  HRESULT hr = Make(&c, std::move(names), [values](std::size_t i, Item** out) -> HRESULT {
    ComObject<ItemClass>* item = nullptr;
    HRESULT hr = ComObject<ItemClass>::CreateInstance(&item, values[i]);
    *out = item;
    return hr;
  });
  *val = c;
  return hr;
}

// One class serves all value types: each interface's get_Value takes a different pointer type, so
// the overloads below override one each and return the matching field of the setting.
class Setting : public ComObjectRoot, public IIviString, public IIviInteger, public IIviReal,
                public IIviBoolean, public IIviStructure {
 public:
  explicit Setting(StoreSetting s) : s_(std::move(s)) {}
  static std::span<const InterfaceEntry> InterfaceTable() {
    // IIviDataComponent is reachable through several bases, so its entry has to name the one to go
    // through, here IIviString.
    static const InterfaceEntry table[] = {
        InterfaceEntry::As<Setting, IIviString>(IIviDataComponent::kIid),
        InterfaceEntry::Of<Setting, IIviString>(), InterfaceEntry::Of<Setting, IIviInteger>(),
        InterfaceEntry::Of<Setting, IIviReal>(), InterfaceEntry::Of<Setting, IIviBoolean>()};
    // Every value interface is answered; the driver asks for the one its type names.
    return table;
  }
  HRESULT get_Name(BSTR* val) override { return Text(s_.name, val); }
  HRESULT get_Type(BSTR* val) override { return Text(s_.type, val); }
  HRESULT get_Value(BSTR* val) override { return Text(s_.text, val); }
  HRESULT get_Value(LONG* val) override {
    *val = s_.integer;
    return S_OK;
  }
  HRESULT get_Value(double* val) override {
    *val = s_.real;
    return S_OK;
  }
  // COM's true is VARIANT_TRUE, which is -1, so the bool cannot just be assigned.
  HRESULT get_Value(VARIANT_BOOL* val) override {
    *val = s_.boolean ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Needs a body because IIviStructure is a base; a single setting has no components to give.
  HRESULT get_DataComponents(IIviDataComponentCollection** val) override {
    *val = nullptr;
    return E_NOTIMPL;
  }

 private:
  StoreSetting s_;
};

// A data component that gives its name and type and nothing more.
class BareSetting : public ComObjectRoot, public IIviDataComponent {
 public:
  explicit BareSetting(StoreSetting s) : s_(std::move(s)) {}
  // With this single entry a query for IIviString or another value interface is refused, although
  // get_Type still names a type. Settings whose answers_type is false are served this way.
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<BareSetting, IIviDataComponent>()};
    return table;
  }
  HRESULT get_Name(BSTR* val) override { return Text(s_.name, val); }
  HRESULT get_Type(BSTR* val) override { return Text(s_.type, val); }

 private:
  StoreSetting s_;
};

using DataComponents = CountedCollection<IIviDataComponentCollection, IIviDataComponent>;

// The "Configurable Initial Settings" structure.
class SettingsStructure : public ComObjectRoot, public IIviStructure {
 public:
  explicit SettingsStructure(std::vector<StoreSetting> s) : settings_(std::move(s)) {}
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {
        InterfaceEntry::As<SettingsStructure, IIviStructure>(IIviDataComponent::kIid),
        InterfaceEntry::Of<SettingsStructure, IIviStructure>()};
    return table;
  }
  HRESULT get_Name(BSTR* val) override { return Text("Configurable Initial Settings", val); }
  HRESULT get_Type(BSTR* val) override { return Text("Structure", val); }
  HRESULT get_DataComponents(IIviDataComponentCollection** val) override {
    std::vector<std::string> names;
    // Names are gathered in the order of the settings, so index i means the same setting in both
    // lists.
    for (const auto& s : settings_) names.push_back(s.name);
    // Copied to a local so that the lambda can capture it by value; capturing this would leave the
    // collection pointing at a structure that may be released first.
    auto settings = settings_;
    DataComponents* c = nullptr;
    HRESULT hr = Make(&c, names, [settings](std::size_t i, IIviDataComponent** out) -> HRESULT {
      const StoreSetting& s = settings[i];
      if (!s.answers_type) {
        ComObject<BareSetting>* bare = nullptr;
        HRESULT hr = ComObject<BareSetting>::CreateInstance(&bare, s);
        *out = bare;
        return hr;
      }
      ComObject<Setting>* item = nullptr;
      HRESULT hr = ComObject<Setting>::CreateInstance(&item, s);
      // Leaves early so that a failed creation is not cast; the out pointer is still the null that
      // get_Item stored.
      if (FAILED(hr)) return hr;
      *out = static_cast<IIviString*>(item);
      return S_OK;
    });
    *val = c;
    return hr;
  }

 private:
  std::vector<StoreSetting> settings_;
};

// The settings sit one level down: this outer collection has a single item, the structure, whose
// own components are the settings.
HRESULT SettingsCollection(const std::vector<StoreSetting>& settings, IIviDataComponentCollection** val) {
  DataComponents* c = nullptr;
  // The maker ignores its index because get_Item lets nothing but 0 through for a list of one.
  HRESULT hr = Make(&c, std::vector<std::string>{"Configurable Initial Settings"},
                    [settings](std::size_t, IIviDataComponent** out) -> HRESULT {
                      ComObject<SettingsStructure>* s = nullptr;
                      HRESULT hr = ComObject<SettingsStructure>::CreateInstance(&s, settings);
                      *out = s;
                      return hr;
                    });
  *val = c;
  return hr;
}

class PhysicalName : public ComObjectRoot, public IIviPhysicalName {
 public:
  explicit PhysicalName(std::string n) : name_(std::move(n)) {}
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<PhysicalName, IIviPhysicalName>()};
    return table;
  }
  HRESULT get_Name(BSTR* val) override { return Text(name_, val); }
  HRESULT get_RCName(BSTR* val) override { return Text("", val); }

 private:
  std::string name_;
};

class Module : public ComObjectRoot, public IIviSoftwareModule {
 public:
  explicit Module(StoreModule m) : m_(std::move(m)) {}
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<Module, IIviSoftwareModule>()};
    return table;
  }
  HRESULT get_DataComponents(IIviDataComponentCollection** val) override {
    return SettingsCollection(m_.settings, val);
  }
  HRESULT get_PhysicalNames(IIviPhysicalNameCollection** val) override {
    // The list is passed twice, as the values the items are made from and as the names they are
    // found by, so a physical name can be fetched by index or by its own text.
    return ItemsOf<IIviPhysicalNameCollection, IIviPhysicalName, PhysicalName>(m_.physical_names,
                                                                              m_.physical_names, val);
  }

 private:
  StoreModule m_;
};

// Shared by the store's module collection and by a session's software module. The lookup happens
// at call time, so a name missing from the contents by then gives E_INVALIDARG and a null pointer.
HRESULT MakeModule(const std::string& name, IIviSoftwareModule** out) {
  *out = nullptr;
  auto it = current->modules.find(name);
  if (it == current->modules.end()) return E_INVALIDARG;
  ComObject<Module>* m = nullptr;
  HRESULT hr = ComObject<Module>::CreateInstance(&m, it->second);
  *out = m;
  return hr;
}

class Range : public ComObjectRoot, public IIviVirtualRange {
 public:
  explicit Range(StoreRange r) : r_(r) {}
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<Range, IIviVirtualRange>()};
    return table;
  }
  // The comma operator stores the value first and then yields S_OK as the result; the next two
  // getters do the same.
  HRESULT get_Min(LONG* v) override { return *v = r_.min, S_OK; }
  HRESULT get_Max(LONG* v) override { return *v = r_.max, S_OK; }
  HRESULT get_StartingPhysicalIndex(LONG* v) override { return *v = r_.start, S_OK; }

 private:
  StoreRange r_;
};

class VirtualName : public ComObjectRoot, public IIviVirtualName {
 public:
  explicit VirtualName(StoreVirtualName v) : v_(std::move(v)) {}
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<VirtualName, IIviVirtualName>()};
    return table;
  }
  HRESULT get_Name(BSTR* val) override { return Text(v_.name, val); }
  HRESULT get_MapTo(BSTR* val) override { return Text(v_.map_to, val); }
  HRESULT get_VirtualRanges(IIviVirtualRangeCollection** val) override {
    // Ranges have no names of their own, so the empty list makes ItemsOf fill in blank ones and
    // callers go by index.
    return ItemsOf<IIviVirtualRangeCollection, IIviVirtualRange, Range>(v_.ranges, {}, val);
  }

 private:
  StoreVirtualName v_;
};

class Asset : public ComObjectRoot, public IIviHardwareAsset {
 public:
  explicit Asset(std::string d) : d_(std::move(d)) {}
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<Asset, IIviHardwareAsset>()};
    return table;
  }
  HRESULT get_IOResourceDescriptor(BSTR* val) override { return Text(d_, val); }

 private:
  std::string d_;
};

class Session : public ComObjectRoot, public IIviDriverSession {
 public:
  explicit Session(StoreSession s) : s_(std::move(s)) {}
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<Session, IIviDriverSession>()};
    return table;
  }
  // Lets a test make one chosen getter fail: when failing_member equals the name passed in, the
  // call returns E_ACCESSDENIED and leaves the output untouched. The strings in the getters below
  // are therefore what a test has to write into failing_member.
  HRESULT Flag(const char* member, bool value, VARIANT_BOOL* val) {
    if (s_.failing_member == member) return E_ACCESSDENIED;
    *val = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_DriverSetup(BSTR* val) override { return Text(s_.driver_setup, val); }
  HRESULT get_Cache(VARIANT_BOOL* v) override { return Flag("Cache", s_.cache, v); }
  HRESULT get_InterchangeCheck(VARIANT_BOOL* v) override { return Flag("InterchangeCheck", s_.interchange, v); }
  HRESULT get_QueryInstrStatus(VARIANT_BOOL* v) override { return Flag("QueryInstrStatus", s_.query_status, v); }
  HRESULT get_RangeCheck(VARIANT_BOOL* v) override { return Flag("RangeCheck", s_.range_check, v); }
  HRESULT get_RecordCoercions(VARIANT_BOOL* v) override {
    return Flag("RecordCoercions", s_.record_coercions, v);
  }
  HRESULT get_Simulate(VARIANT_BOOL* v) override { return Flag("Simulate", s_.simulate, v); }
  HRESULT get_DataComponents(IIviDataComponentCollection** val) override {
    return SettingsCollection(s_.settings, val);
  }
  HRESULT get_HardwareAsset(IIviHardwareAsset** val) override {
    *val = nullptr;
    // A session without an asset is a success with a null pointer, so callers have to test the
    // pointer as well as the result.
    if (!s_.has_asset) return S_OK;
    ComObject<Asset>* a = nullptr;
    HRESULT hr = ComObject<Asset>::CreateInstance(&a, s_.descriptor);
    *val = a;
    return hr;
  }
  HRESULT get_VirtualNames(IIviVirtualNameCollection** val) override {
    *val = nullptr;
    // The same failure switch as in Flag, written out because this getter returns a collection and
    // not a flag.
    if (s_.failing_member == "VirtualNames") return E_ACCESSDENIED;
    return ItemsOf<IIviVirtualNameCollection, IIviVirtualName, VirtualName>(s_.virtual_names, {}, val);
  }
  HRESULT get_SoftwareModule(IIviSoftwareModule** val) override {
    *val = nullptr;
    // Three outcomes: no module set gives S_OK and null, a known name gives the module, and a name
    // absent from the contents gives MakeModule's E_INVALIDARG.
    return s_.module ? MakeModule(*s_.module, val) : S_OK;
  }

 private:
  StoreSession s_;
};

// Has no fields of its own; every method reads the registered contents, so a change a test makes
// to them is seen by a store that already exists.
class Store : public ComObjectRoot, public IIviConfigStore {
 public:
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<Store, IIviConfigStore>()};
    return table;
  }
  HRESULT get_ProcessDefaultLocation(BSTR* val) override { return Text(current->process_default_location, val); }
  HRESULT get_MasterLocation(BSTR* val) override { return Text(current->master_location, val); }
  // Loads nothing. It records the location so that a test can check which one was asked for, and a
  // forced failure leaves that record as it was.
  HRESULT Deserialize(BSTR location) override {
    if (current->deserialize_fails) return E_FAIL;
    current->deserialized_from = Utf8FromBstr(location);
    return S_OK;
  }
  HRESULT GetDriverSession(BSTR name, IIviDriverSession** val) override {
    *val = nullptr;
    auto it = current->sessions.find(Utf8FromBstr(name));
    if (it == current->sessions.end()) return E_INVALIDARG;
    ComObject<Session>* s = nullptr;
    // The session takes a copy, so later edits to the contents reach sessions opened afterwards
    // but not this one.
    HRESULT hr = ComObject<Session>::CreateInstance(&s, it->second);
    *val = s;
    return hr;
  }
  HRESULT get_SoftwareModules(IIviSoftwareModuleCollection** val) override {
    using Modules = Collection<IIviSoftwareModuleCollection, IIviSoftwareModule>;
    std::vector<std::string> names;
    for (const auto& [name, module] : current->modules) names.push_back(name);
    Modules* c = nullptr;
    // The names are a snapshot from the moment of this call, yet the module behind a name is
    // looked up when the item is fetched.
    HRESULT hr = Make(&c, names, [names](std::size_t i, IIviSoftwareModule** out) {
      return MakeModule(names[i], out);
    });
    *val = c;
    return hr;
  }
};

HRESULT CreateStore(REFIID iid, void** out) {
  ComObject<Store>* s = nullptr;
  HRESULT hr = ComObject<Store>::CreateInstance(&s);
  if (FAILED(hr)) return hr;
  // The creation reference keeps the object alive during the query. After the release below, the
  // reference from a successful query is what holds it, and after a refused interface the object
  // goes away.
  hr = s->QueryInterface(iid, out);
  s->Release();
  return hr;
}

}  // namespace

// The contents are borrowed, so they must outlive this object. The pointer is set before the class
// is registered, because a store could be created as soon as registration is done.
RegisteredStore::RegisteredStore(StoreContents& contents) {
  current = &contents;
  cookie_ = RegisterComClass({CLSID_IviConfigStore, "IviConfigServer.IviConfigStore.1", &CreateStore, {}});
}

// Undoes the constructor in reverse: first no new store can be created, then the pointer is
// cleared. Stores and module collections handed out earlier must not be used past this point, as
// their methods read that pointer.
RegisteredStore::~RegisteredStore() {
  UnregisterComClass(cookie_);
  current = nullptr;
}

}  // namespace testing_support
