// Block primitives, compiled for every processor variant.
//
// The kernels work in blocks of one vector: 64 bytes on the AVX-512 DL variant, whose processors
// store a 64-byte register in one go at their full clock, so that a copy or fill in the caches
// takes half the stores; 32 bytes (a 256-bit vector) on the other variants, the AVX-512 one
// included, whose processors lower their clock for 512-bit work; the portable variant moves
// 16-byte blocks through two 64-bit words.
//
// Every long run has the same shape: the end blocks of the source (one at the end the run starts
// from, four at the end it runs to) are loaded before anything is stored, the blocks between them
// are stored four at a time at addresses aligned to the block size, and the end blocks are stored
// last. They overlap the aligned run and rewrite bytes with the values they already hold, so no
// run needs a loop over a remainder, and because they were loaded first the shape is also right
// when source and destination overlap. A destination of StreamBytes() or more that is no source
// (engine/stream.h) takes the aligned run in the pass library's streaming stores.
//
// The kernels work on unsigned words of the element's size, so that floating-point values are
// never loaded into arithmetic; copies and moves count bytes inside.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/move.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/pass-inl.h"
#include "engine/status.h"
#include "engine/stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
struct Block {
  uint64_t lo, hi;
};
constexpr std::size_t kBlockBytes = 16;
HWY_INLINE Block LoadBlock(uint8_t const* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}
HWY_INLINE void StoreBlock(Block b, uint8_t* p) { std::memcpy(p, &b, sizeof b); }
HWY_INLINE Block Differ(Block a, Block b) { return Block{a.lo ^ b.lo, a.hi ^ b.hi}; }
HWY_INLINE Block Either(Block a, Block b) { return Block{a.lo | b.lo, a.hi | b.hi}; }
HWY_INLINE bool IsZero(Block b) { return (b.lo | b.hi) == 0; }
template <typename T>
HWY_INLINE Block FillBlock(T value) {
  Block b;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&b);
  for (std::size_t k = 0; k < sizeof b; k += sizeof(T)) std::memcpy(bytes + k, &value, sizeof(T));
  return b;
}
#else
#if HWY_TARGET <= HWY_AVX3_DL
using D8 = hn::CappedTag<uint8_t, 64>;
#else
using D8 = hn::CappedTag<uint8_t, 32>;
#endif
using Block = hn::Vec<D8>;
constexpr std::size_t kBlockBytes = hn::MaxLanes(D8());
HWY_INLINE Block LoadBlock(uint8_t const* p) { return hn::LoadU(D8(), p); }
HWY_INLINE void StoreBlock(Block b, uint8_t* p) { hn::StoreU(b, D8(), p); }
HWY_INLINE Block Differ(Block a, Block b) { return hn::Xor(a, b); }
HWY_INLINE Block Either(Block a, Block b) { return hn::Or(a, b); }
HWY_INLINE bool IsZero(Block b) { return hn::AllTrue(D8(), hn::Eq(b, hn::Zero(D8()))); }
template <typename T>
HWY_INLINE Block FillBlock(T value) {
  return hn::BitCast(D8(), hn::Set(hn::Repartition<T, D8>(), value));
}
#endif

constexpr std::size_t kB = kBlockBytes;

// A block store of an aligned run: the pass library's, streaming with kStream; the portable
// variant has no streaming stores.
template <bool kStream>
HWY_INLINE void Put(Block b, uint8_t* p) {
#if HWY_TARGET == HWY_SCALAR
  StoreBlock(b, p);
#else
  pass::Put<kStream>()(b, D8(), p);
#endif
}

template <typename W>
HWY_INLINE W Word(uint8_t const* p) {
  W w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

template <typename W>
HWY_INLINE void CopyWordPair(uint8_t const* src, uint8_t* dst, std::size_t n) {
  W const first = Word<W>(src);
  W const last = Word<W>(src + n - sizeof(W));
  std::memcpy(dst, &first, sizeof first);
  std::memcpy(dst + n - sizeof(W), &last, sizeof last);
}

#if HWY_TARGET != HWY_SCALAR
// kBytes <= n <= 2 kBytes bytes in two vectors of kBytes, both loaded before either is stored.
template <std::size_t kBytes>
HWY_INLINE void CopyVectorPair(uint8_t const* src, uint8_t* dst, std::size_t n) {
  hn::CappedTag<uint8_t, kBytes> const d;
  auto const first = hn::LoadU(d, src);
  auto const last = hn::LoadU(d, src + n - kBytes);
  hn::StoreU(first, d, dst);
  hn::StoreU(last, d, dst + n - kBytes);
}
#endif

// n < kB bytes. Every byte is read before any is written, so overlapping moves are served too.
HWY_INLINE void CopyShort(uint8_t const* src, uint8_t* dst, std::size_t n) {
#if HWY_TARGET != HWY_SCALAR
  if constexpr (kB > 32) {
    if (n >= 32) return CopyVectorPair<32>(src, dst, n);
  }
  if constexpr (kB > 16) {
    if (n >= 16) return CopyVectorPair<16>(src, dst, n);
  }
#endif
  if (n >= 8) return CopyWordPair<uint64_t>(src, dst, n);
  if (n >= 4) return CopyWordPair<uint32_t>(src, dst, n);
  if (n >= 2) return CopyWordPair<uint16_t>(src, dst, n);
  if (n == 1) *dst = *src;
}

// The blocks a copy moves without a loop: as many from each end as the variant has vector
// registers to hold them all at once, eight where there are 32 (the AVX-512 variants: up to
// 1 KiB in 64-byte blocks), four where there are 16, two through the portable variant's words.
#if HWY_TARGET <= HWY_AVX3
constexpr std::size_t kEndBlocks = 8;
#elif HWY_TARGET != HWY_SCALAR
constexpr std::size_t kEndBlocks = 4;
#else
constexpr std::size_t kEndBlocks = 2;
#endif
constexpr std::size_t kLoopless = 2 * kEndBlocks * kB;

// kEnds kB <= n <= 2 kEnds kB bytes as kEnds blocks from each end, all loaded before any is
// stored: each level loads its pair, has the next levels load and store theirs, then stores.
// (Named values, not arrays, which g++ would keep on the stack.)
template <std::size_t kEnds, std::size_t k = 0>
HWY_INLINE void CopyEnds(uint8_t const* src, uint8_t* dst, std::size_t n) {
  Block const head = LoadBlock(src + k * kB);
  Block const tail = LoadBlock(src + n - (k + 1) * kB);
  if constexpr (k + 1 < kEnds) CopyEnds<kEnds, k + 1>(src, dst, n);
  StoreBlock(head, dst + k * kB);
  StoreBlock(tail, dst + n - (k + 1) * kB);
}

// kB <= n <= kLoopless bytes, all loaded before any is stored.
HWY_INLINE void CopyMedium(uint8_t const* src, uint8_t* dst, std::size_t n) {
  if (n <= 2 * kB) return CopyEnds<1>(src, dst, n);
  if (kEndBlocks == 2 || n <= 4 * kB) return CopyEnds<2>(src, dst, n);
  if constexpr (kEndBlocks >= 4) {
    if (kEndBlocks == 4 || n <= 8 * kB) return CopyEnds<4>(src, dst, n);
  }
  if constexpr (kEndBlocks >= 8) return CopyEnds<8>(src, dst, n);
}

// n > kLoopless >= 4 kB bytes from the first block upward. Right for disjoint blocks and for a destination
// below the source: a load at src + i follows stores below dst + i <= src + i only.
template <bool kStream>
HWY_INLINE void ForwardLong(uint8_t const* src, uint8_t* dst, std::size_t n) {
  Block const head = LoadBlock(src);
  Block const t0 = LoadBlock(src + n - 4 * kB);
  Block const t1 = LoadBlock(src + n - 3 * kB);
  Block const t2 = LoadBlock(src + n - 2 * kB);
  Block const t3 = LoadBlock(src + n - kB);
  std::size_t i = kB - (reinterpret_cast<uintptr_t>(dst) & (kB - 1));
  for (; i + 4 * kB < n; i += 4 * kB) {
    Block const b0 = LoadBlock(src + i);
    Block const b1 = LoadBlock(src + i + kB);
    Block const b2 = LoadBlock(src + i + 2 * kB);
    Block const b3 = LoadBlock(src + i + 3 * kB);
    Put<kStream>(b0, dst + i);
    Put<kStream>(b1, dst + i + kB);
    Put<kStream>(b2, dst + i + 2 * kB);
    Put<kStream>(b3, dst + i + 3 * kB);
  }
  if constexpr (kStream) hwy::FlushStream();
  StoreBlock(head, dst);
  StoreBlock(t0, dst + n - 4 * kB);
  StoreBlock(t1, dst + n - 3 * kB);
  StoreBlock(t2, dst + n - 2 * kB);
  StoreBlock(t3, dst + n - kB);
}

// n > kLoopless >= 4 kB bytes from the last block downward, for a destination above an overlapping source: a
// load below src + j follows stores at or above dst + j > src + j only. The first four blocks
// are loaded first and stored last, as the last four are by ForwardLong.
HWY_INLINE void BackwardLong(uint8_t const* src, uint8_t* dst, std::size_t n) {
  Block const h0 = LoadBlock(src);
  Block const h1 = LoadBlock(src + kB);
  Block const h2 = LoadBlock(src + 2 * kB);
  Block const h3 = LoadBlock(src + 3 * kB);
  Block const tail = LoadBlock(src + n - kB);
  std::size_t j = n - ((reinterpret_cast<uintptr_t>(dst) + n) & (kB - 1));
  for (; j > 4 * kB; j -= 4 * kB) {
    Block const b0 = LoadBlock(src + j - kB);
    Block const b1 = LoadBlock(src + j - 2 * kB);
    Block const b2 = LoadBlock(src + j - 3 * kB);
    Block const b3 = LoadBlock(src + j - 4 * kB);
    StoreBlock(b0, dst + j - kB);
    StoreBlock(b1, dst + j - 2 * kB);
    StoreBlock(b2, dst + j - 3 * kB);
    StoreBlock(b3, dst + j - 4 * kB);
  }
  StoreBlock(tail, dst + n - kB);
  StoreBlock(h0, dst);
  StoreBlock(h1, dst + kB);
  StoreBlock(h2, dst + 2 * kB);
  StoreBlock(h3, dst + 3 * kB);
}

// Disjoint blocks, in either direction. A destination a little above the source modulo 4 KiB
// (blocks allocated one after the other) would make every load of a forward run wait for the
// stores just before it, whose addresses agree in their low 12 bits; such blocks are copied from
// the end, where the stores trail the loads at higher addresses.
template <bool kMayStream>
HWY_INLINE void CopyDisjointLong(uint8_t const* src, uint8_t* dst, std::size_t n) {
  if (kMayStream && Streams(n)) return ForwardLong<true>(src, dst, n);
  uintptr_t const distance = reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src);
  if ((distance & (4096 - 8 * kB)) == 0) return BackwardLong(src, dst, n);
  ForwardLong<false>(src, dst, n);
}

// Blocks that may stream are copied out of line, where the decision may call into the engine (the
// first time): the common path makes no call and saves no registers.
static HWY_NOINLINE void CopyDisjointLarge(uint8_t const* src, uint8_t* dst, std::size_t n) {
  CopyDisjointLong<true>(src, dst, n);
}

#if HWY_TARGET <= HWY_AVX3_DL
// From 32 KiB on, a source and a destination no longer fit the first-level data cache together
// and a copy runs at the pace of the second level. There the processor's string move copies
// faster than any vector loop: the processors of this variant (Ice Lake, Zen 4 and later) all
// have the fast string moves (ERMS, FSRM), which write whole lines without reading them first.
// Measured on a Zen processor with a 48 KiB first level: 1.7 times the vector loop at 32 KiB,
// 1.3 times at 64 KiB, even at 256 KiB; at 16 KiB the loop is 1.6 times faster.
constexpr std::size_t kStringMoveBytes = 32 * 1024;

// Disjoint blocks only: the string move runs forward.
HWY_INLINE void StringMove(uint8_t const* src, uint8_t* dst, std::size_t n) {
  asm volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(n) : : "memory");
}
#endif

HWY_INLINE void CopyDisjoint(uint8_t const* src, uint8_t* dst, std::size_t n) {
  if (HWY_UNLIKELY(MayStream(n))) return CopyDisjointLarge(src, dst, n);
#if HWY_TARGET <= HWY_AVX3_DL
  if (n >= kStringMoveBytes) return StringMove(src, dst, n);
#endif
  CopyDisjointLong<false>(src, dst, n);
}

// The copies and moves of n bytes: every element type's copy and move comes to these, with the
// byte count (engine/move.h).
Status CopyBytes(uint8_t const* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, std::size_t n) {
  if (n < kB) {
    CopyShort(src, dst, n);
  } else if (n <= kLoopless) {
    CopyMedium(src, dst, n);
  } else {
    CopyDisjoint(src, dst, n);
  }
  return kNoErr;
}


Status MoveBytes(uint8_t const* src, uint8_t* dst, std::size_t n) {
  uintptr_t const s = reinterpret_cast<uintptr_t>(src);
  uintptr_t const d = reinterpret_cast<uintptr_t>(dst);
  if (n < kB) {
    CopyShort(src, dst, n);
  } else if (n <= kLoopless) {
    CopyMedium(src, dst, n);
  } else if (d - s >= n) {  // the destination lies below the source or past its end
    if (s - d >= n) {
      CopyDisjoint(src, dst, n);
    } else {
      ForwardLong<false>(src, dst, n);
    }
  } else if (d != s) {
    BackwardLong(src, dst, n);
  }
  return kNoErr;
}


template <std::size_t kEnds>
HWY_INLINE Status FillEnds(Block b, uint8_t* p, std::size_t n) {
  for (std::size_t k = 0; k < kEnds; ++k) {
    StoreBlock(b, p + k * kB);
    StoreBlock(b, p + n - (k + 1) * kB);
  }
  return kNoErr;
}

// The n > 32 kB bytes of a long fill: the aligned run from byte i on, four blocks at a time, then
// the block at the start and the four at the end.
template <bool kStream>
HWY_INLINE void FillLong(Block b, uint8_t* p, std::size_t i, std::size_t n) {
  for (; i + 4 * kB < n; i += 4 * kB) {
    Put<kStream>(b, p + i);
    Put<kStream>(b, p + i + kB);
    Put<kStream>(b, p + i + 2 * kB);
    Put<kStream>(b, p + i + 3 * kB);
  }
  if constexpr (kStream) hwy::FlushStream();
  StoreBlock(b, p);
  StoreBlock(b, p + n - 4 * kB);
  StoreBlock(b, p + n - 3 * kB);
  StoreBlock(b, p + n - 2 * kB);
  StoreBlock(b, p + n - kB);
}

// Out of line, as CopyDisjointLarge.
static HWY_NOINLINE void FillLarge(Block b, uint8_t* p, std::size_t i, std::size_t n) {
  if (Streams(n)) {
    FillLong<true>(b, p, i, n);
  } else {
    FillLong<false>(b, p, i, n);
  }
}

// count elements of the bit pattern `value`, in the shape of a long copy: four blocks at the end,
// one at the start, the run between them aligned. Aligned stores keep the pattern's phase only
// when the destination is aligned to the element size; otherwise the run is stored unaligned.
template <typename T>
HWY_INLINE Status Fill(T value, T* dst, std::size_t count) {
  uint8_t* const p = reinterpret_cast<uint8_t*>(dst);
  std::size_t const n = count * sizeof(T);
  if (n < kB) {
#if HWY_TARGET != HWY_SCALAR
    if constexpr (kB > 32) {
      if (n >= 32) {
        // Two overlapping 32-byte stores of the pattern, the second at n - 32 bytes, a whole
        // number of elements, so that the pattern keeps its phase.
        hn::CappedTag<uint8_t, 32> const d32;
        auto const pattern = hn::BitCast(d32, hn::Set(hn::Repartition<T, decltype(d32)>(), value));
        hn::StoreU(pattern, d32, p);
        hn::StoreU(pattern, d32, p + n - 32);
        return kNoErr;
      }
    }
#endif
    for (std::size_t i = 0; i < count; ++i) std::memcpy(p + i * sizeof(T), &value, sizeof(T));
    return kNoErr;
  }
  Block const b = FillBlock(value);
  if (n <= 32 * kB) {
    // Without a loop (up to 1 KiB in 32-byte blocks): kEnds blocks from each end for
    // kEnds kB <= n <= 2 kEnds kB. Every block starts a whole number of elements from p, so the
    // pattern keeps its phase.
    if (n <= 2 * kB) return FillEnds<1>(b, p, n);
    if (n <= 4 * kB) return FillEnds<2>(b, p, n);
    if (n <= 8 * kB) return FillEnds<4>(b, p, n);
    if (n <= 16 * kB) return FillEnds<8>(b, p, n);
    return FillEnds<16>(b, p, n);
  }
  uintptr_t const a = reinterpret_cast<uintptr_t>(p);
  bool const whole = a % sizeof(T) == 0;
  std::size_t i = whole ? kB - (a & (kB - 1)) : kB;
  if (whole && HWY_UNLIKELY(MayStream(n))) {
    FillLarge(b, p, i, n);
  } else {
    FillLong<false>(b, p, i, n);
  }
  return kNoErr;
}

Status SetU8Kernel(uint8_t value, uint8_t* dst, std::size_t n) { return Fill(value, dst, n); }
Status SetU16Kernel(uint16_t value, uint16_t* dst, std::size_t n) { return Fill(value, dst, n); }
Status SetU32Kernel(uint32_t value, uint32_t* dst, std::size_t n) { return Fill(value, dst, n); }
Status SetU64Kernel(uint64_t value, uint64_t* dst, std::size_t n) { return Fill(value, dst, n); }
// The bit patterns of float and double values, broadcast from the register they come in: the
// broadcast and the stores move bits and do no arithmetic, so every pattern (signalling NaNs
// included) is stored as it is.
Status SetF32Kernel(float value, float* dst, std::size_t n) { return Fill(value, dst, n); }
Status SetF64Kernel(double value, double* dst, std::size_t n) { return Fill(value, dst, n); }

template <typename W>
HWY_INLINE bool SameWordPair(uint8_t const* a, uint8_t const* b, std::size_t n) {
  return Word<W>(a) == Word<W>(b) && Word<W>(a + n - sizeof(W)) == Word<W>(b + n - sizeof(W));
}

bool SameBytes(uint8_t const* a, uint8_t const* b, std::size_t n) {
  if (n < kB) {
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8) {
        if (Word<uint64_t>(a + i) != Word<uint64_t>(b + i)) return false;
      }
      return Word<uint64_t>(a + n - 8) == Word<uint64_t>(b + n - 8);
    }
    if (n >= 4) return SameWordPair<uint32_t>(a, b, n);
    if (n >= 2) return SameWordPair<uint16_t>(a, b, n);
    return n == 0 || a[0] == b[0];
  }
  std::size_t i = 0;
  for (; i + 4 * kB <= n; i += 4 * kB) {
    Block const d01 =
        Either(Differ(LoadBlock(a + i), LoadBlock(b + i)), Differ(LoadBlock(a + i + kB), LoadBlock(b + i + kB)));
    Block const d23 = Either(Differ(LoadBlock(a + i + 2 * kB), LoadBlock(b + i + 2 * kB)),
                             Differ(LoadBlock(a + i + 3 * kB), LoadBlock(b + i + 3 * kB)));
    if (!IsZero(Either(d01, d23))) return false;
  }
  for (; i + kB <= n; i += kB) {
    if (!IsZero(Differ(LoadBlock(a + i), LoadBlock(b + i)))) return false;
  }
  return i == n || IsZero(Differ(LoadBlock(a + n - kB), LoadBlock(b + n - kB)));
}

Status EqualU8Kernel(uint8_t const* a, uint8_t const* b, int* result, std::size_t n) {
  *result = SameBytes(a, b, n) ? 1 : 0;
  return kNoErr;
}

template <typename T>
HWY_INLINE T ReverseBytes(T x) {
  if constexpr (sizeof(T) == 2) {
    return static_cast<T>(__builtin_bswap16(x));
  } else if constexpr (sizeof(T) == 4) {
    return static_cast<T>(__builtin_bswap32(x));
  } else {
    return static_cast<T>(__builtin_bswap64(x));
  }
}

// Byte indices that reverse every group of kSize bytes of a 16-byte block.
template <std::size_t kSize>
struct alignas(16) ByteReversal {
  uint8_t index[16];
  constexpr ByteReversal() : index{} {
    for (std::size_t k = 0; k < 16; ++k) index[k] = static_cast<uint8_t>(k / kSize * kSize + (kSize - 1 - k % kSize));
  }
};

// src == dst is allowed: each vector is loaded before it is stored, and the last vector, which
// overlaps the one before it, is swapped from the source as it was before the loop.
template <typename T>
HWY_INLINE Status Swap(T const* src, T* dst, std::size_t n) {
#if HWY_TARGET != HWY_SCALAR
  using D = hn::CappedTag<T, 32 / sizeof(T)>;
  D const d;
  hn::Repartition<uint8_t, D> const d8;
  constexpr std::size_t L = hn::MaxLanes(D());
  if (n >= L) {
    static constexpr ByteReversal<sizeof(T)> kOrder{};
    auto const order = hn::LoadDup128(d8, kOrder.index);
    auto const swap = [&](hn::Vec<D> v) { return hn::BitCast(d, hn::TableLookupBytes(hn::BitCast(d8, v), order)); };
    auto const tail = swap(hn::LoadU(d, src + n - L));
    std::size_t i = 0;
    for (; i + 4 * L <= n; i += 4 * L) {
      auto const v0 = swap(hn::LoadU(d, src + i));
      auto const v1 = swap(hn::LoadU(d, src + i + L));
      auto const v2 = swap(hn::LoadU(d, src + i + 2 * L));
      auto const v3 = swap(hn::LoadU(d, src + i + 3 * L));
      hn::StoreU(v0, d, dst + i);
      hn::StoreU(v1, d, dst + i + L);
      hn::StoreU(v2, d, dst + i + 2 * L);
      hn::StoreU(v3, d, dst + i + 3 * L);
    }
    for (; i + L <= n; i += L) hn::StoreU(swap(hn::LoadU(d, src + i)), d, dst + i);
    hn::StoreU(tail, d, dst + n - L);
    return kNoErr;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    T x;
    std::memcpy(&x, src + i, sizeof x);
    x = ReverseBytes(x);
    std::memcpy(dst + i, &x, sizeof x);
  }
  return kNoErr;
}

Status SwapBytesU16Kernel(uint16_t const* src, uint16_t* dst, std::size_t n) { return Swap(src, dst, n); }
Status SwapBytesU32Kernel(uint32_t const* src, uint32_t* dst, std::size_t n) { return Swap(src, dst, n); }
Status SwapBytesU64Kernel(uint64_t const* src, uint64_t* dst, std::size_t n) { return Swap(src, dst, n); }

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/move.h"
#include "engine/operation.h"

namespace velsig::engine {

HWY_EXPORT(CopyBytes);
HWY_EXPORT(MoveBytes);
HWY_EXPORT(SetU8Kernel);
HWY_EXPORT(SetU16Kernel);
HWY_EXPORT(SetU32Kernel);
HWY_EXPORT(SetU64Kernel);
HWY_EXPORT(SetF32Kernel);
HWY_EXPORT(SetF64Kernel);
HWY_EXPORT(EqualU8Kernel);
HWY_EXPORT(SwapBytesU16Kernel);
HWY_EXPORT(SwapBytesU32Kernel);
HWY_EXPORT(SwapBytesU64Kernel);

namespace move_kernels {
Bytes const (&kCopy)[kVariantSlots] = VELSIG_KERNEL(CopyBytes);
Bytes const (&kMove)[kVariantSlots] = VELSIG_KERNEL(MoveBytes);
Fill<uint8_t> const (&kFill8)[kVariantSlots] = VELSIG_KERNEL(SetU8Kernel);
Fill<uint16_t> const (&kFill16)[kVariantSlots] = VELSIG_KERNEL(SetU16Kernel);
Fill<uint32_t> const (&kFill32)[kVariantSlots] = VELSIG_KERNEL(SetU32Kernel);
Fill<uint64_t> const (&kFill64)[kVariantSlots] = VELSIG_KERNEL(SetU64Kernel);
Fill<float> const (&kFillF32)[kVariantSlots] = VELSIG_KERNEL(SetF32Kernel);
Fill<double> const (&kFillF64)[kVariantSlots] = VELSIG_KERNEL(SetF64Kernel);
}  // namespace move_kernels

// A length of 0 is accepted, and a negative one refused with its own status.
Status Equal(uint8_t const* a, uint8_t const* b, int32_t length, int* result) {
  if (Status const s = CheckPointers(a, b, result)) return s;
  if (length < 0) return kLengthErr;
  return Dispatch(VELSIG_KERNEL(EqualU8Kernel), a, b, result, static_cast<std::size_t>(length));
}

Status SwapBytes(uint16_t const* src, uint16_t* dst, int32_t length) {
  return Run(VELSIG_KERNEL(SwapBytesU16Kernel), length, src, dst);
}
Status SwapBytes(uint32_t const* src, uint32_t* dst, int32_t length) {
  return Run(VELSIG_KERNEL(SwapBytesU32Kernel), length, src, dst);
}
Status SwapBytes(uint64_t const* src, uint64_t* dst, int32_t length) {
  return Run(VELSIG_KERNEL(SwapBytesU64Kernel), length, src, dst);
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
