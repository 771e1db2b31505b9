#pragma once
// A buffer surrounded by guard zones, all filled with one byte pattern, so that a test can see a
// write outside the range it allows, or any write at all where nothing may be written.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velsig::testing {

template <typename T>
class GuardedBuffer {
 public:
  static constexpr std::size_t kGuardBytes = 256;
  static constexpr unsigned char kPattern = 0xA5;

  // `count` elements starting `misalign` (below 64) bytes past a 64-byte boundary.
  explicit GuardedBuffer(std::size_t count, std::size_t misalign = 0)
      : count_(count), bytes_(2 * kGuardBytes + 128 + count * sizeof(T), kPattern) {
    auto base = reinterpret_cast<uintptr_t>(bytes_.data()) + kGuardBytes;
    offset_ = ((base + 63) & ~uintptr_t{63}) + misalign - reinterpret_cast<uintptr_t>(bytes_.data());
  }

  T* data() { return reinterpret_cast<T*>(bytes_.data() + offset_); }
  std::size_t size() const { return count_; }
  T& operator[](std::size_t i) { return data()[i]; }

  void Fill(T const& value) {
    for (std::size_t i = 0; i < count_; ++i) std::memcpy(data() + i, &value, sizeof(T));
  }

  // True when no byte of the buffer or its guards has changed since construction.
  bool Untouched() const {
    for (unsigned char b : bytes_) {
      if (b != kPattern) return false;
    }
    return true;
  }

  // True when only the `count` elements may have changed.
  bool GuardsIntact() const {
    std::size_t const end = offset_ + count_ * sizeof(T);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      if ((i < offset_ || i >= end) && bytes_[i] != kPattern) return false;
    }
    return true;
  }

 private:
  std::size_t count_;
  std::vector<unsigned char> bytes_;
  std::size_t offset_ = 0;
};

}  // namespace velsig::testing
