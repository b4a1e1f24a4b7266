// Repeated capabilities from IVI-C: a selector resolved to item objects of one collection of the
// driver, and the three ways a call uses them.
//
//   // a set: every selected item in selector order, on past a warning, stopped by an error
//   return ApplyToEach(vi, selector, ResolveArmAlarms, [&](IZELKScannerArmAlarm* alarm) {
//     return alarm->put_Period(value);
//   });
//   // a get: exactly one selected item
//   return ReadFromOne(vi, selector, ResolveEvents, [&](IZELKScannerEvent* event) {
//     return event->get_Slope(&slope);
//   });
//
// Every name is resolved before any item is touched, so a selector with an unknown name changes
// nothing. A path of several levels is looked up by its first name: every repeated capability of
// this driver has one level.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "driver/com/gen_interfaces.h"
#include "driver/ivic/bridge.h"
#include "driver/ivic/selector.h"

namespace ivic {

template <class Item>
using RepCapItems = std::vector<ComPtr<Item>>;

// Resolves `selector` (NULL is the empty selector) in set mode (ranges allowed, any number of
// paths) or get mode (no ranges, exactly one path, else 0xBFFA0066). 0 and the items in selector
// order, or the first failure recorded on the session and no item.
template <class Item>
using Resolver = ViStatus (*)(ViSession vi, ViConstString selector, bool set_mode,
                              RepCapItems<Item>* items);

namespace ivic_detail {
// The item interface a collection's get_Item hands out.
template <class Collection, class Item>
Item* ItemOf(HRESULT (Collection::*)(BSTR, Item**));
template <class Collection>
using ItemOfCollection = std::remove_pointer_t<decltype(ItemOf(&Collection::get_Item))>;

// The selector parsed for the mode; a get must name exactly one instance.
ViStatus SelectPaths(ViSession vi, bool set_mode, RepCapSelector* parsed);
}  // namespace ivic_detail

// The resolver of one collection of the driver object, each item as interface Facet (by default
// the item's own; another one is asked of the item, VI_ERROR when it has none).
template <class Collection, class Facet = ivic_detail::ItemOfCollection<Collection>>
ViStatus ResolveIn(ViSession vi, ViConstString selector, bool set_mode, RepCapItems<Facet>* items) {
  using Item = ivic_detail::ItemOfCollection<Collection>;
  items->clear();
  RepCapSelector parsed(selector);
  if (ViStatus status = ivic_detail::SelectPaths(vi, set_mode, &parsed); status != VI_SUCCESS) {
    return status;
  }
  if (parsed.PathCount() == 0) return VI_SUCCESS;
  ComPtr<Collection> collection;
  if (ViStatus status = QueryDriver(vi, &collection); status != VI_SUCCESS) return status;
  RepCapItems<Facet> found;
  ViStatus status = VI_SUCCESS;
  // Every path by its first name, the paths that share one in a row with one text.
  parsed.ForEachFirstName([&](const std::string& first_name, std::size_t paths) {
    Bstr name = ToBstr(first_name.c_str());
    for (std::size_t i = 0; i < paths; ++i) {
      ComPtr<Item> item;
      status = HResultToViStatus(vi, collection->get_Item(name.Get(), item.Put()));
      if (status != VI_SUCCESS) return false;
      ComPtr<Facet> facet;
      if (item == nullptr || FAILED(item.As(&facet)) || facet == nullptr) {
        status = SetSessionError(vi, VI_ERROR, nullptr);
        return false;
      }
      found.push_back(std::move(facet));
    }
    return true;
  });
  if (status != VI_SUCCESS) return status;
  *items = std::move(found);
  return VI_SUCCESS;
}

// The resolvers of the six collections, and of the channels' characteristics interfaces.
inline constexpr Resolver<IZELKScannerArmAlarm> ResolveArmAlarms =
    &ResolveIn<IZELKScannerArmAlarms>;
inline constexpr Resolver<IZELKScannerArmSource> ResolveArmSources =
    &ResolveIn<IZELKScannerArmSources>;
inline constexpr Resolver<IZELKScannerTriggerAlarm> ResolveTriggerAlarms =
    &ResolveIn<IZELKScannerTriggerAlarms>;
inline constexpr Resolver<IZELKScannerTriggerSource> ResolveTriggerSources =
    &ResolveIn<IZELKScannerTriggerSources>;
inline constexpr Resolver<IZELKScannerEvent> ResolveEvents = &ResolveIn<IZELKScannerEvents>;
inline constexpr Resolver<IZELKScannerSwitchChannel> ResolveSwitchChannels =
    &ResolveIn<IZELKScannerSwitchChannels>;
inline constexpr Resolver<IZELKScannerSwitchChannelCharacteristics> ResolveChannelCharacteristics =
    &ResolveIn<IZELKScannerSwitchChannels, IZELKScannerSwitchChannelCharacteristics>;

namespace ivic_detail {
// The status of one item's call within a set: an error is recorded and returned; the first
// warning is recorded and kept in *warning, later ones are not recorded (the first one is told).
ViStatus ItemStatus(ViSession vi, HRESULT hr, ViStatus* warning);
}  // namespace ivic_detail

// A set or configure: `apply` (Item*) -> HRESULT on every selected item in order. The first error
// stops it (earlier items keep what they got); else the first warning, or 0. No item: 0.
template <class Item, class Apply>
ViStatus ApplyToEach(ViSession vi, ViConstString selector, Resolver<Item> resolve, Apply apply) {
  RepCapItems<Item> items;
  if (ViStatus status = resolve(vi, selector, true, &items); status != VI_SUCCESS) return status;
  ViStatus warning = VI_SUCCESS;
  for (const ComPtr<Item>& item : items) {
    ViStatus status = ivic_detail::ItemStatus(vi, apply(item.Get()), &warning);
    if (status < VI_SUCCESS) return status;
  }
  return warning;
}

// A configure that leaves every item as it was when it fails. `save` (Item*, Saved*) -> HRESULT
// reads what `apply` (Item*) -> HRESULT changes, on every selected item before any is changed: a
// failure there is the result and nothing is changed. Then `apply` runs on each item in order;
// when one refuses, that item and every one before it, the last first, get what was read back
// through `restore` (Item*, const Saved&) -> HRESULT, and the refusal is the result. Else the
// first warning, or 0. No item: 0.
template <class Item, class Saved, class Save, class Apply, class Restore>
ViStatus ConfigureEach(ViSession vi, ViConstString selector, Resolver<Item> resolve, Save save,
                       Apply apply, Restore restore) {
  RepCapItems<Item> items;
  if (ViStatus status = resolve(vi, selector, true, &items); status != VI_SUCCESS) return status;
  std::vector<Saved> saved(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const HRESULT hr = save(items[i].Get(), &saved[i]);
    if (FAILED(hr)) return HResultToViStatus(vi, hr);
  }
  ViStatus warning = VI_SUCCESS;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ViStatus status = ivic_detail::ItemStatus(vi, apply(items[i].Get()), &warning);
    if (status >= VI_SUCCESS) continue;
    // The refusal is recorded already; what a restore answers does not replace it.
    for (std::size_t j = i + 1; j-- > 0;) (void)restore(items[j].Get(), saved[j]);
    return status;
  }
  return warning;
}

// A get: `read` (Item*) -> HRESULT on the one selected item; its mapped status is returned.
template <class Item, class Read>
ViStatus ReadFromOne(ViSession vi, ViConstString selector, Resolver<Item> resolve, Read read) {
  RepCapItems<Item> items;
  if (ViStatus status = resolve(vi, selector, false, &items); status != VI_SUCCESS) return status;
  return HResultToViStatus(vi, read(items.front().Get()));
}

}  // namespace ivic
