#include <velsig/utility.h>

#include "engine/memory.h"
#include "support/refusals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace velsig {
namespace {

bool Aligned64(void const* p) { return reinterpret_cast<uintptr_t>(p) % 64 == 0; }

TEST(AlignedBuffers, SmallestBlockIsAligned) {
  unsigned char* p = utility::Malloc_Byte(1);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(Aligned64(p));
  p[0] = 0xFF;
  utility::Free(p);
}

// An allocation as a call that tells whether it gave a block (and frees it).
template <typename T, T* (*Malloc)(unsigned int)>
bool Allocates(unsigned int count) {
  T* const p = Malloc(count);
  utility::Free(p);
  return p != nullptr;
}

// The first count whose byte size reaches the limit is refused, as are 0 and the counts that wrap
// a 32-bit byte size back to something small.
TEST(AlignedBuffers, RefusedCountsGiveNull) {
  struct Limit {
    char const* name;
    bool (*allocates)(unsigned int);
    unsigned int first_refused;
  } const limits[] = {
      {"Malloc_Byte", Allocates<unsigned char, utility::Malloc_Byte>, 0x7FFFFFB8u},
      {"Malloc_Int16", Allocates<short, utility::Malloc_Int16>, 0x7FFFFFB8u / 2},
      {"Malloc_Float", Allocates<float, utility::Malloc_Float>, 0x7FFFFFB8u / 4},
      {"Malloc_Double", Allocates<double, utility::Malloc_Double>, 0x7FFFFFB8u / 8},
  };
  std::vector<testing::Refusal> rows;
  for (Limit const& l : limits) {
    std::vector<unsigned int> counts = testing::HostileCounts();
    counts.insert(counts.end(), {l.first_refused, l.first_refused + 1});
    rows.push_back({l.name, 0, [allocates = l.allocates](unsigned n, void* const*) { return allocates(n); }, 0.0, ~0u,
                    counts});
  }
  testing::ExpectRefusals(rows);
}

TEST(AlignedBuffers, LargestBlockMaySucceed) {
  // Memory permitting: on success the block is aligned and writable at both ends.
  unsigned char* p = utility::Malloc_Byte(0x7FFFFFB7u);
  if (p != nullptr) {
    EXPECT_TRUE(Aligned64(p));
    p[0] = 1;
    p[0x7FFFFFB6u] = 2;
    utility::Free(p);
  }
}

TEST(AlignedBuffers, HeapAddressStoredBelowTheBlock) {
  float* p = utility::Malloc_Float(10);
  ASSERT_NE(p, nullptr);
  uintptr_t heap;
  std::memcpy(&heap, reinterpret_cast<unsigned char*>(p) - 8, sizeof heap);
  // The block is the heap address plus 71, rounded down to 64: 8 to 71 bytes above it.
  auto const block = reinterpret_cast<uintptr_t>(p);
  EXPECT_EQ(block, (heap + 71) & ~uintptr_t{63});
  EXPECT_GE(block - heap, 8u);
  EXPECT_LE(block - heap, 71u);
  utility::Free(p);
}

TEST(AlignedBuffers, AnyFreeReleasesAnyBlockAndNullIsIgnored) {
  engine::testing::TrackAllocations(true);
  utility::Free(reinterpret_cast<double*>(utility::Malloc_Float(3)));
  utility::Free(reinterpret_cast<unsigned char*>(utility::Malloc_Double(3)));
  utility::Free(reinterpret_cast<float*>(utility::Malloc_Int16(3)));
  utility::Free(reinterpret_cast<short*>(utility::Malloc_Byte(3)));
  EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
  utility::Free(static_cast<unsigned char*>(nullptr));
  utility::Free(static_cast<short*>(nullptr));
  utility::Free(static_cast<float*>(nullptr));
  utility::Free(static_cast<double*>(nullptr));
  engine::testing::TrackAllocations(false);
}

TEST(AlignedBuffers, NeighboursNeverOverlap) {
  for (unsigned int count : {1u, 7u, 16u, 100u, 4096u}) {
    double* a = utility::Malloc_Double(count);
    double* b = utility::Malloc_Double(count);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(Aligned64(a) && Aligned64(b));
    bool const disjoint = a + count <= b || b + count <= a;
    EXPECT_TRUE(disjoint) << count;
    // Filling one block completely leaves the other's stored address intact: releasing both
    // would crash or be reported by the sanitizer otherwise.
    std::memset(a, 0xFF, count * sizeof(double));
    std::memset(b, 0xEE, count * sizeof(double));
    utility::Free(a);
    utility::Free(b);
  }
}

TEST(AlignedBuffers, PlannedFailureGivesNullOnce) {
  engine::testing::TrackAllocations(true);
  engine::testing::FailAllocationAfter(1);
  float* first = utility::Malloc_Float(4);
  float* second = utility::Malloc_Float(4);
  float* third = utility::Malloc_Float(4);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(engine::testing::OutstandingBlocks(), 2);
  utility::Free(first);
  utility::Free(third);
  EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
  engine::testing::TrackAllocations(false);
}

}  // namespace
}  // namespace velsig
