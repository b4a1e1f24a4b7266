// Lists of a fixed length, set as a whole, that keep up to N entries inside their owner. The graph
// uses them for the throws and siblings of a connection: nearly every relay pole has one or two of
// each, and keeping them inside the connection saves the search a memory access per pole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace path {

template <typename T, std::size_t N>
class InlineList {
 public:
  InlineList() = default;
  InlineList(std::size_t count, const T& value) { Assign(count, value); }
  InlineList(const InlineList&) = delete;
  InlineList& operator=(const InlineList&) = delete;

  void Assign(std::size_t count, const T& value) {
    T* storage = Allocate(count);
    std::fill(storage, storage + count, value);
  }
  void Assign(std::span<const T> values) {
    // Filled aside first: values may lie in this list.
    T local[N]{};
    std::unique_ptr<T[]> heap;
    T* target = local;
    if (values.size() > N) {
      heap = std::make_unique<T[]>(values.size());
      target = heap.get();
    }
    std::copy(values.begin(), values.end(), target);
    std::copy(local, local + N, local_);
    heap_ = std::move(heap);
    size_ = static_cast<std::uint32_t>(values.size());
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return size_ <= N ? local_ : heap_.get(); }
  const T* data() const { return size_ <= N ? local_ : heap_.get(); }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  std::span<const T> Span() const { return {data(), size_}; }

 private:
  T* Allocate(std::size_t count) {
    size_ = static_cast<std::uint32_t>(count);
    if (count <= N) {
      heap_.reset();
      return local_;
    }
    heap_ = std::make_unique<T[]>(count);
    return heap_.get();
  }

  T local_[N]{};
  std::unique_ptr<T[]> heap_;
  std::uint32_t size_ = 0;
};

// A read-only list like InlineList whose longer lists several owners can hold at once: every pole
// of a relay lists all the relay's poles, so a relay of n poles keeps one list of n entries rather
// than n lists of n.
template <typename T, std::size_t N>
class SharedList {
 public:
  SharedList() = default;
  SharedList(const SharedList&) = delete;
  SharedList& operator=(const SharedList&) = delete;

  // A list of its own, holding a copy of values (which may lie in this list).
  void Assign(std::span<const T> values) {
    T local[N]{};
    std::shared_ptr<T[]> shared;
    if (values.size() > N) {
      shared = std::make_shared<T[]>(values.size());
      std::copy(values.begin(), values.end(), shared.get());
    } else {
      std::copy(values.begin(), values.end(), local);
    }
    std::copy(local, local + N, local_);
    shared_ = std::move(shared);
    size_ = static_cast<std::uint32_t>(values.size());
  }
  // The entries of other: a list longer than N is then held by both, not copied.
  void Share(const SharedList& other) {
    if (&other == this) return;
    std::copy(other.local_, other.local_ + N, local_);
    shared_ = other.shared_;
    size_ = other.size_;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* data() const { return size_ <= N ? local_ : shared_.get(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  std::span<const T> Span() const { return {data(), size_}; }

 private:
  T local_[N]{};
  std::shared_ptr<const T[]> shared_;
  std::uint32_t size_ = 0;
};

}  // namespace path
