/*
 * Checks that block copies, overlapping moves, fills, clears, comparisons and byte swaps are exact
 * to the bit, and that refused calls write nothing. Most checks are templates over an element
 * type, often with the export as a second argument, so one body serves several overloads. They run
 * in each variant over shared lists of lengths and misalignments: seeded values go into guarded
 * buffers, the call runs, the guards are checked and then the contents. Refusals take another
 * path, as table rows handed to a common checker. Streaming is reached by an object that lowers
 * the threshold while it is in scope.
 */
#include <velsig/utility.h>

#include "engine/stream.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/refusals.h"
#include "support/streaming.h"
#include "support/variants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace velsig {
namespace {

using testing::ForEachVariant;
using testing::GuardedBuffer;
using testing::DoubleFromBits;
using testing::FloatFromBits;
using testing::SameBits;

// The widest vector any variant may use, in bytes: lengths up to three of them and one more
// element cover every vector body and every tail.
constexpr std::size_t kWidestVector = 64;

template <typename T>
std::vector<std::size_t> TailLengths() {
  // For float the first loop gives 1 to 49 elements, for double 1 to 25. No length is 0, which the
  // callers rely on when they index n - 1.
  std::vector<std::size_t> lengths;
  for (std::size_t n = 1; n <= 3 * kWidestVector / sizeof(T) + 1; ++n) lengths.push_back(n);
  // Four to thirty-two widest vectors and one element either side: the longest blocks a
  // variant copies or fills without a loop, and the shortest with one.
  for (std::size_t vectors : {4u, 8u, 16u, 32u}) {
    std::size_t const middle = vectors * kWidestVector / sizeof(T);
    for (std::size_t n = middle - 1; n <= middle + 1; ++n) lengths.push_back(n);
  }
  // Runs long enough for the unrolled, aligned loop in both directions, and a block beyond
  // 32 KiB, which a copy may hand to the processor's string move.
  for (std::size_t bytes : {1000u, 4099u, 40011u}) lengths.push_back(bytes / sizeof(T));
  return lengths;
}

// Source and destination misalignments, in elements, against a 64-byte boundary.
constexpr std::pair<std::size_t, std::size_t> kMisalignments[] = {{0, 0}, {1, 3}, {7, 0}, {0, 5}};

template <typename T>
std::vector<T> Pattern(std::size_t n, uint32_t seed) {
  return testing::RandomWithSpecials<T>(n, seed);
}

// Copies the raw bytes so that EXPECT_EQ compares representations: as floats a NaN would differ
// from itself and -0 would equal 0.
std::vector<unsigned char> BytesOf(void const* p, std::size_t bytes) {
  auto const* b = static_cast<unsigned char const*>(p);
  return std::vector<unsigned char>(b, b + bytes);
}

// ---- Hostile arguments ------------------------------------------------------------------------

// Every export of the family as a call on (count, pointers): a source and a destination, or only
// the destination of the fills and the in-place forms.
template <typename T, void (*F)(unsigned int, T const*, T*)>
void FromTo(unsigned int n, void* const* p) {
  // F has an exact function type, so an overloaded name such as utility::Copy resolves to the form
  // for T. Each instance is a plain function without state, which fits the function pointers in
  // the word table below. p must hold both pointers.
  F(n, testing::As<T>(p[0]), testing::As<T>(p[1]));
}
template <typename T, void (*F)(unsigned int, T*, T)>
void FillOnes(unsigned int n, void* const* p) {
  F(n, testing::As<T>(p[0]), T(1));
}
// Serves the clears and the in-place SwapBytes. SwapBytes also has a form with source and
// destination; the parameter list of F keeps the two apart.
template <typename T, void (*F)(unsigned int, T*)>
void OnlyDestination(unsigned int n, void* const* p) {
  F(n, testing::As<T>(p[0]));
}

std::vector<testing::Refusal> Refusals() {
  // Equal of no bytes is true: only the huge counts and the null pointers give the fixed false.
  testing::Refusal equal{"Equal", 2, [](unsigned n, void* const* p) {
                           return utility::Equal(n, testing::As<unsigned char>(p[0]), testing::As<unsigned char>(p[1]));
                         }};
  // The fields must be set before the row is added, since push_back stores a copy. A count of zero
  // is tried only together with a null pointer, where the answer has to be false even though there
  // are no bytes to compare.
  equal.counts = testing::HugeCounts();
  equal.null_counts = {0u, testing::kAcceptedCount};
  std::vector<testing::Refusal> rows = {
      {"Copy(signed char)", 2, FromTo<signed char, utility::Copy>},
      {"Copy(unsigned char)", 2, FromTo<unsigned char, utility::Copy>},
      {"Copy(short)", 2, FromTo<short, utility::Copy>},
      {"Copy(int)", 2, FromTo<int, utility::Copy>},
      {"Copy(unsigned int)", 2, FromTo<unsigned int, utility::Copy>},
      {"Copy(float)", 2, FromTo<float, utility::Copy>},
      {"Copy(double)", 2, FromTo<double, utility::Copy>},
      {"Move(unsigned char)", 2, FromTo<unsigned char, utility::Move>},
      {"Move(short)", 2, FromTo<short, utility::Move>},
      {"Move(unsigned int)", 2, FromTo<unsigned int, utility::Move>},
      {"Move(float)", 2, FromTo<float, utility::Move>},
      {"Move(double)", 2, FromTo<double, utility::Move>},
      {"Set(unsigned char)", 1, FillOnes<unsigned char, utility::Set>},
      {"Set(short)", 1, FillOnes<short, utility::Set>},
      {"Set(int)", 1, FillOnes<int, utility::Set>},
      {"Set(unsigned int)", 1, FillOnes<unsigned int, utility::Set>},
      {"Set(float)", 1, FillOnes<float, utility::Set>},
      {"Set(double)", 1, FillOnes<double, utility::Set>},
      {"Zero(unsigned char)", 1, OnlyDestination<unsigned char, utility::Zero>},
      {"Zero(short)", 1, OnlyDestination<short, utility::Zero>},
      {"Zero(int)", 1, OnlyDestination<int, utility::Zero>},
      {"Zero(unsigned int)", 1, OnlyDestination<unsigned int, utility::Zero>},
      {"Zero(float)", 1, OnlyDestination<float, utility::Zero>},
      {"Zero(double)", 1, OnlyDestination<double, utility::Zero>},
      {"SwapBytes(unsigned short, in place)", 1, OnlyDestination<unsigned short, utility::SwapBytes>},
      {"SwapBytes(unsigned int, in place)", 1, OnlyDestination<unsigned int, utility::SwapBytes>},
      {"SwapBytes(unsigned long long, in place)", 1, OnlyDestination<unsigned long long, utility::SwapBytes>},
      {"SwapBytes(unsigned short)", 2, FromTo<unsigned short, utility::SwapBytes>},
      {"SwapBytes(unsigned int)", 2, FromTo<unsigned int, utility::SwapBytes>},
      {"SwapBytes(unsigned long long)", 2, FromTo<unsigned long long, utility::SwapBytes>},
  };
  rows.push_back(equal);
  return rows;
}

TEST(BlockPrimitives, RefusedCountsAndNullPointersWriteNothing) { testing::ExpectRefusals(Refusals()); }

// The word forms serve a count that fits in full and no further.
TEST(BlockPrimitives, WordCopyAndZeroServeACountThatFits) {
  struct Word {
    char const* name;
    void (*call)(unsigned int, void* const*);
    bool copies;  // else it clears its only pointer
  } const words[] = {
      {"Copy(int)", FromTo<int, utility::Copy>, true},
      {"Copy(unsigned int)", FromTo<unsigned int, utility::Copy>, true},
      {"Zero(int)", OnlyDestination<int, utility::Zero>, false},
      {"Zero(unsigned int)", OnlyDestination<unsigned int, utility::Zero>, false},
  };
  for (Word const& w : words) {
    SCOPED_TRACE(w.name);
    GuardedBuffer<int> src(5), dst(5);
    src.Fill(-7);
    void* const from_to[] = {src.data(), dst.data()};
    void* const only_dst[] = {dst.data()};
    // OnlyDestination works on p[0]. Given from_to it would clear the source and leave the
    // destination alone, so the clearing forms get an array that starts with the destination.
    w.call(5, w.copies ? from_to : only_dst);
    EXPECT_TRUE(dst.GuardsIntact());
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(dst[i], w.copies ? -7 : 0);
  }
}

// A count below 2^31 is served however large its byte count: the call runs on past a buffer of 16
// words into the guard page behind it (a refused call would return without a write).
TEST(BlockPrimitivesDeathTest, WordCopyAndZeroServeEveryCountBelow2To31) {
  // With four bytes per word the byte counts are 2^31, 2^32 + 4 and 2^33 - 4. Cut to a signed
  // 32-bit number they would become negative, 4 and -4, so such a size could make the call refuse
  // or stop after one word, and the expected crash would not come.
  for (unsigned int n : {1u << 29, (1u << 30) + 1, 0x7FFFFFFFu}) {
    SCOPED_TRACE(n);
    testing::PageGuardedRoom src(4096), dst(4096);
    auto* const from = reinterpret_cast<int*>(src.Place(16 * sizeof(int), testing::PageGuardedRoom::kBack));
    auto* const to = reinterpret_cast<int*>(dst.Place(16 * sizeof(int), testing::PageGuardedRoom::kBack));
    // EXPECT_DEATH runs the call in a child process, so the crash and any bytes written stay there
    // and the next check starts with the same buffers. The empty pattern accepts any message.
    EXPECT_DEATH(utility::Copy(n, from, to), "");
    EXPECT_DEATH(utility::Copy(n, reinterpret_cast<unsigned int*>(from), reinterpret_cast<unsigned int*>(to)), "");
    EXPECT_DEATH(utility::Zero(n, to), "");
    EXPECT_DEATH(utility::Zero(n, reinterpret_cast<unsigned int*>(to)), "");
  }
}

// ---- Copy, Move, Set, Zero: exact in every variant ----------------------------------------------

template <typename T, void (*F)(unsigned int, T const*, T*)>
void ExpectCopiesExactly(char const* name) {
  SCOPED_TRACE(name);
  ForEachVariant([&](int64_t) {
    for (auto [ms, md] : kMisalignments) {
      for (std::size_t n : TailLengths<T>()) {
        std::vector<T> const values = Pattern<T>(n, static_cast<uint32_t>(n));
        // The element offsets become byte offsets: for double, 7 elements are 56 bytes. They stay
        // multiples of the element size, so each pointer is aligned for T though often not for a
        // vector.
        GuardedBuffer<T> src(n, ms * sizeof(T) % 64), dst(n, md * sizeof(T) % 64);
        std::memcpy(src.data(), values.data(), n * sizeof(T));
        F(static_cast<unsigned int>(n), src.data(), dst.data());
        // The guards come first, so a write outside the block is reported as such. An ASSERT
        // returns from the lambda only and so ends the pass of one variant.
        ASSERT_TRUE(dst.GuardsIntact()) << n;
        ASSERT_EQ(std::memcmp(dst.data(), values.data(), n * sizeof(T)), 0) << n << " from +" << ms << " to +" << md;
      }
    }
  });
}

TEST(BlockPrimitives, CopyAndDisjointMoveAreExactInEveryVariant) {
  ExpectCopiesExactly<signed char, utility::Copy>("Copy(signed char)");
  ExpectCopiesExactly<unsigned char, utility::Copy>("Copy(unsigned char)");
  ExpectCopiesExactly<short, utility::Copy>("Copy(short)");
  ExpectCopiesExactly<int, utility::Copy>("Copy(int)");
  ExpectCopiesExactly<unsigned int, utility::Copy>("Copy(unsigned int)");
  ExpectCopiesExactly<float, utility::Copy>("Copy(float)");
  ExpectCopiesExactly<double, utility::Copy>("Copy(double)");
  ExpectCopiesExactly<unsigned char, utility::Move>("Move(unsigned char)");
  ExpectCopiesExactly<short, utility::Move>("Move(short)");
  ExpectCopiesExactly<unsigned int, utility::Move>("Move(unsigned int)");
  ExpectCopiesExactly<float, utility::Move>("Move(float)");
  ExpectCopiesExactly<double, utility::Move>("Move(double)");
}

// Moves within one buffer by `shift` elements up and down, against a copy through a separate one.
template <typename T>
void ExpectMovesLikeACopyThroughABuffer(char const* name) {
  SCOPED_TRACE(name);
  std::size_t const sizes[] = {1, 5, 64 / sizeof(T), 200 / sizeof(T) + 1, 512 / sizeof(T), 1000 / sizeof(T), 3001 / sizeof(T) + 3};
  ForEachVariant([&](int64_t) {
    for (std::size_t n : sizes) {
      // A shift below n makes source and destination overlap, n makes them touch, and n + 2 leaves
      // a gap of two elements. For n = 1 both n / 2 and n - 1 are 0 and are skipped; a move onto
      // itself has its own test.
      for (std::size_t shift : {std::size_t{1}, std::size_t{3}, n / 2, n - 1, n, n + 2}) {
        if (shift == 0) continue;
        std::vector<T> const start = Pattern<T>(n + shift, static_cast<uint32_t>(n * 31 + shift));
        for (bool up : {true, false}) {
          // Moving up, a forward copy would overwrite source elements before reading them; moving
          // down, a backward copy would. The two cases therefore need opposite copy directions.
          std::size_t const from = up ? 0 : shift, to = up ? shift : 0;
          std::vector<T> expected = start;
          std::vector<T> const through(start.begin() + from, start.begin() + from + n);
          // Elements outside the target range keep their starting value in expected, so the final
          // comparison over n + shift elements also checks that Move leaves them alone. With n = 5
          // and shift 2 upwards, a b c d e f g becomes a b a b c d e.
          std::memcpy(expected.data() + to, through.data(), n * sizeof(T));
          // An offset of 4 bytes is used only where it is a multiple of the element size. For
          // double 4 % 8 is 4, so the offset is 0 and the elements stay aligned.
          GuardedBuffer<T> buffer(n + shift, 4 % sizeof(T) == 0 ? 4 : 0);
          std::memcpy(buffer.data(), start.data(), (n + shift) * sizeof(T));
          utility::Move(static_cast<unsigned int>(n), buffer.data() + from, buffer.data() + to);
          ASSERT_TRUE(buffer.GuardsIntact());
          ASSERT_EQ(std::memcmp(buffer.data(), expected.data(), (n + shift) * sizeof(T)), 0)
              << n << " elements " << (up ? "up" : "down") << " by " << shift;
        }
      }
    }
  });
}

TEST(BlockPrimitives, OverlappingMovesInBothDirections) {
  ExpectMovesLikeACopyThroughABuffer<unsigned char>("Move(unsigned char)");
  ExpectMovesLikeACopyThroughABuffer<short>("Move(short)");
  ExpectMovesLikeACopyThroughABuffer<unsigned int>("Move(unsigned int)");
  ExpectMovesLikeACopyThroughABuffer<float>("Move(float)");
  ExpectMovesLikeACopyThroughABuffer<double>("Move(double)");
}

TEST(BlockPrimitives, MoveOntoItselfKeepsTheBlock) {
  std::vector<float> const values = Pattern<float>(300, 5);
  std::vector<float> block = values;
  utility::Move(300, block.data(), block.data());
  EXPECT_EQ(BytesOf(block.data(), 1200), BytesOf(values.data(), 1200));
}

template <typename T, void (*F)(unsigned int, T*, T)>
void ExpectFillsExactly(char const* name, T value) {
  SCOPED_TRACE(name);
  ForEachVariant([&](int64_t) {
    for (auto [ms, md] : kMisalignments) {
      (void)ms;
      for (std::size_t n : TailLengths<T>()) {
        GuardedBuffer<T> dst(n, md * sizeof(T) % 64);
        F(static_cast<unsigned int>(n), dst.data(), value);
        ASSERT_TRUE(dst.GuardsIntact()) << n;
        for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(SameBits(dst[i], value)) << n << " at " << i;
      }
    }
  });
}

TEST(BlockPrimitives, SetWritesTheValuesBitPatternInEveryVariant) {
  ExpectFillsExactly<unsigned char, utility::Set>("Set(unsigned char)", 0xA7);
  // The two bytes differ, 0x80 and 0x01, so a fill that repeated one byte or swapped their order
  // would show.
  ExpectFillsExactly<short, utility::Set>("Set(short)", static_cast<short>(0x8001));
  ExpectFillsExactly<int, utility::Set>("Set(int)", -123456789);
  ExpectFillsExactly<unsigned int, utility::Set>("Set(unsigned int)", 0xDEADBEEFu);
  // A signalling NaN with a payload, and negative zero: never passed through arithmetic.
  ExpectFillsExactly<float, utility::Set>("Set(float)", FloatFromBits(0xFFA00015u));
  // -0.0 compares equal to 0, so an implementation that sent a value of 0 to the clearing path by
  // == would drop the sign and fail here.
  ExpectFillsExactly<float, utility::Set>("Set(float)", -0.0f);
  ExpectFillsExactly<double, utility::Set>("Set(double)", DoubleFromBits(0x7FF4000000000DEFull));
  ExpectFillsExactly<double, utility::Set>("Set(double)", -0.0);
}

// 37 words are 148 bytes, not a multiple of a 16, 32 or 64-byte vector, so the last word, checked
// again on its own, lies in the tail. The int -1 has the same 32 bits as 0xFFFFFFFF.
TEST(BlockPrimitives, SetOfMinusOneAndOfAllOnesWordsAgree) {
  std::vector<int> signed_words(37, 5);
  std::vector<unsigned int> unsigned_words(37, 5);
  utility::Set(37, signed_words.data(), -1);
  utility::Set(37, unsigned_words.data(), 0xFFFFFFFFu);
  EXPECT_EQ(BytesOf(signed_words.data(), 37 * 4), BytesOf(unsigned_words.data(), 37 * 4));
  EXPECT_EQ(unsigned_words[36], 0xFFFFFFFFu);
}

template <typename T, void (*F)(unsigned int, T*)>
void ExpectClears(char const* name, T dirty) {
  SCOPED_TRACE(name);
  ForEachVariant([&](int64_t) {
    for (auto [ms, md] : kMisalignments) {
      (void)ms;
      for (std::size_t n : TailLengths<T>()) {
        GuardedBuffer<T> dst(n, md * sizeof(T) % 64);
        // The block must start with a pattern other than zero; otherwise a call that did nothing
        // would pass. In -0.0 only the sign bit is set, and SameBits is needed to see that it was
        // cleared.
        dst.Fill(dirty);
        F(static_cast<unsigned int>(n), dst.data());
        ASSERT_TRUE(dst.GuardsIntact()) << n;
        for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(SameBits(dst[i], T(0))) << n << " at " << i;
      }
    }
  });
}

TEST(BlockPrimitives, ZeroClearsEveryBitInEveryVariant) {
  ExpectClears<unsigned char, utility::Zero>("Zero(unsigned char)", 0xFF);
  ExpectClears<short, utility::Zero>("Zero(short)", -1);
  ExpectClears<int, utility::Zero>("Zero(int)", -1);
  ExpectClears<unsigned int, utility::Zero>("Zero(unsigned int)", 0xFFFFFFFFu);
  ExpectClears<float, utility::Zero>("Zero(float)", -0.0f);  // +0.0 afterwards, never -0.0
  ExpectClears<double, utility::Zero>("Zero(double)", -0.0);
}

// Blocks from the streaming threshold on take the non-temporal path (the threshold lowered so
// that small blocks reach it), misaligned so that the aligned run starts inside the block.
TEST(BlockPrimitives, StreamingBlocks) {
  testing::StreamingFrom const streaming(4096);
  // 1024 floats are 4096 bytes, exactly the lowered threshold; 1031 adds seven floats as a tail
  // and 5000 goes well beyond. The threshold object must outlive all the calls, so it is declared
  // outside the loops.
  for (std::size_t n : {std::size_t{1024}, std::size_t{1031}, std::size_t{5000}}) {
    std::vector<float> const values = Pattern<float>(n, static_cast<uint32_t>(n));
    ForEachVariant([&](int64_t) {
      // Byte offsets of the destination. At 44 there are 20 bytes, or five floats, up to the next
      // 64-byte boundary; at 4 there are fifteen.
      for (std::size_t misalign : {std::size_t{0}, std::size_t{4}, std::size_t{44}}) {
        GuardedBuffer<float> src(n, 4), dst(n, misalign);
        std::memcpy(src.data(), values.data(), n * sizeof(float));
        utility::Copy(static_cast<unsigned int>(n), src.data(), dst.data());
        ASSERT_TRUE(dst.GuardsIntact());
        ASSERT_EQ(std::memcmp(dst.data(), values.data(), n * sizeof(float)), 0) << n;
        utility::Zero(static_cast<unsigned int>(n), dst.data());
        ASSERT_TRUE(dst.GuardsIntact());
        for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(SameBits(dst[i], 0.0f)) << i;
        // The order of the four calls matters as they share dst: the zeros written before this one
        // make sure that Move cannot pass on what Copy left there.
        utility::Move(static_cast<unsigned int>(n), src.data(), dst.data());
        ASSERT_EQ(std::memcmp(dst.data(), values.data(), n * sizeof(float)), 0) << n;
        utility::Set(static_cast<unsigned int>(n), dst.data(), -0.0f);
        ASSERT_TRUE(dst.GuardsIntact());
        for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(SameBits(dst[i], -0.0f)) << i;
      }
    });
  }
}

TEST(BlockPrimitives, StreamingThresholdIsHalfTheLargestCacheOrMore) {
  EXPECT_GE(engine::StreamBytes(), std::size_t{1} << 20);
}

// ---- Equal --------------------------------------------------------------------------------------

TEST(BlockPrimitives, EqualVerdicts) {
  unsigned char const a[4] = {1, 2, 3, 4};
  unsigned char const b[4] = {1, 2, 3, 4};
  EXPECT_TRUE(utility::Equal(0, a, b));
  EXPECT_TRUE(utility::Equal(4, a, b));
  EXPECT_TRUE(utility::Equal(4, a, a));
}

TEST(BlockPrimitives, EqualFindsASingleDifferingByteInEveryVariant) {
  ForEachVariant([&](int64_t) {
    for (std::size_t n : TailLengths<unsigned char>()) {
      std::vector<unsigned char> const values = testing::RandomValues<unsigned char>(n, static_cast<uint32_t>(n));
      GuardedBuffer<unsigned char> a(n, 3), b(n, 0);
      std::memcpy(a.data(), values.data(), n);
      std::memcpy(b.data(), values.data(), n);
      ASSERT_TRUE(utility::Equal(static_cast<unsigned int>(n), a.data(), b.data())) << n;
      for (std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
        // XOR with 0x10 flips one bit, so the byte is sure to change, and the second XOR restores
        // it. Each position is thus the only difference when it is tested. For n = 1 all three
        // positions are 0.
        b[at] ^= 0x10;
        ASSERT_FALSE(utility::Equal(static_cast<unsigned int>(n), a.data(), b.data())) << n << " at " << at;
        b[at] ^= 0x10;
      }
    }
  });
}

// ---- SwapBytes ----------------------------------------------------------------------------------

TEST(BlockPrimitives, SwapBytesKnownWordsInBothForms) {
  unsigned short h[2] = {0xCAFE, 0x00FF};
  unsigned int w[2] = {0xDEADBEEFu, 0x01020304u};
  unsigned long long q[2] = {0xBADC0FFEE0DDF00Dull, 0x0102030405060708ull};
  unsigned short h2[2] = {};
  unsigned int w2[2] = {};
  unsigned long long q2[2] = {};
  utility::SwapBytes(2, h, h2);
  utility::SwapBytes(2, w, w2);
  utility::SwapBytes(2, q, q2);
  EXPECT_EQ(h2[0], 0xFECA);
  EXPECT_EQ(h2[1], 0xFF00);
  EXPECT_EQ(w2[0], 0xEFBEADDEu);
  EXPECT_EQ(w2[1], 0x04030201u);
  EXPECT_EQ(q2[0], 0x0DF0DDE0FE0FDCBAull);
  EXPECT_EQ(q2[1], 0x0807060504030201ull);
  // The in-place forms run last because they overwrite the inputs of the out-of-place calls; h2,
  // w2 and q2, already checked, serve as their expected values.
  utility::SwapBytes(2, h);
  utility::SwapBytes(2, w);
  utility::SwapBytes(2, q);
  EXPECT_EQ(BytesOf(h, sizeof h), BytesOf(h2, sizeof h2));
  EXPECT_EQ(BytesOf(w, sizeof w), BytesOf(w2, sizeof w2));
  EXPECT_EQ(BytesOf(q, sizeof q), BytesOf(q2, sizeof q2));
}

// Takes the bytes of x from the lowest up and pushes them into r from the right. For 0x1234, r is
// 0x34 after the first step and 0x3412 after the second. The cast brings the shift, done in int
// for short types, back to T.
template <typename T>
T Reversed(T x) {
  T r = 0;
  for (std::size_t k = 0; k < sizeof(T); ++k) r = static_cast<T>((r << 8) | ((x >> (8 * k)) & 0xFF));
  return r;
}

// Both forms against a byte-by-byte reversal, in every variant; swapping twice in place restores
// the block.
template <typename T>
void ExpectSwapsEveryElement(char const* name) {
  SCOPED_TRACE(name);
  ForEachVariant([&](int64_t) {
    for (auto [ms, md] : kMisalignments) {
      for (std::size_t n : TailLengths<T>()) {
        std::vector<T> const values = testing::RandomValues<T>(n, static_cast<uint32_t>(n + 9));
        GuardedBuffer<T> src(n, ms * sizeof(T) % 64), dst(n, md * sizeof(T) % 64);
        std::memcpy(src.data(), values.data(), n * sizeof(T));
        utility::SwapBytes(static_cast<unsigned int>(n), src.data(), dst.data());
        ASSERT_TRUE(dst.GuardsIntact());
        // This check must stand before the swap back: two calls that both did nothing would also
        // restore the block.
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(dst[i], Reversed(values[i])) << n << " at " << i;
        utility::SwapBytes(static_cast<unsigned int>(n), dst.data());
        ASSERT_TRUE(dst.GuardsIntact());
        ASSERT_EQ(std::memcmp(dst.data(), values.data(), n * sizeof(T)), 0) << n;
      }
    }
  });
}

TEST(BlockPrimitives, SwapBytesReversesEveryElementInEveryVariant) {
  ExpectSwapsEveryElement<unsigned short>("SwapBytes(unsigned short)");
  ExpectSwapsEveryElement<unsigned int>("SwapBytes(unsigned int)");
  ExpectSwapsEveryElement<unsigned long long>("SwapBytes(unsigned long long)");
}

}  // namespace
}  // namespace velsig
