// Building, walking and tearing down the item tree, and what items answer with and without
// their driver.
#include <gtest/gtest.h>

#include "tests/framework/test_driver.h"

namespace {

using namespace framework_test;

// Builds the item tree under a driver, inspects it, closes it and checks that nothing is left
// over. Items and driver hold references to each other, so leaks are looked for in two numbers:
// the driver's reference count and the global count of live items. SetUp notes the item count
// before creating the driver, and TearDown closes a driver that is still open, then requires both
// numbers to be back where they began. A test that keeps an item of its own therefore has to
// release it before it ends.
class NodeTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter is shared by the whole test program, so tests compare with this starting value
    // and not with zero.
    baseline_items = live_items;
    driver = NewDriver();
    ASSERT_TRUE(driver);
    // The order of the names gives each item its index: CH1 is 0 and CH2 is 1. Two channels and
    // one event make the three items that the tests count on.
    driver->names = {{kChannelClass, {"CH1", "CH2"}}, {kEventClass, {"E1"}}};
  }
  void TearDown() override {
    // Some tests close the driver themselves, and a second Close returns an error, so it is called
    // only while the driver is still initialised.
    if (driver->IsInitialized()) driver->Close();
    // The one reference left is the fixture's own. It has to be checked before Reset, which gives
    // up that reference and with it access to the object.
    EXPECT_EQ(driver->RefCount(), 1u) << "no reference left behind on the driver";
    driver.Reset();
    EXPECT_EQ(live_items, baseline_items) << "every item destroyed";
  }

  int baseline_items = 0;
  ComPtr<ComObject<TestDriver>> driver;
};

TEST_F(NodeTreeTest, BuildLinksEveryItemToTheRootAndCloseBreaksTheCycle) {
  ASSERT_EQ(driver->Open(), S_OK);
  EXPECT_TRUE(driver->IsRoot());
  EXPECT_EQ(driver->GetRoot(), driver.Get()) << "the root is its own root";
  EXPECT_EQ(driver->GetParent(), nullptr);
  EXPECT_EQ(driver->ChildCount(kChannelClass), 2u);
  EXPECT_EQ(driver->ChildCount(kEventClass), 1u);
  EXPECT_EQ(live_items, baseline_items + 3);
  // Each item counts its root and its parent, both the driver; the root counts itself never.
  EXPECT_EQ(driver->RefCount(), 1u + 2 * 3);
  CNode* ch2 = driver->Child(kChannelClass, 1);
  EXPECT_EQ(static_cast<CRepCap*>(ch2)->GetName(), "CH2");
  EXPECT_EQ(static_cast<CRepCap*>(ch2)->GetIndex(), 1);
  EXPECT_EQ(ch2->GetDriver(), driver.Get());
  EXPECT_TRUE(ch2->IsInitialized());

  ASSERT_EQ(driver->Close(), S_OK);
  EXPECT_TRUE(driver->ChildNodes().empty());
  EXPECT_EQ(driver->RefCount(), 1u);
  EXPECT_EQ(live_items, baseline_items);

  // The driver is left open on purpose of this check; TearDown closes it and verifies that the
  // second set of items is freed too.
  ASSERT_EQ(driver->Open(), S_OK) << "a new Initialize builds fresh items";
  EXPECT_EQ(live_items, baseline_items + 3);
}

TEST_F(NodeTreeTest, AClassWithoutNamesGetsAnEmptyList) {
  driver->names.erase(kEventClass);
  ASSERT_EQ(driver->Open(), S_OK);
  // ChildCount gives 0 both for a missing class and for an empty list, so the presence of the key
  // is checked separately.
  ASSERT_EQ(driver->ChildNodes().count(kEventClass), 1u);
  EXPECT_EQ(driver->ChildCount(kEventClass), 0u);
}

TEST_F(NodeTreeTest, ARebuildReleasesTheOldItems) {
  ASSERT_EQ(driver->Open(), S_OK);
  // Called on a tree that already exists. Had the old items stayed alive, there would be 6 items
  // and 1 + 2 * 6 = 13 references instead of 3 and 7.
  ASSERT_EQ(driver->SetUpNodeTree(), S_OK);
  EXPECT_EQ(live_items, baseline_items + 3);
  EXPECT_EQ(driver->RefCount(), 1u + 2 * 3);
}

TEST_F(NodeTreeTest, FailedBuildsKeepWhatWasBuiltAndCloseStillFreesIt) {
  struct Case {
    const char* what;
    HRESULT names_result;
    bool fail_creation;
    HRESULT expected;
    std::size_t channels_kept;
  };
  // In the first case the name lookup fails before any item is made. In the second the names
  // arrive, but creating CH1 gives null. Both stop at the first class, so no channel is kept.
  const Case cases[] = {
      {"names fail", E_ACCESSDENIED, false, E_ACCESSDENIED, 0},
      {"creation gives no object", S_OK, true, MakeHresult(0x80047056), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver->names_result = c.names_result;
    // Works for one creation: the first channel that is refused clears the flag, so it cannot leak
    // into a later build.
    TestChannel::fail_next_creation = c.fail_creation;
    EXPECT_EQ(driver->Open(), c.expected);
    EXPECT_EQ(driver->ChildCount(kChannelClass), c.channels_kept);
    EXPECT_EQ(driver->ChildCount(kEventClass), 0u) << "the build stopped before the second class";
    driver->names_result = S_OK;
    // Close is accepted although Open failed, because Open marks the driver initialised before it
    // builds the tree and does not undo that on failure.
    ASSERT_EQ(driver->Close(), S_OK);
    EXPECT_EQ(driver->RefCount(), 1u);
    EXPECT_EQ(live_items, baseline_items);
  }
}

TEST_F(NodeTreeTest, AnItemHeldPastCloseGivesNeutralAnswers) {
  ASSERT_EQ(driver->Open(), S_OK);
  driver->SetModel("kq5417-8152");
  CNode* item = driver->Child(kChannelClass, 0);
  // Child returns a pointer without a reference of its own. This one keeps the item alive when
  // Close releases those held by the tree.
  item->AddRef();
  EXPECT_EQ(item->GetModel(), "kq5417-8152");
  ASSERT_EQ(driver->Close(), S_OK);
  EXPECT_EQ(live_items, baseline_items + 1);
  EXPECT_EQ(item->GetRoot(), nullptr);
  EXPECT_EQ(item->GetParent(), nullptr);
  EXPECT_EQ(item->GetDriver(), nullptr);
  EXPECT_FALSE(item->IsInitialized());
  EXPECT_EQ(item->GetModel(), "");
  EXPECT_EQ(item->GetPhysicalName("x"), "");
  EXPECT_FALSE(item->GetCache());
  EXPECT_EQ(item->GetTraceManager(), nullptr);
  EXPECT_EQ(item->GetErrorReporter(), nullptr);
  EXPECT_EQ(item->GetCallContext(), nullptr);
  EXPECT_EQ(item->PollInstrumentErrors(), S_OK);
  // Starts as success, so the FAILED check below proves that GetIoSession wrote an error as well
  // as returning null.
  HRESULT hr = S_OK;
  EXPECT_EQ(item->GetIoSession(&hr), nullptr);
  EXPECT_TRUE(FAILED(hr));
  // Still 1 while the item is alive: once detached, it no longer holds references to its former
  // root and parent.
  EXPECT_EQ(driver->RefCount(), 1u);
  // Destroys the last item. Without it the item count in TearDown would be one too high.
  item->Release();
}

TEST_F(NodeTreeTest, FullNamesUseTheVirtualNameAndAreCached) {
  driver->MapVirtual("Alias", "CH2");
  ASSERT_EQ(driver->Open(), S_OK);
  EXPECT_EQ(driver->GetFullName(), "");
  EXPECT_EQ(driver->Child(kChannelClass, 0)->GetFullName(), "TestChannel[CH1]");
  EXPECT_EQ(driver->Child(kChannelClass, 1)->GetFullName(), "TestChannel[Alias]");
  // Replaces the virtual name of CH2 after its full name has been asked for once, so only a stored
  // result can still say Alias.
  driver->MapVirtual("Other", "CH2");
  EXPECT_EQ(driver->Child(kChannelClass, 1)->GetFullName(), "TestChannel[Alias]") << "cached";
}

TEST_F(NodeTreeTest, CloseRunsItsStepsInOrderAndASecondCloseIsRefused) {
  ASSERT_EQ(driver->Open(), S_OK);
  // Leaves only what Close itself logs for the exact comparison below.
  driver->log.clear();
  ASSERT_EQ(driver->Close(), S_OK);
  EXPECT_EQ(driver->log, (std::vector<std::string>{"CloseSession", "CloseNode"}));
  EXPECT_TRUE(driver->GetTraceManager()->IsClosePending());
  EXPECT_FALSE(driver->IsInitialized());
  // The first Close has already ended the initialised state, so the second returns an error and
  // not a silent success.
  EXPECT_EQ(driver->Close(), MakeHresult(0x8004701D));
}

TEST_F(NodeTreeTest, ModelQueriesBeforeAndAfterInitialisation) {
  driver->SetModel("kq5417-8152");
  EXPECT_FALSE(driver->IsModelSupported()) << "not initialised";
  EXPECT_FALSE(driver->IsModel("kq5417-8152"));
  EXPECT_FALSE(driver->IsModelInFamily("KQ5417"));
  // The model is passed as an argument here, so the answer depends on neither the driver's own
  // model nor its state.
  EXPECT_TRUE(driver->IsModelOfFamily("kq5417-dmm", "KQ5417")) << "needs no initialisation";
  ASSERT_EQ(driver->Open(), S_OK);
  EXPECT_TRUE(driver->IsModelSupported());
  EXPECT_TRUE(driver->IsModel("kq5417-8152"));
  EXPECT_FALSE(driver->IsModel("KQ5417-8152")) << "exact letter case";
  EXPECT_TRUE(driver->IsModelInFamily("KQ5417"));
  EXPECT_FALSE(driver->IsModelInFamily("kq5417"));
  EXPECT_TRUE(driver->Child(kEventClass, 0)->IsModelSupported()) << "an item asks its root";
  // Changed while the driver is open, and the next answer already follows it, so the support check
  // is not fixed at initialisation.
  driver->SetModel("kq9999");
  EXPECT_FALSE(driver->IsModelSupported());
  EXPECT_FALSE(driver->IsModelOfFamily("kq9999", "KQ5417"));
}

}  // namespace
