// A driver object and one of its items used from two threads at once against one simulated
// mainframe: both reach the same library session and the same connection, so the item's calls
// must never run inside the driver's. Under ThreadSanitizer an item call that does not take its
// driver's lock is reported as a race on the library's state; without it the interleaved frames
// on the one connection fail the calls.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "driver/com/zelk_scanner.h"
#include "tests/support/sim_harness.h"

namespace threads_test {
namespace {

TEST(ItemAndDriver, CallsOnTwoThreadsNeverInterleave) {
  testing_support::SimHarness harness;
  ComPtr<ComObject<ZELKScanner>> driver;
  ASSERT_EQ(ComObject<ZELKScanner>::CreateInstance(driver.Put()), S_OK);
  ComPtr<IIviDriver> root;
  ComPtr<IZELKScannerSystem> system;
  ComPtr<IZELKScannerEvents> events;
  ASSERT_EQ(driver->QueryInterface(IIviDriver::kIid, root.PutVoid()), S_OK);
  ASSERT_EQ(driver->QueryInterface(IZELKScannerSystem::kIid, system.PutVoid()), S_OK);
  ASSERT_EQ(driver->QueryInterface(IZELKScannerEvents::kIid, events.PutVoid()), S_OK);
  Bstr resource("TCPIP::" + harness.address() + "::INSTR"), options("DriverSetup=Slots=(1,2)");
  ASSERT_EQ(root->Initialize(resource.Get(), VARIANT_FALSE, VARIANT_FALSE, options.Get()), S_OK);
  ComPtr<IZELKScannerEvent> event;
  Bstr name("LXI1");
  ASSERT_EQ(events->get_Item(name.Get(), event.Put()), S_OK);

  constexpr int kRounds = 40;
  std::vector<std::string> failures;  // written by the item's thread only
  std::vector<std::string> driver_failures;
  std::thread item_thread([&] {
    for (int i = 0; i < kRounds; ++i) {
      ZELKScannerSystemEventDriveModeEnum mode{};
      const auto wanted = (i % 2 == 0) ? ZELKScannerSystemEventDriveModeWiredOr
                                       : ZELKScannerSystemEventDriveModeOff;
      if (FAILED(event->put_DriveMode(wanted)) || FAILED(event->get_DriveMode(&mode)) ||
          mode != wanted) {
        failures.push_back("round " + std::to_string(i));
      }
    }
  });
  std::thread driver_thread([&] {
    for (int i = 0; i < kRounds; ++i) {
      LONG domain = -1;
      if (FAILED(system->put_LXIDomain(i)) || FAILED(system->get_LXIDomain(&domain)) ||
          domain != i) {
        driver_failures.push_back("round " + std::to_string(i));
      }
    }
  });
  item_thread.join();
  driver_thread.join();
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_TRUE(driver_failures.empty()) << driver_failures.front();

  // Closing on one thread while the item is called on another: each call either runs whole or
  // finds its driver gone.
  std::thread late([&] {
    for (int i = 0; i < kRounds; ++i) {
      ZELKScannerSystemEventDriveModeEnum mode{};
      const HRESULT hr = event->get_DriveMode(&mode);
      if (hr != S_OK && hr != MakeHresult(0x8004701D)) failures.push_back("late call");
    }
  });
  EXPECT_EQ(root->Close(), S_OK);
  late.join();
  EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace threads_test
