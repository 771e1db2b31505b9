/*
 * Each request is padded, taken from the C heap and rounded up to the boundary, with the heap
 * pointer kept below the block for the release to read back. The atomics serve tracking only: a
 * planned failure is decided before the heap is asked, and the count moves after a success or a
 * release.
 */
#include "engine/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace velsig::engine {
namespace {

constexpr std::size_t kSlack = kBlockAlignment + sizeof(void*);  // 72 bytes

std::atomic<bool> g_tracking{false};
std::atomic<int64_t> g_outstanding{0};
std::atomic<int> g_successes_before_failure{-1};

// With tracking on: true when this allocation is the planned failure.
bool PlannedFailure() {
  int left = g_successes_before_failure.load();
  while (left >= 0) {
    // From 2, calls step to 1, 0, then -1: the third fails and disarms the plan. A lost exchange
    // reloads left.
    if (g_successes_before_failure.compare_exchange_weak(left, left - 1)) return left == 0;
  }
  return false;
}

}  // namespace

void* Malloc(uint32_t count, std::size_t element_size) {
  if (count == 0 || count >= 0x80000000u) return nullptr;
  uint64_t const bytes = static_cast<uint64_t>(count) * element_size;
  if (bytes >= kBlockSizeLimit) return nullptr;
  bool const tracking = g_tracking.load(std::memory_order_relaxed);
  if (tracking && PlannedFailure()) return nullptr;

  void* const heap = std::malloc(static_cast<std::size_t>(bytes) + kSlack);
  if (heap == nullptr) return nullptr;
  auto const address = reinterpret_cast<uintptr_t>(heap);
  // Rounds address + 8 up, so the pointer fits: 0x1010 gives 0x1040, pointer at 0x1038.
  auto* const block = reinterpret_cast<unsigned char*>((address + kSlack - 1) & ~uintptr_t{kBlockAlignment - 1});
  std::memcpy(block - sizeof(void*), &heap, sizeof(void*));
  if (tracking) g_outstanding.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void Free(void* block) {
  if (block == nullptr) return;
  void* heap;
  std::memcpy(&heap, static_cast<unsigned char*>(block) - sizeof(void*), sizeof(void*));
  std::free(heap);
  if (g_tracking.load(std::memory_order_relaxed)) g_outstanding.fetch_sub(1, std::memory_order_relaxed);
}

namespace testing {

void TrackAllocations(bool on) {
  // Switching either way clears count and plan, so plan a failure after this call.
  g_outstanding.store(0);
  g_successes_before_failure.store(-1);
  g_tracking.store(on);
}

int64_t OutstandingBlocks() { return g_outstanding.load(); }

void FailAllocationAfter(int successes) { g_successes_before_failure.store(successes < 0 ? -1 : successes); }

bool FailurePlanned() { return g_successes_before_failure.load() >= 0; }

}  // namespace testing
}  // namespace velsig::engine
