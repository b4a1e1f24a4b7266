// Endpoint lists.
#include <gtest/gtest.h>

#include <string>

#include "libzelk/net/net.h"
#include "tests/net/client_fixture.h"

namespace {

using net_test::Entries;
using net_test::EntryView;

// The pointers returned by net_host_add stay in use across both lists, so a move has to relink the
// same entry, not replace it with a copy.
TEST(HostList, AddMoveRemoveAndFind) {
  NetHostList a, b;
  NetHostEntry* first = net_host_add(&a, "10.0.0.1 1");
  NetHostEntry* second = net_host_add(&a, "10.0.0.1 2");
  NetHostEntry* third = net_host_add(&a, "10.0.0.1 3");
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->index, -1);
  EXPECT_EQ(first->status, 0);
  // Differs from the initial -1, so the checks below can show that the index travels with the
  // entry and that a lookup covers just the list it is given.
  second->index = 7;

  net_host_move(second, &b);
  EXPECT_EQ(Entries(a), (std::vector<EntryView>{{"10.0.0.1 1", -1, 0}, {"10.0.0.1 3", -1, 0}}));
  EXPECT_EQ(Entries(b), (std::vector<EntryView>{{"10.0.0.1 2", 7, 0}}));
  EXPECT_EQ(net_host_find_index(&b, 7), second);
  EXPECT_EQ(net_host_find_index(&a, 7), nullptr);

  net_host_move(first, &b);  // to the end of the other list
  EXPECT_EQ(net_host_first(&b), second);
  EXPECT_EQ(net_host_next(second), first);
  EXPECT_EQ(net_host_next(first), nullptr);

  net_host_remove(third);
  EXPECT_EQ(net_host_first(&a), nullptr);
  // Clear returns how many entries it dropped: the two moved here, then 0 once the list is empty.
  EXPECT_EQ(net_host_clear(&b), 2);
  EXPECT_EQ(net_host_first(&b), nullptr);
  EXPECT_EQ(net_host_clear(&b), 0);
}

// 127 characters is the longest text accepted; a null text or null list also yields null.
TEST(HostList, TextsOf128CharactersOrMoreAreRefused) {
  NetHostList list;
  EXPECT_NE(net_host_add(&list, std::string(127, 'h').c_str()), nullptr);
  EXPECT_EQ(net_host_add(&list, std::string(128, 'h').c_str()), nullptr);
  EXPECT_EQ(net_host_add(&list, nullptr), nullptr);
  EXPECT_EQ(net_host_add(nullptr, "x 1"), nullptr);
  // Just the 127-character entry is counted, so a refused add leaves nothing behind in the list.
  EXPECT_EQ(net_host_clear(&list), 1);
}

// A default-constructed list takes entries without an init call, so init here meets live entries.
TEST(HostList, InitEmptiesAListThatHoldsEntries) {
  NetHostList list;
  net_host_add(&list, "a 1");
  net_host_add(&list, "b 1");
  net_host_list_init(&list);  // frees them; the sanitizers would report a leak otherwise
  EXPECT_EQ(net_host_first(&list), nullptr);
}

}  // namespace
