#include <velsig/utility.h>

#include "engine/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace velsig {
namespace {

bool Aligned64(void const* p) { return reinterpret_cast<uintptr_t>(p) % 64 == 0; }

TEST(AlignedBuffers, ZeroCountGivesNull) {
  EXPECT_EQ(utility::Malloc_Byte(0), nullptr);
  EXPECT_EQ(utility::Malloc_Int16(0), nullptr);
  EXPECT_EQ(utility::Malloc_Float(0), nullptr);
  EXPECT_EQ(utility::Malloc_Double(0), nullptr);
}

TEST(AlignedBuffers, SmallestBlockIsAligned) {
  unsigned char* p = utility::Malloc_Byte(1);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(Aligned64(p));
  p[0] = 0xFF;
  utility::Free(p);
}

// The first count whose byte size reaches the limit is refused; the one below is a valid size.
struct LimitCase {
  char const* name;
  void* (*allocate)(unsigned int);
  unsigned int first_refused;
};

void* Bytes(unsigned int n) { return utility::Malloc_Byte(n); }
void* Int16s(unsigned int n) { return utility::Malloc_Int16(n); }
void* Floats(unsigned int n) { return utility::Malloc_Float(n); }
void* Doubles(unsigned int n) { return utility::Malloc_Double(n); }

TEST(AlignedBuffers, SizeLimitFormedWithoutWrapping) {
  LimitCase const cases[] = {
      {"byte", Bytes, 0x7FFFFFB8u},
      {"int16", Int16s, 0x7FFFFFB8u / 2},
      {"float", Floats, 0x7FFFFFB8u / 4},
      {"double", Doubles, 0x7FFFFFB8u / 8},
  };
  for (LimitCase const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.allocate(c.first_refused), nullptr);
    EXPECT_EQ(c.allocate(c.first_refused + 1), nullptr);
    // Counts that wrap a 32-bit byte size back to something small must still be refused.
    for (unsigned int count : {0x80000000u, 0x80000001u, 0xC0000000u, 0xFFFFFFFFu}) {
      EXPECT_EQ(c.allocate(count), nullptr) << count;
    }
  }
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
