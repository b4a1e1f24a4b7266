// IUnknown, interface tables, the object template and the counted pointer.
//
// An interface is an abstract class derived from IUnknown with a static kIid. A COM class is an
// ordinary class that derives from its interfaces and from ComObjectRoot, and lists what
// QueryInterface answers in a table; the first row also answers IUnknown, so IUnknown is always
// the same pointer for one object:
//
//   class Widget : public ComObjectRoot, public IWidget, public IGadget {
//    public:
//     static std::span<const InterfaceEntry> InterfaceTable() {
//       static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<Widget, IWidget>(),
//                                                  InterfaceEntry::Of<Widget, IGadget>()};
//       return table;
//     }
//     HRESULT FinalConstruct();   // optional; a failure destroys the new object
//     void FinalRelease();        // optional; runs once before the object is deleted
//   };
//
//   ComPtr<ComObject<Widget>> widget;
//   HRESULT hr = ComObject<Widget>::CreateInstance(widget.Put());   // count 1 on success
//   ComPtr<IGadget> gadget;
//   hr = widget->QueryInterface(IGadget::kIid, gadget.PutVoid());
//
// Counts are atomic and exact: ComPtr is intrusive (never a shared_ptr), so a node that holds a
// counted reference really holds one on the object's own count.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <span>
#include <utility>

#include "platform/com/types.h"

struct IUnknown {
  static constexpr IID kIid = MakeGuid("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
inline constexpr IID IID_IUnknown = IUnknown::kIid;

// ---- Interface tables ----------------------------------------------------------------------

// One row of a class's interface table: the IID asked for and how to reach the interface from
// the object. The IID is held in the row, so that a search reads the table alone.
struct InterfaceEntry {
  IID iid;
  IUnknown* (*cast)(void* object);

  // The row for interface I of class T, answering I's own IID.
  template <class T, class I>
  static constexpr InterfaceEntry Of() {
    return {I::kIid, &Cast<T, I>};
  }
  // The row answering `iid` (a base interface of I) with T's I entry.
  template <class T, class I>
  static constexpr InterfaceEntry As(const IID& iid) {
    return {iid, &Cast<T, I>};
  }

 private:
  template <class T, class I>
  static IUnknown* Cast(void* object) {
    return static_cast<I*>(static_cast<T*>(object));
  }
};

// QueryInterface over a table: a null `out` is E_POINTER; IUnknown is the first row; a row
// whose IID matches gives its interface with one reference added; anything else is
// E_NOINTERFACE with *out null.
HRESULT QueryInterfaceFromTable(void* object, std::span<const InterfaceEntry> table, REFIID iid,
                                void** out);

// ---- Object template -----------------------------------------------------------------------

// Default construction hooks of a COM class.
class ComObjectRoot {
 public:
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
};

// A COM class T made creatable: the count (0 at birth), AddRef, Release and QueryInterface over
// T::InterfaceTable().
template <class T>
class ComObject final : public T {
 public:
  template <class... Args>
  explicit ComObject(Args&&... args) : T(std::forward<Args>(args)...) {}

  // Creates an object, runs FinalConstruct and hands it out with one reference. A failing
  // FinalConstruct destroys the object (FinalRelease, then delete) and returns its result.
  template <class... Args>
  static HRESULT CreateInstance(ComObject** out, Args&&... args) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject* object = new (std::nothrow) ComObject(std::forward<Args>(args)...);
    if (object == nullptr) return E_OUTOFMEMORY;
    object->refs_.store(1);  // keeps the object alive through references taken and dropped
    HRESULT hr = object->T::FinalConstruct();
    object->refs_.store(0);
    if (FAILED(hr)) {
      object->Destroy();
      return hr;
    }
    object->AddRef();
    *out = object;
    return S_OK;
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    return QueryInterfaceFromTable(static_cast<T*>(this), T::InterfaceTable(), iid, out);
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) Destroy();
    return left;
  }

  // The count, for tests that check references come back to their baseline.
  ULONG RefCount() const { return refs_.load(); }

 private:
  void Destroy() {
    refs_.store(1);  // references taken and dropped by FinalRelease must not delete twice
    this->T::FinalRelease();
    delete this;
  }

  std::atomic<ULONG> refs_{0};
};

// A COM class T made creatable as the inner object of an aggregate: every interface of T
// delegates QueryInterface, AddRef and Release to the outer object, and the object's own count
// lives in its inner, non-delegating IUnknown, the one pointer the outer object keeps:
//
//   IUnknown* inner = nullptr;
//   HRESULT hr = ComAggObject<Widget>::CreateInstance(outer, &inner);   // inner count 1
//   ...  outer's QueryInterface passes what it does not serve to inner->QueryInterface
//   inner->Release();                                                   // the outer one goes
template <class T>
class ComAggObject final : public T {
 public:
  template <class... Args>
  explicit ComAggObject(IUnknown* outer, Args&&... args)
      : T(std::forward<Args>(args)...), inner_(this), outer_(outer) {}

  // Creates an object inside `outer` (not null) and hands out its inner IUnknown with one
  // reference; a failing FinalConstruct destroys the object and returns its result.
  template <class... Args>
  static HRESULT CreateInstance(IUnknown* outer, IUnknown** out, Args&&... args) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer == nullptr) return E_INVALIDARG;
    auto* object = new (std::nothrow) ComAggObject(outer, std::forward<Args>(args)...);
    if (object == nullptr) return E_OUTOFMEMORY;
    object->inner_.refs_.store(1);
    HRESULT hr = object->T::FinalConstruct();
    object->inner_.refs_.store(0);
    if (FAILED(hr)) {
      object->inner_.Destroy();
      return hr;
    }
    object->inner_.AddRef();
    *out = &object->inner_;
    return S_OK;
  }

  HRESULT QueryInterface(REFIID iid, void** out) override { return outer_->QueryInterface(iid, out); }
  ULONG AddRef() override { return outer_->AddRef(); }
  ULONG Release() override { return outer_->Release(); }

  // The object's own count, for tests that check references come back to their baseline.
  ULONG RefCount() const { return inner_.refs_.load(); }

 private:
  class Inner final : public IUnknown {
   public:
    explicit Inner(ComAggObject* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (out == nullptr) return E_POINTER;
      if (iid == IUnknown::kIid) {
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
      }
      return QueryInterfaceFromTable(static_cast<T*>(owner_), T::InterfaceTable(), iid, out);
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
      ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
      if (left == 0) Destroy();
      return left;
    }
    void Destroy() {
      refs_.store(1);
      owner_->T::FinalRelease();
      delete owner_;
    }

    ComAggObject* owner_;
    std::atomic<ULONG> refs_{0};
  };

  Inner inner_;
  IUnknown* outer_;  // not counted: the outer object owns this one
};

// ---- Counted pointer -----------------------------------------------------------------------

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Adds a reference to `p`.
  ComPtr(T* p) : p_(p) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
  ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.Get())) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  // Takes over a reference the caller owns.
  static ComPtr Adopt(T* p) {
    ComPtr result;
    result.p_ = p;
    return result;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Releases the reference held.
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }
  // The address for an out parameter; whatever was held is released first.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  // QueryInterface into another counted pointer.
  template <class I>
  HRESULT As(ComPtr<I>* out) const {
    if (p_ == nullptr) return E_POINTER;
    return p_->QueryInterface(I::kIid, out->PutVoid());
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};
