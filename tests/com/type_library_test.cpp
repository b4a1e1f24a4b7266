// The compiled-in type library: DISPIDs by the depth-and-position rule, the enumerations with
// their order quirks, the classes, the imports, and the same facts read through ITypeLib,
// ITypeInfo and IProvideClassInfo2.
#include "driver/com/type_library.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "driver/com/gen_interfaces.h"
#include "driver/com/type_info.h"
#include "tests/com/catalogue_driver.h"

namespace {

using com::MemberKind;

// Checks the driver's type library twice: first as the plain tables behind com::DriverTypeLibrary,
// then through the COM type-information interfaces that a client would use. The table tests pin
// identifiers, member order, counts, enumeration values and class contents. The COM tests load the
// library, walk from it to types, functions and constants, and check the same facts there.
// Descriptors obtained on that walk belong to the object that returned them and go back to it
// after their last use. Table lookups need the member kind besides the name, because a property's
// get and put are separate members with one name.
const com::TypeLibMember* Find(std::string_view interface_name, std::string_view name,
                               MemberKind kind) {
  const com::TypeLibInterface* entry = com::FindInterface(interface_name);
  if (entry == nullptr) return nullptr;
  for (const auto& m : entry->members) {
    if (m.name == name && m.kind == kind) return &m;
  }
  return nullptr;
}

constexpr auto kGet = MemberKind::kPropertyGet;
constexpr auto kPut = MemberKind::kPropertyPut;
constexpr auto kMethod = MemberKind::kMethod;

// The high word is 0x6000 plus the interface's depth below IUnknown: IZELKScanner derives from
// IIviDriver and gets 0x6002, while those directly under IUnknown get 0x6001. The low word is the
// function's index in its own interface. A put takes up an index but carries its get's id: List
// occupies 10 and 11, both answer 0x6002000A, and Dmm follows at 0x6002000C.
TEST(TypeLibraryTest, DispidsFollowDepthAndPositionAndPutsShareTheirGet) {
  struct Case {
    const char* interface_name;
    const char* member;
    MemberKind kind;
    std::uint32_t dispid;
  };
  // Cases far down an interface are the most telling, since one member added, lost or moved above
  // them shifts their number. For a trigger source, Configure is 0, Delay 1 and 2, Filter 3 and 4,
  // EventId 5 and 6, so Detection is 7.
  const Case cases[] = {
      {"IZELKScanner", "Abort", kMethod, 0x60020000},
      {"IZELKScanner", "List", kGet, 0x6002000A},
      {"IZELKScanner", "List", kPut, 0x6002000A},
      {"IZELKScanner", "Dmm", kGet, 0x6002000C},
      {"IZELKScanner", "Delay", kPut, 0x60020010},
      {"IZELKScanner", "CurrentScanStep", kGet, 0x60020012},
      {"IZELKScanner", "ScanState", kGet, 0x60020015},
      {"IZELKScannerSwitch", "Channels", kGet, 0x60010003},
      {"IZELKScannerSwitchChannels", "Name", kGet, 0x60010002},
      {"IZELKScannerDmm", "Range", kPut, 0x60010008},
      {"IZELKScannerDmm", "Configuration", kGet, 0x6001000C},
      {"IZELKScannerDmm", "FunctionOption", kPut, 0x60010011},
      {"IZELKScannerDmmAC", "FrequencyMin", kGet, 0x60010003},
      {"IZELKScannerDmmAdvanced", "PowerlineFrequency", kPut, 0x60010004},
      {"IZELKScannerDmmConfiguration", "Exists", kMethod, 0x60010004},
      {"IZELKScannerDmmConfiguration", "List", kGet, 0x60010006},
      {"IZELKScannerDmmLimit", "Dest", kPut, 0x60010004},
      {"IZELKScannerDmmTemperature", "IsReferenceJunction", kPut, 0x60010005},
      {"IZELKScannerDmmTemperatureRTD", "Type", kGet, 0x60010009},
      {"IZELKScannerDmmTemperatureThermistor", "C", kPut, 0x60010006},
      {"IZELKScannerDmmTemperatureThermocouple", "Type", kPut, 0x60010005},
      {"IZELKScannerSystem", "SystemInventory", kGet, 0x60010007},
      {"IZELKScannerSystemTrigger", "Sources", kGet, 0x60010005},
      {"IZELKScannerEventLog", "OverflowMode", kPut, 0x60010005},
      {"IZELKScannerSystemTime", "IsSynchronized", kGet, 0x60010002},
      {"IZELKScannerEvents", "WiredOrBiasMode", kPut, 0x60010004},
      {"IZELKScannerArmSources", "OrEnabled", kGet, 0x60010004},
      {"IZELKScannerArmAlarm", "Enabled", kPut, 0x60010001},
      {"IZELKScannerArmAlarm", "Period", kGet, 0x60010007},
      {"IZELKScannerArmAlarm", "Period", kPut, 0x60010007},
      {"IZELKScannerTriggerAlarm", "Enabled", kPut, 0x60010001},
      {"IZELKScannerTriggerSource", "Detection", kGet, 0x60010007},
      {"IZELKScannerArmSource", "EventId", kPut, 0x60010007},
      {"IZELKScannerEvent", "Slope", kGet, 0x60010007},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interface_name) + "." + c.member);
    const com::TypeLibMember* m = Find(c.interface_name, c.member, c.kind);
    // Fatal, because the next line dereferences the result. The trace above names the interface
    // and member that was not found.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(m->dispid), c.dispid);
  }
}

// SelfTest and ErrorQuery free the text a caller hands them: their message is [in, out], their
// number [out].
TEST(TypeLibraryTest, TheInherentMessagesAreInAndOut) {
  for (const char* name : {"SelfTest", "ErrorQuery"}) {
    SCOPED_TRACE(name);
    // IIviDriverUtility is one of the imported interfaces, so this also shows that the tables
    // describe parameters of imported members and not just the driver's own.
    const com::TypeLibMember* m = Find("IIviDriverUtility", name, kMethod);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->params.size(), 2u);
    EXPECT_EQ(m->params[0].flags, com::kParamOut);
    EXPECT_EQ(m->params[1].vt, VT_BSTR);
    EXPECT_EQ(m->params[1].flags, com::kParamIn | com::kParamOut);
  }
}

// The members whose order differs from the library facades' and item classes' own.
TEST(TypeLibraryTest, MembersKeepTheInterfaceOrder) {
  // Turns an interface into its vtable order as text, with the prefix separating the two halves of
  // a property. The name has to exist in the library, since the lookup result is used directly.
  auto names = [](std::string_view interface_name) {
    std::vector<std::string> out;
    for (const auto& m : com::FindInterface(interface_name)->members) {
      out.push_back(std::string(m.kind == kPut   ? "put_"
                                : m.kind == kGet ? "get_"
                                                 : "") +
                    std::string(m.name));
    }
    return out;
  };
  using V = std::vector<std::string>;
  // Order is part of the binary contract: clients call through vtable slots and the ids are
  // derived from the same positions. Swapping two entries would send a client to the wrong method
  // without any error.
  EXPECT_EQ(names("IZELKScannerDmmTemperatureRTD"),
            (V{"Configure", "get_Alpha", "put_Alpha", "get_Resistance", "put_Resistance",
               "get_Beta", "put_Beta", "get_Delta", "put_Delta", "get_Type", "put_Type"}));
  const V characteristics = names("IZELKScannerSwitchChannelCharacteristics");
  // Fatal so that the fixed positions below stay inside the vector. Positions 6, 12 and 13 are the
  // ones pinned here, the last being the final slot.
  ASSERT_EQ(characteristics.size(), 14u);
  EXPECT_EQ(characteristics[6], "get_Impedance");
  EXPECT_EQ(characteristics[12], "get_WireMode");
  EXPECT_EQ(characteristics[13], "get_DCVoltageMax");
  EXPECT_EQ(names("IZELKScannerTriggerSource"),
            (V{"Configure", "get_Delay", "put_Delay", "get_Filter", "put_Filter", "get_EventId",
               "put_EventId", "get_Detection", "put_Detection"}));
  // Arm and trigger alarms are separate interfaces with an identical layout, so one expected list
  // serves both.
  for (const char* alarm : {"IZELKScannerArmAlarm", "IZELKScannerTriggerAlarm"}) {
    EXPECT_EQ(names(alarm), (V{"Configure", "get_Enabled", "put_Enabled", "get_TimeSeconds",
                               "put_TimeSeconds", "get_TimeFraction", "put_TimeFraction",
                               "get_Period", "put_Period", "get_RepeatCount", "put_RepeatCount"}))
        << alarm;
  }
  EXPECT_EQ(names("IZELKScannerEvent").front(), "Configure");
}

TEST(TypeLibraryTest, InterfacesTheirCountsAndBases) {
  const com::TypeLibrary& library = com::DriverTypeLibrary();
  // The numbers count functions, not properties, so a readable and writable property counts twice.
  // An alarm has 11: Configure and five get and put pairs.
  const std::map<std::string_view, std::size_t> counts = {
      {"IZELKScanner", 22},
      {"IZELKScannerSwitch", 4},
      {"IZELKScannerSwitchChannels", 3},
      {"IZELKScannerSwitchChannel", 5},
      {"IZELKScannerSwitchChannelCharacteristics", 14},
      {"IZELKScannerDmm", 19},
      {"IZELKScannerDmmAC", 5},
      {"IZELKScannerDmmAdvanced", 6},
      {"IZELKScannerDmmFrequency", 2},
      {"IZELKScannerDmmTemperature", 7},
      {"IZELKScannerDmmTemperatureRTD", 11},
      {"IZELKScannerDmmTemperatureThermistor", 8},
      {"IZELKScannerDmmTemperatureThermocouple", 7},
      {"IZELKScannerDmmTrigger", 2},
      {"IZELKScannerDmmConfiguration", 7},
      {"IZELKScannerDmmMath", 4},
      {"IZELKScannerDmmLimit", 6},
      {"IZELKScannerSystem", 8},
      {"IZELKScannerSystemArm", 4},
      {"IZELKScannerArmAlarms", 4},
      {"IZELKScannerArmAlarm", 11},
      {"IZELKScannerArmSources", 6},
      {"IZELKScannerArmSource", 9},
      {"IZELKScannerSystemTrigger", 6},
      {"IZELKScannerTriggerAlarms", 4},
      {"IZELKScannerTriggerAlarm", 11},
      {"IZELKScannerTriggerSources", 3},
      {"IZELKScannerTriggerSource", 9},
      {"IZELKScannerEventLog", 7},
      {"IZELKScannerSystemTime", 3},
      {"IZELKScannerEvents", 6},
      {"IZELKScannerEvent", 9}};
  std::size_t own = 0;
  std::size_t imported = 0;
  for (const com::TypeLibInterface& i : library.interfaces) {
    SCOPED_TRACE(std::string(i.name));
    if (i.imported) {
      // As long as none of the driver's own interfaces has been seen, the imported ones form an
      // unbroken block at the front. Both totals are checked after the loop.
      EXPECT_EQ(own, 0u) << "the imported ones come first";
      ++imported;
      continue;
    }
    ++own;
    // An unknown name has to stop the test here, because at() on the next line would throw for it.
    ASSERT_EQ(counts.count(i.name), 1u);
    EXPECT_EQ(i.members.size(), counts.at(i.name));
    EXPECT_EQ(i.base, i.name == "IZELKScanner" ? "IIviDriver" : "IUnknown");
  }
  // The loop judges just the interfaces it meets, so a missing one would go unnoticed without this
  // total. It equals the number of entries in the map above.
  EXPECT_EQ(own, 32u);
  EXPECT_EQ(imported, 5u);
  // Looked up by interface id this time, not by name. An imported interface can also have a base
  // other than IUnknown.
  EXPECT_EQ(com::FindInterface(IIviDriverIdentity::kIid)->base, "IIviComponentIdentity");
}

TEST(TypeLibraryTest, EnumerationsInLibraryOrderWithTheirQuirks) {
  const com::TypeLibrary& library = com::DriverTypeLibrary();
  ASSERT_EQ(library.enums.size(), 18u);
  EXPECT_EQ(library.enums.front().name, "ZELKScannerDmmFunctionEnum");
  EXPECT_EQ(library.enums.back().name, "ZELKScannerErrorCodesEnum");
  // Collects names and values in stored order. An unknown enumeration gives an empty list.
  auto values = [&](std::string_view name) {
    std::vector<std::pair<std::string, std::int32_t>> out;
    for (const auto& e : library.enums) {
      if (e.name != name) continue;
      for (const auto& v : e.values) out.emplace_back(std::string(v.name), v.value);
    }
    return out;
  };
  const auto transducer = values("ZELKScannerDmmTransducerTypeEnum");
  ASSERT_EQ(transducer.size(), 5u);
  // The three-wire constant is 1001 but stands before the four-wire one, which is 4. The list
  // therefore keeps declaration order, and sorting it by value would break this.
  EXPECT_EQ(transducer[3],
            std::make_pair(std::string("ZELKScannerDmmTransducerType3WireRtd"), 1001));
  EXPECT_EQ(transducer[4], std::make_pair(std::string("ZELKScannerDmmTransducerType4WireRtd"), 4));
  for (const auto& [name, value] : values("ZELKScannerDmmSampleLimitDestEnum")) {
    EXPECT_NE(value, 1002) << "no constant for line 2";
  }
  EXPECT_EQ(values("ZELKScannerDmmApertureTimeUnitsEnum").front().first,
            "ZELKScannerApertureSeconds");
  EXPECT_EQ(values("ZELKScannerDmmThermocoupleTypeEnum").back(),
            std::make_pair(std::string("ZELKScannerDmmThermocoupleTypeV"), 13));
  // Values are stored as signed 32-bit numbers, so an HRESULT with its top bit set is negative
  // there and the expected constant needs the cast.
  EXPECT_EQ(values("ZELKScannerErrorCodesEnum").back().second,
            static_cast<std::int32_t>(0x80044001));
  // The declarations and the metadata agree.
  EXPECT_EQ(ZELKScannerDmmSampleLimitDestNone, -1);
  EXPECT_EQ(E_ZELKSCANNER_IO_TIMEOUT, static_cast<LONG>(0x80044215));
}

TEST(TypeLibraryTest, ClassesAndTheirInterfaces) {
  const com::TypeLibrary& library = com::DriverTypeLibrary();
  ASSERT_EQ(library.classes.size(), 7u);
  const com::TypeLibClass* driver = com::FindClass(CLSID_ZELKScanner);
  ASSERT_NE(driver, nullptr);
  // Fatal because position 29, the last of 30, is read below.
  ASSERT_EQ(driver->interfaces.size(), 30u);
  // The first place matters: the class information test at the end finds this same interface at
  // index 0, marked as the default.
  EXPECT_EQ(driver->interfaces[0], "IZELKScanner");
  EXPECT_EQ(driver->interfaces[1], "IIviDriver");
  EXPECT_EQ(driver->interfaces[29], "IZELKScannerDmmLimit");
  const com::TypeLibClass* channel = com::FindClass(CLSID_ZELKScannerSwitchChannel);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(std::vector<std::string_view>(channel->interfaces.begin(), channel->interfaces.end()),
            (std::vector<std::string_view>{"IZELKScannerSwitchChannel",
                                           "IZELKScannerSwitchChannelCharacteristics"}));
  // The five item classes, with the driver and channel classes above, account for all seven
  // classes in the library.
  const std::pair<CLSID, std::string_view> items[] = {
      {CLSID_ZELKScannerEvent, "IZELKScannerEvent"},
      {CLSID_ZELKScannerTriggerAlarm, "IZELKScannerTriggerAlarm"},
      {CLSID_ZELKScannerTriggerSource, "IZELKScannerTriggerSource"},
      {CLSID_ZELKScannerArmAlarm, "IZELKScannerArmAlarm"},
      {CLSID_ZELKScannerArmSource, "IZELKScannerArmSource"}};
  for (const auto& [clsid, only] : items) {
    const com::TypeLibClass* c = com::FindClass(clsid);
    ASSERT_NE(c, nullptr) << only;
    ASSERT_EQ(c->interfaces.size(), 1u);
    EXPECT_EQ(c->interfaces[0], only);
  }
}

// ---- The same through ITypeLib / ITypeInfo ----

std::string Name(ITypeInfo* info, MEMBERID memid = MEMBERID_NIL) {
  Bstr name;
  // With MEMBERID_NIL the call names the type itself, and with a member id it names that member.
  // The other outputs are null because they are not wanted.
  EXPECT_EQ(info->GetDocumentation(memid, name.Put(), nullptr, nullptr, nullptr), S_OK);
  return name.Utf8();
}

TEST(TypeInfoTest, LibraryAttributesAndTypeOrder) {
  ComPtr<ITypeLib> library;
  ASSERT_EQ(com::LoadDriverTypeLib(library.Put()), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_ZELKScannerLib);
  EXPECT_EQ(attr->wMajorVerNum, 3);
  EXPECT_EQ(attr->wMinorVerNum, 13);
  EXPECT_EQ(attr->lcid, 0u);
  // The library describes itself as 64-bit, which fits the vtable sizes and offsets checked below
  // in units of the pointer size.
  EXPECT_EQ(attr->syskind, SYS_WIN64);
  EXPECT_EQ(attr->wLibFlags, 0);
  // The attribute block belongs to the library and is returned through its matching release call,
  // not freed directly.
  library->ReleaseTLibAttr(attr);
  Bstr name;
  Bstr help_file;
  // Index -1 asks for the library's own documentation; indexes from 0 upwards would mean one of
  // its types.
  ASSERT_EQ(library->GetDocumentation(-1, name.Put(), nullptr, nullptr, help_file.Put()), S_OK);
  EXPECT_EQ(name.Utf8(), "ZELKScannerLib");
  EXPECT_EQ(help_file.Utf8(), "ZELKScanner.chm");

  // Types are numbered in three blocks: 18 enumerations at 0 to 17, 32 interfaces at 18 to 49 and
  // 7 classes at 50 to 56. The five imported interfaces are not counted, because they belong to
  // another library.
  ASSERT_EQ(library->GetTypeInfoCount(), 18u + 32u + 7u);
  // The first and last index of each block, which is enough to catch a block that has grown,
  // shrunk or moved.
  const std::pair<UINT, TYPEKIND> kinds[] = {{0, TKIND_ENUM},       {17, TKIND_ENUM},
                                             {18, TKIND_INTERFACE}, {49, TKIND_INTERFACE},
                                             {50, TKIND_COCLASS},   {56, TKIND_COCLASS}};
  for (const auto& [index, kind] : kinds) {
    TYPEKIND seen{};
    ASSERT_EQ(library->GetTypeInfoType(index, &seen), S_OK);
    EXPECT_EQ(seen, kind) << index;
  }
  TYPEKIND none{};
  // 57 is the first index past the end, so an off-by-one in the range check would show here.
  EXPECT_EQ(library->GetTypeInfoType(57, &none), TYPE_E_ELEMENTNOTFOUND);
}

// IZELKScanner: 22 functions of its own after IIviDriver's six, which a client finds in the
// imported IVI library.
TEST(TypeInfoTest, TheRootInterfaceResolvesItsImportedBase) {
  ComPtr<ITypeLib> library;
  ASSERT_EQ(com::LoadDriverTypeLib(library.Put()), S_OK);
  ComPtr<ITypeInfo> root;
  ASSERT_EQ(library->GetTypeInfoOfGuid(IZELKScanner::kIid, root.Put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(root->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  // Only the interface's own functions are counted; the inherited ones are reached through the
  // base type.
  EXPECT_EQ(attr->cFuncs, 22);
  EXPECT_EQ(attr->cImplTypes, 1);
  EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FOLEAUTOMATION);
  // The vtable size does include everything inherited: 3 slots from IUnknown, 6 from IIviDriver
  // and 22 of its own, 31 in all, or 248 bytes with 8-byte pointers.
  EXPECT_EQ(attr->cbSizeVft, (3 + 6 + 22) * sizeof(void*));
  root->ReleaseTypeAttr(attr);

  FUNCDESC* first = nullptr;
  ASSERT_EQ(root->GetFuncDesc(0, &first), S_OK);
  EXPECT_EQ(static_cast<std::uint32_t>(first->memid), 0x60020000u);
  // The offset is in bytes, not slots. Nine inherited slots come first, so the first own function
  // lies at 72 with 8-byte pointers.
  EXPECT_EQ(first->oVft, (3 + 6) * static_cast<SHORT>(sizeof(void*)));
  root->ReleaseFuncDesc(first);

  HREFTYPE ref = 0;
  // For an interface, implemented type 0 is its base. The handle has meaning only for the type
  // information that issued it, so root also has to resolve it.
  ASSERT_EQ(root->GetRefTypeOfImplType(0, &ref), S_OK);
  ComPtr<ITypeInfo> base;
  ASSERT_EQ(root->GetRefTypeInfo(ref, base.Put()), S_OK);
  EXPECT_EQ(Name(base.Get()), "IIviDriver");
  ComPtr<ITypeLib> ivi;
  // The base reports a different library from the one it was reached from, identified by its own
  // id and version below. The index output is not needed, so null is passed.
  ASSERT_EQ(base->GetContainingTypeLib(ivi.Put(), nullptr), S_OK);
  TLIBATTR* ivi_attr = nullptr;
  ASSERT_EQ(ivi->GetLibAttr(&ivi_attr), S_OK);
  EXPECT_EQ(ivi_attr->guid, MakeGuid("{47ED5120-A398-11D4-BA58-000064657374}"));
  EXPECT_EQ(ivi_attr->wMajorVerNum, 1);
  EXPECT_EQ(ivi_attr->wMinorVerNum, 0);
  ivi->ReleaseTLibAttr(ivi_attr);
  EXPECT_EQ(ivi->GetTypeInfoCount(), 5u);
  ASSERT_EQ(base->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->cFuncs, 6);
  base->ReleaseTypeAttr(attr);
  // The handle variable is reused, but the new value was issued by base and must be resolved
  // there, not through root.
  ASSERT_EQ(base->GetRefTypeOfImplType(0, &ref), S_OK);
  ComPtr<ITypeInfo> unknown;
  ASSERT_EQ(base->GetRefTypeInfo(ref, unknown.Put()), S_OK);
  EXPECT_EQ(Name(unknown.Get()), "IUnknown");
}

// Parameters: a put's value unnamed, a result named Val, arrays, enumerations and interfaces by
// reference to their types.
TEST(TypeInfoTest, FunctionsDescribeTheirParameters) {
  ComPtr<ITypeLib> library;
  ASSERT_EQ(com::LoadDriverTypeLib(library.Put()), S_OK);
  ComPtr<ITypeInfo> root;
  ASSERT_EQ(library->GetTypeInfoOfGuid(IZELKScanner::kIid, root.Put()), S_OK);

  FUNCDESC* read = nullptr;
  ASSERT_EQ(root->GetFuncDesc(4, &read), S_OK);
  EXPECT_EQ(read->invkind, INVOKE_FUNC);
  // The described return type is the HRESULT that the vtable function really returns. Results for
  // the caller appear as out parameters instead.
  EXPECT_EQ(read->elemdescFunc.tdesc.vt, VT_HRESULT);
  ASSERT_EQ(read->cParams, 5);
  EXPECT_EQ(read->lprgelemdescParam[0].tdesc.vt, VT_I4);
  const ELEMDESC& data = read->lprgelemdescParam[2];
  EXPECT_EQ(data.paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
  // The array parameter is a pointer to a SAFEARRAY of doubles, and each level is a nested
  // descriptor. The checks on the outer levels are fatal because the next line follows the pointer
  // they vouch for.
  ASSERT_EQ(data.tdesc.vt, VT_PTR);
  ASSERT_EQ(data.tdesc.lptdesc->vt, VT_SAFEARRAY);
  EXPECT_EQ(data.tdesc.lptdesc->lptdesc->vt, VT_R8);
  BSTR names[8] = {};
  UINT count = 0;
  ASSERT_EQ(root->GetNames(read->memid, names, 8, &count), S_OK);
  // The function's name comes first, then its five parameters, so names[3] belongs to the third
  // parameter, which is index 2 in the descriptor array.
  ASSERT_EQ(count, 6u);
  EXPECT_EQ(Utf8FromBstr(names[0]), "Read");
  EXPECT_EQ(Utf8FromBstr(names[3]), "Data");
  // The caller owns the returned strings. They are freed before the array is filled again further
  // down.
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
  root->ReleaseFuncDesc(read);

  // get_List and put_List: one DISPID, the put's value unnamed, the get's result Val.
  FUNCDESC* get = nullptr;
  FUNCDESC* put = nullptr;
  // Function indexes still tell the two apart although they share an id: the get is at 10 and the
  // put directly after it at 11.
  ASSERT_EQ(root->GetFuncDesc(10, &get), S_OK);
  ASSERT_EQ(root->GetFuncDesc(11, &put), S_OK);
  EXPECT_EQ(get->invkind, INVOKE_PROPERTYGET);
  EXPECT_EQ(put->invkind, INVOKE_PROPERTYPUT);
  EXPECT_EQ(get->memid, put->memid);
  EXPECT_EQ(get->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  // Asking by the shared id gives two names, the property's and its result's. The put's value adds
  // none, since it has no name.
  ASSERT_EQ(root->GetNames(get->memid, names, 8, &count), S_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(Utf8FromBstr(names[1]), "Val");
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
  root->ReleaseFuncDesc(get);
  root->ReleaseFuncDesc(put);

  // get_ScanState: a pointer to the enumeration; get_Dmm: a pointer to an interface pointer.
  for (const auto& [index, type, pointers] :
       {std::tuple{21u, "ZELKScannerScanStateEnum", 1}, std::tuple{12u, "IZELKScannerDmm", 2}}) {
    FUNCDESC* desc = nullptr;
    ASSERT_EQ(root->GetFuncDesc(index, &desc), S_OK);
    const TYPEDESC* t = &desc->lprgelemdescParam[0].tdesc;
    // Peels off one pointer level per step. An enumeration result is passed by a single pointer
    // and an interface result by a pointer to a pointer, so the second case needs two steps.
    for (int i = 0; i < pointers; ++i, t = t->lptdesc) ASSERT_EQ(t->vt, VT_PTR) << type;
    // Fatal because the type handle shares its storage with the nested-descriptor pointer, and it
    // is valid only for a user-defined type.
    ASSERT_EQ(t->vt, VT_USERDEFINED);
    ComPtr<ITypeInfo> named;
    ASSERT_EQ(root->GetRefTypeInfo(t->hreftype, named.Put()), S_OK);
    EXPECT_EQ(Name(named.Get()), type);
    root->ReleaseFuncDesc(desc);
  }
}

TEST(TypeInfoTest, EnumerationConstantsInDeclarationOrder) {
  ComPtr<ITypeLib> library;
  ASSERT_EQ(com::LoadDriverTypeLib(library.Put()), S_OK);
  ComPtr<ITypeInfo> transducer;
  // Index 4 is the fifth enumeration, since enumerations open the library's numbering.
  ASSERT_EQ(library->GetTypeInfo(4, transducer.Put()), S_OK);
  EXPECT_EQ(Name(transducer.Get()), "ZELKScannerDmmTransducerTypeEnum");
  std::vector<std::pair<std::string, LONG>> seen;
  for (UINT i = 0; i < 5; ++i) {
    VARDESC* desc = nullptr;
    ASSERT_EQ(transducer->GetVarDesc(i, &desc), S_OK);
    EXPECT_EQ(desc->varkind, VAR_CONST);
    // The name and value are copied out before the descriptor is released, because the constant's
    // value lives in memory that the descriptor points to.
    seen.emplace_back(Name(transducer.Get(), desc->memid), desc->lpvarValue->lVal);
    transducer->ReleaseVarDesc(desc);
  }
  EXPECT_EQ(seen[3].second, 1001);
  EXPECT_EQ(seen[4], std::make_pair(std::string("ZELKScannerDmmTransducerType4WireRtd"), 4));
  VARDESC* beyond = nullptr;
  // Five constants occupy 0 to 4, so 5 is just past the end. No descriptor is handed out, so there
  // is nothing to release.
  EXPECT_EQ(transducer->GetVarDesc(5, &beyond), TYPE_E_ELEMENTNOTFOUND);
}

// IProvideClassInfo2 over the library: the class's coclass, its default interface first.
class ClassInfoDriver : public com_test::CatalogueDriver,
                        public com::ProvideClassInfo2<CLSID_ZELKScanner> {
 public:
  static std::span<const InterfaceEntry> InterfaceTable() {
    // Both interface ids lead to the IProvideClassInfo2 pointer, which is valid for its base as
    // well because the derived vtable begins with the base's functions. The table is static, so
    // the returned span outlives the call.
    static constexpr InterfaceEntry table[] = {
        InterfaceEntry::As<ClassInfoDriver, IProvideClassInfo2>(IProvideClassInfo::kIid),
        InterfaceEntry::Of<ClassInfoDriver, IProvideClassInfo2>(),
    };
    return table;
  }
};

TEST(TypeInfoTest, ProvideClassInfo2NamesTheCoclass) {
  ComPtr<ComObject<ClassInfoDriver>> driver;
  ASSERT_EQ(ComObject<ClassInfoDriver>::CreateInstance(driver.Put()), S_OK);
  ComPtr<IProvideClassInfo> plain;
  ComPtr<IProvideClassInfo2> provider;
  ASSERT_EQ(driver.As(&plain), S_OK);
  ASSERT_EQ(driver.As(&provider), S_OK);
  // Confirms the mapping in the interface table: asking for the older or the newer interface
  // yields the same pointer.
  EXPECT_EQ(static_cast<IUnknown*>(plain.Get()), static_cast<IUnknown*>(provider.Get()));

  ComPtr<ITypeInfo> info;
  ASSERT_EQ(provider->GetClassInfo(info.Put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_EQ(attr->guid, CLSID_ZELKScanner);
  // Matches the 30 interfaces the table lists for this class. For a class, this number counts
  // implemented interfaces, not a base.
  EXPECT_EQ(attr->cImplTypes, 30);
  EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FCANCREATE);
  info->ReleaseTypeAttr(attr);
  INT flags = 0;
  ASSERT_EQ(info->GetImplTypeFlags(0, &flags), S_OK);
  // Exact equality also means that the first interface is not marked as an event source.
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
  HREFTYPE ref = 0;
  ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
  ComPtr<ITypeInfo> first;
  ASSERT_EQ(info->GetRefTypeInfo(ref, first.Put()), S_OK);
  EXPECT_EQ(Name(first.Get()), "IZELKScanner");
  EXPECT_EQ(provider->GetClassInfo(nullptr), E_POINTER);

  // The variable starts as a real id so that the GUID_NULL check proves the output is cleared on
  // failure. It is set again before the second call for the same reason.
  GUID guid = IZELKScanner::kIid;
  EXPECT_EQ(provider->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), E_FAIL);
  EXPECT_EQ(guid, GUID_NULL);
  guid = IZELKScanner::kIid;
  // 7 is not a kind the interface defines, so the argument is rejected. The event-source kind
  // above is a defined one and fails with E_FAIL instead, which keeps the two cases apart.
  EXPECT_EQ(provider->GetGUID(7, &guid), E_INVALIDARG);
  EXPECT_EQ(guid, GUID_NULL);
  EXPECT_EQ(provider->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);

  ComPtr<ITypeInfo> none;
  // The id exists in the library but belongs to an interface, and this lookup accepts classes
  // alone.
  EXPECT_EQ(com::GetClassTypeInfo(IZELKScanner::kIid, none.Put()), TYPE_E_ELEMENTNOTFOUND);
}

}  // namespace
