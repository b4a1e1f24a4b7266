// Reading the IVI Configuration Store at Initialize: the driver session, its virtual names, the
// configurable initial settings and the published physical names.
#include "driver/framework/driver.h"
#include "platform/com/classes.h"

namespace {

// A 1-based index as a collection argument.
VARIANT Index(LONG i) {
  // VT_I4 holds no allocation, so the caller can pass this temporary and never has to call
  // VariantClear on it.
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = i;
  return v;
}


// Reads a BSTR property into UTF-8.
template <class I>
HRESULT ReadText(I* object, HRESULT (I::*get)(BSTR*), std::string* out) {
  // On failure *out keeps its old content, and the HRESULT of the getter goes back unchanged.
  Bstr text;
  HRESULT hr = (object->*get)(text.Put());
  if (SUCCEEDED(hr)) *out = text.Utf8();
  return hr;
}

// Most indexes one virtual-name range may expand to.
constexpr long long kMaxRangeIndexes = 65536;

}  // namespace

// Creates the store object, chooses the file location and deserializes it. *out is filled only
// after Deserialize has succeeded; on an earlier failure it stays null and the ComPtr locals
// release what was obtained.
HRESULT OpenConfigStore(IIviConfigStore** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  ComPtr<IUnknown> unknown;
  HRESULT hr = CoCreateInstance(CLSID_IviConfigStore, nullptr, CLSCTX_ALL, IID_IUnknown, unknown.PutVoid());
  if (FAILED(hr)) return hr;
  // Only IUnknown was requested at creation, so OleRun can put the object into the running state
  // before the store interface is queried.
  hr = OleRun(unknown.Get());
  if (FAILED(hr)) return hr;
  ComPtr<IIviConfigStore> store;
  hr = unknown.As(&store);
  if (FAILED(hr)) return hr;
  Bstr location;
  hr = store->get_ProcessDefaultLocation(location.Put());
  if (FAILED(hr)) return hr;
  // A location set for this process takes precedence. An empty one means none was set, and the
  // master location is read instead; SysStringLen also gives 0 for a null BSTR.
  if (SysStringLen(location.Get()) == 0) {
    hr = store->get_MasterLocation(location.Put());
    if (FAILED(hr)) return hr;
  }
  hr = store->Deserialize(location.Get());
  if (FAILED(hr)) return hr;
  *out = store.Detach();
  return S_OK;
}

// A name that is not found is no error: the answer is S_OK with a null *out, so callers must test
// the pointer and not just the HRESULT.
HRESULT FindDriverSession(IIviConfigStore* store, BSTR name, IIviDriverSession** out) {
  if (store == nullptr || name == nullptr || out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (FAILED(store->GetDriverSession(name, out))) *out = nullptr;
  return S_OK;
}

// Follows the convention of FindDriverSession: a module or a module collection that cannot be
// obtained gives S_OK and a null *out. Only null arguments fail.
HRESULT FindSoftwareModule(IIviSoftwareModule** out, IIviConfigStore* store, BSTR name) {
  if (store == nullptr || name == nullptr || out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  ComPtr<IIviSoftwareModuleCollection> modules;
  if (FAILED(store->get_SoftwareModules(modules.Put())) || !modules) return S_OK;
  VARIANT by_name;
  // This VARIANT must not be cleared afterwards, because VariantClear would free the BSTR that
  // belongs to the caller.
  VariantInit(&by_name);
  by_name.vt = VT_BSTR;
  by_name.bstrVal = name;  // borrowed for the call
  if (FAILED(modules->get_Item(by_name, out))) *out = nullptr;
  return S_OK;
}

// Copies one session's configuration into the driver: name maps, resource descriptor, the six
// flags and last the setup string, which ProcessDriverSetup parses. The first failure ends the
// load, and members set before it keep their new values.
HRESULT CDriver::LoadDriverConfiguration(IIviDriverSession* session) {
  if (session == nullptr) return ReportInvalidValue("LoadDriverConfiguration", "pDriverSession", LONG{0});
  HRESULT hr = LoadVirtualNames(session);
  if (FAILED(hr)) return hr;
  // Cleared first, so that a session without a hardware asset ends with an empty descriptor
  // instead of the one from an earlier load.
  resourceDescriptor.clear();
  ComPtr<IIviHardwareAsset> asset;
  hr = session->get_HardwareAsset(asset.Put());
  if (FAILED(hr)) return hr;
  if (asset) {
    hr = ReadText(asset.Get(), &IIviHardwareAsset::get_IOResourceDescriptor, &resourceDescriptor);
    if (FAILED(hr)) return hr;
  }
  // Pairs each session getter with the driver flag it fills, so one loop does the reading, the
  // error check and the conversion. A further flag needs only a further row.
  const std::pair<HRESULT (IIviDriverSession::*)(VARIANT_BOOL*), bool CDriver::*> flags[] = {
      {&IIviDriverSession::get_Cache, &CDriver::cache},
      {&IIviDriverSession::get_InterchangeCheck, &CDriver::interchangeCheck},
      {&IIviDriverSession::get_QueryInstrStatus, &CDriver::queryInstrumentStatus},
      {&IIviDriverSession::get_RangeCheck, &CDriver::rangeCheck},
      {&IIviDriverSession::get_RecordCoercions, &CDriver::recordCoercions},
      {&IIviDriverSession::get_Simulate, &CDriver::simulate},
  };
  for (const auto& [get, flag] : flags) {
    VARIANT_BOOL value = 0;
    hr = (session->*get)(&value);
    if (FAILED(hr)) return hr;
    this->*flag = value != 0;
  }
  std::string setup;
  hr = ReadText(session, &IIviDriverSession::get_DriverSetup, &setup);
  if (FAILED(hr)) return hr;
  return ProcessDriverSetup(setup);
}

// Rebuilds both name maps from nothing. A failure part way returns at once and leaves the pairs
// stored so far.
HRESULT CDriver::LoadVirtualNames(IIviDriverSession* session) {
  virtualToPhysical.clear();
  physicalToVirtual.clear();
  ComPtr<IIviVirtualNameCollection> names;
  HRESULT hr = session->get_VirtualNames(names.Put());
  // Success with a null collection means the session has no virtual names; hr is then a success
  // code and both maps stay empty.
  if (FAILED(hr) || !names) return hr;
  LONG count = 0;
  hr = names->get_Count(&count);
  if (FAILED(hr)) return hr;
  // Keys are lower-cased because GetPhysicalName and GetVirtualName search that way, while values
  // keep their spelling. A repeated key is overwritten: if A and B both map to CH1, the reverse
  // lookup of CH1 gives B, the later one.
  auto store_pair = [&](const std::string& virtual_name, const std::string& physical_name) {
    virtualToPhysical[LowerCase(virtual_name)] = physical_name;
    physicalToVirtual[LowerCase(physical_name)] = virtual_name;
  };
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<IIviVirtualName> item;
    hr = names->get_Item(Index(i), item.Put());
    if (FAILED(hr)) return hr;
    if (!item) return E_POINTER;
    std::string name, map_to;
    ComPtr<IIviVirtualRangeCollection> ranges;
    if (FAILED(hr = ReadText(item.Get(), &IIviVirtualName::get_Name, &name)) ||
        FAILED(hr = ReadText(item.Get(), &IIviVirtualName::get_MapTo, &map_to)) ||
        FAILED(hr = item->get_VirtualRanges(ranges.Put()))) {
      return hr;
    }
    LONG range_count = 0;
    if (ranges && FAILED(hr = ranges->get_Count(&range_count))) return hr;
    // Without ranges the name stands for itself and maps one to one, with no index appended.
    if (range_count <= 0) {
      store_pair(name, map_to);
      continue;
    }
    for (LONG r = 1; r <= range_count; ++r) {
      ComPtr<IIviVirtualRange> range;
      hr = ranges->get_Item(Index(r), range.Put());
      if (FAILED(hr)) return hr;
      if (!range) return E_POINTER;
      LONG min = 0, max = 0, start = 0;
      if (FAILED(hr = range->get_Min(&min)) || FAILED(hr = range->get_Max(&max)) ||
          FAILED(hr = range->get_StartingPhysicalIndex(&start))) {
        return hr;
      }
      // 64-bit arithmetic: a range may not run away or leave the 32-bit physical indexes.
      long long first = min, last = max;
      // A range with max below min skips these checks and adds nothing, since the loop below does
      // not run either. The limit counts both ends: 0 to 65535 is 65536 indexes and passes, 0 to
      // 65536 is refused before any pair of that range is stored.
      if (last >= first) {
        long long last_physical = last - first + start;
        if (last - first + 1 > kMaxRangeIndexes || last_physical > std::numeric_limits<LONG>::max()) {
          return ReportInvalidValue("LoadVirtualNames", "VirtualRange",
                                    FormatC("%s%d-%d", name.c_str(), min, max));
        }
      }
      // For name CH, target Channel, min 1, max 4 and start 0, this stores CH1 to Channel0 up to
      // CH4 to Channel3. The 64-bit counter can step past a max of 2147483647, so the loop ends
      // there too.
      for (long long k = first; k <= last; ++k) {
        store_pair(FormatC("%s%lld", name.c_str(), k),
                   FormatC("%s%lld", map_to.c_str(), k - first + start));
      }
    }
  }
  return S_OK;
}

namespace {

// The "Configurable Initial Settings" structure of a data component collection, or null.
HRESULT FindSettings(IIviDataComponentCollection* components, ComPtr<IIviStructure>* out) {
  // A missing collection, a missing entry and an entry that is no structure all give S_OK with an
  // empty *out. The callers therefore ignore the result and test only the pointer.
  if (components == nullptr) return S_OK;
  Bstr name(std::string("Configurable Initial Settings"));
  VARIANT by_name;
  VariantInit(&by_name);
  by_name.vt = VT_BSTR;
  by_name.bstrVal = name.Get();
  ComPtr<IIviDataComponent> component;
  if (FAILED(components->get_Item(by_name, component.Put())) || !component) return S_OK;
  if (FAILED(component.As(out))) out->Reset();
  return S_OK;
}

}  // namespace

// Settings are optional, so a session without them succeeds. Values are written over those already
// in initialSettings; when LoadModuleInitialSettings runs as well, the later of the two calls wins
// for a shared name.
HRESULT CDriver::LoadSessionInitialSettings(IIviDriverSession* session) {
  if (session == nullptr) {
    return ReportInvalidValue("LoadDriverConfiguration", "spDriverSession", LONG{0});
  }
  ComPtr<IIviDataComponentCollection> components;
  if (FAILED(session->get_DataComponents(components.Put()))) return S_OK;
  ComPtr<IIviStructure> settings;
  FindSettings(components.Get(), &settings);
  return settings ? LoadConfigurableInitialSettings(settings.Get()) : S_OK;
}

// Does for a software module what LoadSessionInitialSettings does for a session, into the same
// initialSettings map.
HRESULT CDriver::LoadModuleInitialSettings(IIviSoftwareModule* module) {
  if (module == nullptr) {
    return ReportInvalidValue("LoadConfigurableInitialSettings", "spSoftwareModule", LONG{0});
  }
  ComPtr<IIviDataComponentCollection> components;
  if (FAILED(module->get_DataComponents(components.Put()))) return S_OK;
  ComPtr<IIviStructure> settings;
  FindSettings(components.Get(), &settings);
  return settings ? LoadConfigurableInitialSettings(settings.Get()) : S_OK;
}

// Turns each scalar component into a Variant of the matching type and files it under its name. An
// error ends the load before the model is applied, though entries already stored remain.
HRESULT CDriver::LoadConfigurableInitialSettings(IIviStructure* settings) {
  if (settings == nullptr) {
    return ReportInvalidValue("LoadConfigurableInitialSettings", "spConfigSettings", LONG{0});
  }
  ComPtr<IIviDataComponentCollection> components;
  HRESULT hr = settings->get_DataComponents(components.Put());
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (components && FAILED(hr = components->get_Count(&count))) return hr;
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<IIviDataComponent> item;
    hr = components->get_Item(Index(i), item.Put());
    if (FAILED(hr)) return hr;
    if (!item) return E_POINTER;
    std::string name, type;
    if (FAILED(hr = ReadText(item.Get(), &IIviDataComponent::get_Name, &name)) ||
        FAILED(hr = ReadText(item.Get(), &IIviDataComponent::get_Type, &type))) {
      return hr;
    }
    // GetInitialSetting lower-cases the name it is asked for, so the key must be lower case here;
    // " Model " is filed as "model".
    std::string key = LowerCase(Trim(name));
    type = LowerCase(type);
    Variant value;
    VARIANT* v = value.Get();
    if (type == "string") {
      ComPtr<IIviString> s;
      // A component whose declared type does not match the interface it offers stops the whole
      // load.
      if (FAILED(item.As(&s))) return E_POINTER;
      v->vt = VT_BSTR;
      hr = s->get_Value(&v->bstrVal);
    } else if (type == "integer") {
      ComPtr<IIviInteger> n;
      if (FAILED(item.As(&n))) return E_POINTER;
      v->vt = VT_I4;
      hr = n->get_Value(&v->lVal);
    } else if (type == "real") {
      ComPtr<IIviReal> r;
      if (FAILED(item.As(&r))) return E_POINTER;
      v->vt = VT_R8;
      hr = r->get_Value(&v->dblVal);
    } else if (type == "boolean") {
      ComPtr<IIviBoolean> b;
      if (FAILED(item.As(&b))) return E_POINTER;
      VARIANT_BOOL flag = 0;
      hr = b->get_Value(&flag);
      // Stored as the integer -1 or 0, which VariantChangeType turns into VARIANT_TRUE or
      // VARIANT_FALSE when GetInitialSettingBool asks for it.
      v->vt = VT_I2;
      v->iVal = flag != 0 ? -1 : 0;
    } else {
      continue;  // structures, API references and other kinds are not settings
    }
    if (FAILED(hr)) return hr;
    initialSettings[key] = value;
  }
  // Runs after the loop because the model entry may stand anywhere in the collection.
  ApplyInitialModelSetting();
  return S_OK;
}

// The module must not be null. Names are added to those already held, without clearing, and
// GetQualifiedPhysicalName later tests for membership.
HRESULT CDriver::LoadPhysicalNames(IIviSoftwareModule* module) {
  ComPtr<IIviPhysicalNameCollection> names;
  HRESULT hr = module->get_PhysicalNames(names.Put());
  if (FAILED(hr) || !names) return hr;
  LONG count = 0;
  hr = names->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<IIviPhysicalName> item;
    hr = names->get_Item(Index(i), item.Put());
    if (FAILED(hr)) return hr;
    if (!item) return E_POINTER;
    std::string name;
    hr = ReadText(item.Get(), &IIviPhysicalName::get_Name, &name);
    if (FAILED(hr)) return hr;
    publishedPhysicalNames.insert(name);
  }
  return S_OK;
}
