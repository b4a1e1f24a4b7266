#include "driver/ivic/repcap.h"

#include <type_traits>

#include "platform/com/errorinfo.h"

namespace ivic {
namespace {

// The item interface a collection's get_Item hands out.
template <class Collection, class Item>
Item* ItemOf(HRESULT (Collection::*)(BSTR, Item**));
template <class Collection>
using ItemOfCollection = std::remove_pointer_t<decltype(ItemOf(&Collection::get_Item))>;

constexpr const char* kBadlyFormedText = "The repeated capability selector is badly-formed.";

// The selected paths of `selector`, checked for the mode: a get names exactly one instance.
ViStatus SelectPaths(ViSession vi, bool set_mode, RepCapSelector* parsed) {
  if (ViStatus status = parsed->ParseRepCapSelector(vi, set_mode); status != VI_SUCCESS) {
    return status;
  }
  if (!set_mode && parsed->Paths().size() != 1) {
    return SetSessionError(vi, ZELKSCANNER_ERROR_BADLY_FORMED_SELECTOR, kBadlyFormedText);
  }
  return VI_SUCCESS;
}

// Every selected name looked up in the driver's collection before any item is used.
template <class Collection>
ViStatus Resolve(ViSession vi, ViConstString selector, bool set_mode,
                 RepCapItems<ItemOfCollection<Collection>>* items) {
  using Item = ItemOfCollection<Collection>;
  items->clear();
  RepCapSelector parsed(selector);
  if (ViStatus status = SelectPaths(vi, set_mode, &parsed); status != VI_SUCCESS) {
    return status;
  }
  if (parsed.Paths().empty()) return VI_SUCCESS;
  ComPtr<Collection> collection;
  if (ViStatus status = QueryDriver(vi, &collection); status != VI_SUCCESS) return status;
  RepCapItems<Item> found;
  for (const SelectorPath& path : parsed.Paths()) {
    Bstr name = ToBstr(path.front().c_str());
    ComPtr<Item> item;
    ViStatus status = HResultToViStatus(vi, collection->get_Item(name.Get(), item.Put()));
    if (status != VI_SUCCESS) return status;
    if (item == nullptr) return SetSessionError(vi, VI_ERROR, nullptr);
    found.push_back(std::move(item));
  }
  *items = std::move(found);
  return VI_SUCCESS;
}

}  // namespace

ViStatus ResolveArmAlarms(ViSession vi, ViConstString selector, bool set_mode,
                          RepCapItems<IZELKScannerArmAlarm>* items) {
  return Resolve<IZELKScannerArmAlarms>(vi, selector, set_mode, items);
}
ViStatus ResolveArmSources(ViSession vi, ViConstString selector, bool set_mode,
                           RepCapItems<IZELKScannerArmSource>* items) {
  return Resolve<IZELKScannerArmSources>(vi, selector, set_mode, items);
}
ViStatus ResolveTriggerAlarms(ViSession vi, ViConstString selector, bool set_mode,
                              RepCapItems<IZELKScannerTriggerAlarm>* items) {
  return Resolve<IZELKScannerTriggerAlarms>(vi, selector, set_mode, items);
}
ViStatus ResolveTriggerSources(ViSession vi, ViConstString selector, bool set_mode,
                               RepCapItems<IZELKScannerTriggerSource>* items) {
  return Resolve<IZELKScannerTriggerSources>(vi, selector, set_mode, items);
}
ViStatus ResolveEvents(ViSession vi, ViConstString selector, bool set_mode,
                       RepCapItems<IZELKScannerEvent>* items) {
  return Resolve<IZELKScannerEvents>(vi, selector, set_mode, items);
}
ViStatus ResolveSwitchChannels(ViSession vi, ViConstString selector, bool set_mode,
                               RepCapItems<IZELKScannerSwitchChannel>* items) {
  return Resolve<IZELKScannerSwitchChannels>(vi, selector, set_mode, items);
}

ViStatus ResolveChannelCharacteristics(
    ViSession vi, ViConstString selector, bool set_mode,
    RepCapItems<IZELKScannerSwitchChannelCharacteristics>* items) {
  items->clear();
  RepCapItems<IZELKScannerSwitchChannel> channels;
  if (ViStatus status = ResolveSwitchChannels(vi, selector, set_mode, &channels);
      status != VI_SUCCESS) {
    return status;
  }
  RepCapItems<IZELKScannerSwitchChannelCharacteristics> found;
  for (const ComPtr<IZELKScannerSwitchChannel>& channel : channels) {
    ComPtr<IZELKScannerSwitchChannelCharacteristics> characteristics;
    if (FAILED(channel.As(&characteristics)) || characteristics == nullptr) {
      return SetSessionError(vi, VI_ERROR, nullptr);
    }
    found.push_back(std::move(characteristics));
  }
  *items = std::move(found);
  return VI_SUCCESS;
}

namespace ivic_detail {

ViStatus ItemStatus(ViSession vi, HRESULT hr, ViStatus* warning) {
  if (*warning != VI_SUCCESS && SUCCEEDED(hr)) {
    // The first warning is the one told: a later one is neither recorded nor returned.
    (void)SetErrorInfo(0, nullptr);
    return VI_SUCCESS;
  }
  ViStatus status = HResultToViStatus(vi, hr);
  if (status > VI_SUCCESS) *warning = status;
  return status;
}

}  // namespace ivic_detail
}  // namespace ivic
