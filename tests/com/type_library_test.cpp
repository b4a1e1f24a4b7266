// The compiled-in type library: DISPIDs by the depth-and-position rule, enumerations, imports.
#include "driver/com/type_library.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/com/gen_interfaces.h"

namespace {

using com::MemberKind;

struct DispidCase {
  const char* interface_name;
  const char* member;
  MemberKind kind;
  std::int32_t dispid;
};

const com::TypeLibMember* Find(const IID& iid, std::string_view name, MemberKind kind) {
  const com::TypeLibInterface* entry = com::FindInterface(iid);
  if (entry == nullptr) return nullptr;
  for (const auto& m : entry->members) {
    if (m.name == name && m.kind == kind) return &m;
  }
  return nullptr;
}

TEST(TypeLibraryTest, DispidsFollowDepthAndPositionAndPutsShareTheirGet) {
  struct Row {
    IID iid;
    DispidCase c;
  };
  const Row rows[] = {
      {IZELKScanner::kIid, {"IZELKScanner", "Abort", MemberKind::kMethod, 0x60020000}},
      {IZELKScanner::kIid, {"IZELKScanner", "List", MemberKind::kPropertyGet, 0x6002000A}},
      {IZELKScanner::kIid, {"IZELKScanner", "List", MemberKind::kPropertyPut, 0x6002000A}},
      {IZELKScanner::kIid, {"IZELKScanner", "Dmm", MemberKind::kPropertyGet, 0x6002000C}},
      {IZELKScanner::kIid, {"IZELKScanner", "Delay", MemberKind::kPropertyPut, 0x60020010}},
      {IZELKScanner::kIid,
       {"IZELKScanner", "CurrentScanStep", MemberKind::kPropertyGet, 0x60020012}},
      {IZELKScanner::kIid, {"IZELKScanner", "ScanState", MemberKind::kPropertyGet, 0x60020015}},
      {IZELKScannerSwitch::kIid,
       {"IZELKScannerSwitch", "Channels", MemberKind::kPropertyGet, 0x60010003}},
      {IZELKScannerSwitchChannels::kIid,
       {"IZELKScannerSwitchChannels", "Name", MemberKind::kPropertyGet, 0x60010002}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.c.interface_name) + "." + row.c.member);
    const com::TypeLibMember* m = Find(row.iid, row.c.member, row.c.kind);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->dispid, row.c.dispid);
  }
}

TEST(TypeLibraryTest, AttributesEnumerationsAndImports) {
  const com::TypeLibrary& library = com::DriverTypeLibrary();
  EXPECT_EQ(library.helpFile, "ZELKScanner.chm");
  EXPECT_EQ(library.majorVersion, 1);
  ASSERT_FALSE(library.enums.empty());
  const com::TypeLibEnum& state = library.enums[0];
  EXPECT_EQ(state.name, "ZELKScannerScanStateEnum");
  ASSERT_EQ(state.values.size(), 6u);
  EXPECT_EQ(state.values.front().name, "ZELKScannerScanStateTransitioning");
  EXPECT_EQ(state.values.front().value, 1000);
  EXPECT_EQ(state.values.back().value, 1005);

  const com::TypeLibInterface* driver = com::FindInterface(IIviDriver::kIid);
  ASSERT_NE(driver, nullptr);
  EXPECT_TRUE(driver->imported);
  const com::TypeLibInterface* root = com::FindInterface(IZELKScanner::kIid);
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(root->imported);
  EXPECT_EQ(root->base, "IIviDriver");
}

}  // namespace
