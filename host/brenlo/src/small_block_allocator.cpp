#include <brenlo/small_block_allocator.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace brenlo::utility {
namespace {

constexpr std::size_t kGranule = 16;  // class width; also the alignment of every block
constexpr std::size_t kClassCount = SmallBlockAllocator::kLargestPooledBlock / kGranule;
constexpr std::size_t kChunkBytes = 16 * 1024;

// A freed block holds the link to the next free block of its class.
struct FreeBlock {
  FreeBlock* next;
};

// The first granule of every chunk links it to the chunk cut before it, so that the pools keep
// the chunks themselves, not only blocks inside them (leak checkers see them as held).
struct Chunk {
  Chunk* previous;
};

struct Pools {
  std::mutex mutex;
  FreeBlock* free_lists[kClassCount] = {};
  Chunk* last_chunk = nullptr;
};

Pools& ThePools() {
  // Never destroyed: blocks may be disposed of from other libraries' exit handlers.
  static Pools* pools = new Pools;
  return *pools;
}

std::atomic<unsigned long long> g_outstanding{0};
std::atomic<long long> g_successes_before_failure{-1};

// True when this allocation is the planned failure.
bool PlannedFailure() {
  long long left = g_successes_before_failure.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (g_successes_before_failure.compare_exchange_weak(left, left - 1)) return left == 0;
  }
  return false;
}

std::size_t ClassOf(unsigned long long size) { return size == 0 ? 0 : (size - 1) / kGranule; }

// Cuts a fresh chunk into blocks of one class; called with the pools locked.
void Refill(Pools& pools, std::size_t cls) {
  std::size_t const block = (cls + 1) * kGranule;
  auto* chunk = static_cast<unsigned char*>(std::malloc(kChunkBytes));
  if (chunk == nullptr) throw std::bad_alloc();
  pools.last_chunk = new (chunk) Chunk{pools.last_chunk};
  for (std::size_t offset = kGranule; offset + block <= kChunkBytes; offset += block) {
    auto* free_block = reinterpret_cast<FreeBlock*>(chunk + offset);
    free_block->next = pools.free_lists[cls];
    pools.free_lists[cls] = free_block;
  }
}

}  // namespace

void* SmallBlockAllocator::Allocate(unsigned long long size) {
  if (PlannedFailure()) throw std::bad_alloc();
  void* block = nullptr;
  if (size > kLargestPooledBlock) {
    if (size > static_cast<unsigned long long>(static_cast<std::size_t>(-1))) throw std::bad_alloc();
    block = std::malloc(static_cast<std::size_t>(size));
    if (block == nullptr) throw std::bad_alloc();
  } else {
    Pools& pools = ThePools();
    std::size_t const cls = ClassOf(size);
    std::lock_guard<std::mutex> lock(pools.mutex);
    if (pools.free_lists[cls] == nullptr) Refill(pools, cls);
    FreeBlock* head = pools.free_lists[cls];
    pools.free_lists[cls] = head->next;
    block = head;
  }
  g_outstanding.fetch_add(size, std::memory_order_relaxed);
  return block;
}

void SmallBlockAllocator::Dispose(void* block, unsigned long long size) {
  if (block == nullptr) return;
  g_outstanding.fetch_sub(size, std::memory_order_relaxed);
  if (size > kLargestPooledBlock) {
    std::free(block);
    return;
  }
  Pools& pools = ThePools();
  std::size_t const cls = ClassOf(size);
  std::lock_guard<std::mutex> lock(pools.mutex);
  auto* free_block = static_cast<FreeBlock*>(block);
  free_block->next = pools.free_lists[cls];
  pools.free_lists[cls] = free_block;
}

unsigned long long SmallBlockAllocator::OutstandingBytes() { return g_outstanding.load(std::memory_order_relaxed); }

namespace testing {

void FailSmallBlockAllocationAfter(long long successes) {
  g_successes_before_failure.store(successes < 0 ? -1 : successes);
}

bool SmallBlockFailurePlanned() { return g_successes_before_failure.load() >= 0; }

}  // namespace testing

}  // namespace brenlo::utility
