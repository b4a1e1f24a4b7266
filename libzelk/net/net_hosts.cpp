// Endpoint lists: doubly linked lists of entries that own their entries.
#include <cstring>
#include <new>

#include "libzelk/net/net.h"

namespace {

// Where the entry has no neighbour, the list's own end pointer is changed instead: taking A out of
// A, B, C makes B first and clears B's prev link.
void unlink(NetHostEntry* entry) {
  NetHostList* list = entry->list;
  if (list == nullptr) return;
  (entry->prev ? entry->prev->next : list->first) = entry->next;
  (entry->next ? entry->next->prev : list->last) = entry->prev;
  entry->prev = entry->next = nullptr;
  entry->list = nullptr;
}

// The entry must be in no list, since its old links are overwritten without mending its
// neighbours.
void append(NetHostEntry* entry, NetHostList* list) {
  entry->list = list;
  entry->prev = list->last;
  entry->next = nullptr;
  (list->last ? list->last->next : list->first) = entry;
  list->last = entry;
}

}  // namespace

NetHostList::~NetHostList() { net_host_clear(this); }

void net_host_list_init(NetHostList* list) { net_host_clear(list); }

// An overlong text is refused, not cut short, and at most one character past the limit is
// examined. The list owns the returned entry.
NetHostEntry* net_host_add(NetHostList* list, const char* text) {
  if (list == nullptr || text == nullptr) return nullptr;
  const std::size_t length = ::strnlen(text, kNetHostTextMax + 1);
  if (length > kNetHostTextMax) return nullptr;
  auto* entry = new (std::nothrow) NetHostEntry;
  if (entry == nullptr) return nullptr;
  std::memcpy(entry->text, text, length);
  entry->text[length] = '\0';
  append(entry, list);
  return entry;
}

// Moving an entry within its own list puts it last. A loop that moves entries must fetch the next
// one beforehand.
void net_host_move(NetHostEntry* entry, NetHostList* list) {
  if (entry == nullptr || list == nullptr) return;
  unlink(entry);
  append(entry, list);
}

void net_host_remove(NetHostEntry* entry) {
  if (entry == nullptr) return;
  unlink(entry);
  delete entry;
}

int net_host_clear(NetHostList* list) {
  if (list == nullptr) return 0;
  int freed = 0;
  while (list->first != nullptr) {
    // Removing the first entry advances the list's first pointer, which is what ends the loop.
    net_host_remove(list->first);
    ++freed;
  }
  return freed;
}

NetHostEntry* net_host_first(const NetHostList* list) {
  return list != nullptr ? list->first : nullptr;
}

NetHostEntry* net_host_next(const NetHostEntry* entry) {
  return entry != nullptr ? entry->next : nullptr;
}

NetHostEntry* net_host_find_index(const NetHostList* list, std::int32_t index) {
  for (NetHostEntry* entry = net_host_first(list); entry != nullptr; entry = entry->next) {
    if (entry->index == index) return entry;
  }
  return nullptr;
}
