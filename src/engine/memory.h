#pragma once
// The aligned allocator behind every block the library hands out or keeps: blocks start on a
// 64-byte boundary, and the heap address sits in the 8 bytes below the block.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velsig::engine {

constexpr std::size_t kBlockAlignment = 64;
// A block and its slack must fit a signed 32-bit size: requests of this many bytes or more fail.
constexpr uint64_t kBlockSizeLimit = 0x7FFFFFB8;

// A block of `count` elements of `element_size` bytes, or null for a count of 0 or of 2^31 or
// more, a byte size of kBlockSizeLimit or more, or an exhausted heap.
void* Malloc(uint32_t count, std::size_t element_size);
// Releases a block from Malloc; null is ignored.
void Free(void* block);

template <typename T>
T* MallocArray(uint32_t count) {
  return static_cast<T*>(Malloc(count, sizeof(T)));
}

struct AlignedRelease {
  void operator()(void* block) const { Free(block); }
};
// Owner of a temporary aligned block, released on every way out of a scope.
template <typename T>
using AlignedBuffer = std::unique_ptr<T[], AlignedRelease>;

namespace testing {
// While tracking is on, blocks are counted and an allocation failure can be planned; tracking
// costs one relaxed load per call when it is off.
void TrackAllocations(bool on);
// Blocks allocated and not yet released since tracking was switched on.
int64_t OutstandingBlocks();
// The allocation after the next `successes` ones fails (once); -1 cancels the plan.
void FailAllocationAfter(int successes);
// True while a planned failure has not happened yet.
bool FailurePlanned();
}  // namespace testing

}  // namespace velsig::engine
