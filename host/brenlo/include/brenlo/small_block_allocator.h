#pragma once
// The host's allocator for small, short-lived blocks (strings, small vectors). Blocks of up to
// kLargestPooledBlock bytes come from per-size free lists; larger ones go to the heap directly.
// Every block is returned with the size it was allocated with, so no header is stored.

#include <brenlo/export.h>

#include <cstddef>
#include <new>
#include <vector>

namespace brenlo::utility {

class BRENLO_API SmallBlockAllocator {
 public:
  static constexpr unsigned long long kLargestPooledBlock = 512;

  // Returns a block of at least `size` bytes aligned for any scalar type; throws std::bad_alloc
  // when memory is exhausted. A size of 0 gives a distinct block of the smallest class.
  static void* Allocate(unsigned long long size);
  // Returns a block to the allocator; `size` must be the size given to Allocate. Null is ignored.
  static void Dispose(void* block, unsigned long long size);
  // Bytes handed out and not yet disposed of, over the whole process (as requested, not rounded).
  static unsigned long long OutstandingBytes();

  // Standard-library allocator over this allocator.
  template <typename T>
  struct StlAllocator {
    using value_type = T;
    StlAllocator() noexcept = default;
    template <typename U>
    StlAllocator(StlAllocator<U> const&) noexcept {}
    T* allocate(std::size_t n) {
      if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
      return static_cast<T*>(Allocate(static_cast<unsigned long long>(n) * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
      Dispose(p, static_cast<unsigned long long>(n) * sizeof(T));
    }
    template <typename U>
    bool operator==(StlAllocator<U> const&) const noexcept { return true; }
    template <typename U>
    bool operator!=(StlAllocator<U> const&) const noexcept { return false; }
  };

  // The host's contiguous vector: std::vector's interface over this allocator.
  template <typename T>
  using vector = std::vector<T, StlAllocator<T>>;
};

namespace testing {
// The small-block allocation after the next `successes` ones throws std::bad_alloc (once), as an
// exhausted heap makes it; -1 cancels the plan. For tests of what a failure leaves behind.
BRENLO_API void FailSmallBlockAllocationAfter(long long successes);
// True while a planned failure has not happened yet.
BRENLO_API bool SmallBlockFailurePlanned();
}  // namespace testing

}  // namespace brenlo::utility
