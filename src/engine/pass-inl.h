// The pass library: the loops of every element-wise kernel, compiled once per processor variant.
// A kernel source includes this header after <hwy/foreach_target.h> and before its own
// HWY_NAMESPACE section; the per-target guard below lets Highway include it once for every target.
//
// Tail policy: the last elements, fewer than one vector, are loaded into the low lanes of a
// vector (the unused lanes filled with a value the operation handles without note), run through
// the very same vector operation as the others and stored back, lane by lane: with the variant's
// masked loads and stores where it has them, through a vector-sized buffer on the stack
// elsewhere. So every element of a call, the tail's included, is computed by the same
// instructions, every variant gives the same bits, and nothing outside the caller's range is read
// or written.
//
// Streaming policy (engine/stream.h): a destination that is none of the sources and reaches
// StreamBytes() is written with streaming stores, whole cache lines of it; the elements before
// its first 64-byte boundary and after the last full step go through the caches.
//
// A destination may be the very buffer of a source: each element is loaded before it is stored.

#if defined(VELSIG_ENGINE_PASS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VELSIG_ENGINE_PASS_INL_H_
#undef VELSIG_ENGINE_PASS_INL_H_
#else
#define VELSIG_ENGINE_PASS_INL_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/status.h"
#include "engine/stream.h"

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace pass {
namespace hn = hwy::HWY_NAMESPACE;

// Copies `bytes` (fewer than kBound, at most 64) bytes with two fixed-size moves, overlapping
// where they must: the tails stay clear of a call into the C library's memcpy.
template <std::size_t kBound, std::size_t kSize = 32>
HWY_INLINE void CopyFew(void* to, void const* from, std::size_t bytes) {
  static_assert(kBound <= 64, "two moves of 32 bytes at most");
  auto* const t = static_cast<unsigned char*>(to);
  auto const* const f = static_cast<unsigned char const*>(from);
  if constexpr (kSize == 1) {
    if (bytes == 1) *t = *f;
  } else {
    if constexpr (kSize < kBound) {
      if (bytes >= kSize) {
        std::memcpy(t, f, kSize);
        std::memcpy(t + bytes - kSize, f + bytes - kSize, kSize);
        return;
      }
    }
    CopyFew<kBound, kSize / 2>(to, from, bytes);
  }
}

// Whether the variant loads and stores the first lanes of a vector of T alone, touching no
// other memory (AVX-512 for every lane size, AVX2 for lanes of 4 and 8 bytes); elsewhere a
// partial vector goes through a buffer on the stack.
template <typename T>
constexpr bool kMaskedMoves = HWY_TARGET <= HWY_AVX3 || (HWY_TARGET == HWY_AVX2 && sizeof(T) >= 4);

// The first `count` (fewer than a vector) elements at p in the low lanes, `fill` above.
template <class D, typename T>
HWY_INLINE hn::Vec<D> LoadPartial(D d, T const* p, std::size_t count, T fill) {
  if constexpr (kMaskedMoves<T>) {
    auto const first = hn::FirstN(d, count);
    return hn::IfThenElse(first, hn::MaskedLoad(first, d, p), hn::Set(d, fill));
  } else {
    HWY_ALIGN T lanes[hn::MaxLanes(D())];
    hn::Store(hn::Set(d, fill), d, lanes);
    CopyFew<sizeof(lanes)>(lanes, p, count * sizeof(T));
    return hn::Load(d, lanes);
  }
}

// The same with +0 in the lanes past count, which the masked load gives by itself, without the
// blend of a fill.
template <class D, typename T>
HWY_INLINE hn::Vec<D> LoadPartialZeros(D d, T const* p, std::size_t count) {
  if constexpr (kMaskedMoves<T>) {
    return hn::MaskedLoad(hn::FirstN(d, count), d, p);
  } else {
    return LoadPartial(d, p, count, T(0));
  }
}

// Stores the first `count` (fewer than a vector) lanes of v at p.
template <class D, typename T>
HWY_INLINE void StorePartial(hn::Vec<D> v, D d, T* p, std::size_t count) {
  if constexpr (kMaskedMoves<T>) {
    hn::BlendedStore(v, hn::FirstN(d, count), d, p);
  } else {
    HWY_ALIGN T lanes[hn::MaxLanes(D())];
    hn::Store(v, d, lanes);
    CopyFew<sizeof(lanes)>(p, lanes, count * sizeof(T));
  }
}

// How the out-of-line paths below receive the op: by value when it fits one vector (it then
// travels in a register, and the kernel needs no stack frame), by reference when it is larger.
// A larger op passed by value travels in a stack slot, and GCC then takes the constants of the
// main loop from that slot, as memory operands, instead of keeping them in registers.
template <class D, class Op>
using OpArg = std::conditional_t<(sizeof(Op) <= sizeof(hn::Vec<D>)), Op const, Op const&>;

// The last count (fewer than a vector) elements; out of line, so that the main loop needs no
// stack frame and no saved registers.
template <class D, class Op, typename T, typename... Sources>
HWY_NOINLINE Status PartialLanes(D d, OpArg<D, Op> op, T fill, T* dst, std::size_t count, Sources const*... sources) {
  StorePartial(op(d, LoadPartial(d, sources, count, fill)...), d, dst, count);
  return kNoErr;
}

// dst[i] = op(d, sources[i]...) for i < n, lane by lane, through the caches.
template <class D, class Op, typename T, typename... Sources>
HWY_INLINE Status CachedLanes(D d, Op const& op, T fill, T* dst, std::size_t n, Sources const*... sources) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + 4 * lanes <= n; i += 4 * lanes) {
    hn::StoreU(op(d, hn::LoadU(d, sources + i)...), d, dst + i);
    hn::StoreU(op(d, hn::LoadU(d, sources + i + lanes)...), d, dst + i + lanes);
    hn::StoreU(op(d, hn::LoadU(d, sources + i + 2 * lanes)...), d, dst + i + 2 * lanes);
    hn::StoreU(op(d, hn::LoadU(d, sources + i + 3 * lanes)...), d, dst + i + 3 * lanes);
  }
  for (; i + lanes <= n; i += lanes) hn::StoreU(op(d, hn::LoadU(d, sources + i)...), d, dst + i);
  if (i < n) return PartialLanes<D, Op>(d, op, fill, dst + i, n - i, (sources + i)...);
  return kNoErr;
}

// The same with streaming stores for whole cache lines of dst: the elements before the first
// 64-byte boundary and after the last full step go through the caches. An element is kGranule
// scalars (2 for complex pairs), and a destination that does not start on an element boundary
// is not streamed. Reached when the destination may stream (MayStream), it decides here, out of
// the common path, whether it does. The loops run on a copy of the op: stores to dst may alias
// the caller's object, which would have its constants reloaded at every step.
template <std::size_t kGranule, class D, class Op, typename T, typename... Sources>
HWY_NOINLINE Status StreamedLanes(D d, OpArg<D, Op> caller_op, T fill, T* dst, std::size_t n,
                                  Sources const*... sources) {
  Op const op = caller_op;
  if (!Streams(n * sizeof(T))) return CachedLanes(d, op, fill, dst, n, sources...);
  auto const address = reinterpret_cast<uintptr_t>(dst);
  std::size_t head = n;
  if (address % (kGranule * sizeof(T)) == 0) head = std::min(n, (64 - address % 64) % 64 / sizeof(T));
  CachedLanes(d, op, fill, dst, head, sources...);
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = head;
  for (; i + 4 * lanes <= n; i += 4 * lanes) {
    hn::Stream(op(d, hn::LoadU(d, sources + i)...), d, dst + i);
    hn::Stream(op(d, hn::LoadU(d, sources + i + lanes)...), d, dst + i + lanes);
    hn::Stream(op(d, hn::LoadU(d, sources + i + 2 * lanes)...), d, dst + i + 2 * lanes);
    hn::Stream(op(d, hn::LoadU(d, sources + i + 3 * lanes)...), d, dst + i + 3 * lanes);
  }
  hwy::FlushStream();  // order the streamed stores before whatever the caller does next
  return CachedLanes(d, op, fill, dst + i, n - i, (sources + i)...);
}

// dst[i] = op(d, sources[i]...) for i < n, lane by lane, the unused lanes of the last vector
// filled with `fill`. Every way out is a jump, so that the kernels need no stack frame of their
// own. An element is kGranule scalars (2 for complex pairs).
template <std::size_t kGranule = 1, class D, class Op, typename T, typename... Sources>
HWY_INLINE Status ForEachLaneFilled(D d, Op const& op, T fill, T* dst, std::size_t n, Sources const*... sources) {
  if constexpr (hn::MaxLanes(D()) == hn::MaxLanes(hn::ScalableTag<T>())) {  // whole vectors only
    if (HWY_UNLIKELY(MayStream(n * sizeof(T)) && ((static_cast<void const*>(sources) != dst) && ...))) {
      return StreamedLanes<kGranule, D, Op>(d, op, fill, dst, n, sources...);
    }
  }
  return CachedLanes(d, op, fill, dst, n, sources...);
}

// The same with zeros in the unused lanes.
template <std::size_t kGranule = 1, class D, class Op, typename T, typename... Sources>
HWY_INLINE Status ForEachLane(D d, Op const& op, T* dst, std::size_t n, Sources const*... sources) {
  return ForEachLaneFilled<kGranule>(d, op, T(0), dst, n, sources...);
}

// ---- Passes over buffers of several shapes --------------------------------------------------------

// A kernel whose buffers differ in element width (an interleaved complex source and a real
// destination, two real sources and an interleaved destination), that writes several
// destinations or updates a buffer in place describes each buffer by what the pass does with it:
// Read<kWidth>(p), Write<kWidth>(p) or Update<kWidth>(p), an element being kWidth scalars.
// `step(d, pointers...)` then handles Lanes(d) elements at the pointers the pass gives it, every
// buffer at the same element, 4 vectors a step, then single vectors. The last elements, fewer
// than a vector, follow the tail policy above: every buffer is staged in one stack buffer, its
// unused lanes filled with `fill` and the sources' elements copied in; the step runs on the
// staged buffers and the destinations' elements are copied back. These passes do not stream.
enum class Access { kRead, kWrite, kUpdate };

template <Access kAccess, std::size_t kElementWidth, typename T>
struct Buffer {
  static constexpr Access kKind = kAccess;
  static constexpr std::size_t kWidth = kElementWidth;
  using Scalar = T;
  using Pointer = std::conditional_t<kAccess == Access::kRead, T const*, T*>;
  Pointer p;
  HWY_INLINE Buffer At(std::size_t element) const { return {p + kWidth * element}; }
};

template <std::size_t kWidth = 1, typename T>
HWY_INLINE Buffer<Access::kRead, kWidth, T> Read(T const* p) { return {p}; }
template <std::size_t kWidth = 1, typename T>
HWY_INLINE Buffer<Access::kWrite, kWidth, T> Write(T* p) { return {p}; }
template <std::size_t kWidth = 1, typename T>
HWY_INLINE Buffer<Access::kUpdate, kWidth, T> Update(T* p) { return {p}; }

// Where the k-th buffer's part of the stage begins, in vectors of scalars.
template <std::size_t k, std::size_t... kWidths>
constexpr std::size_t StageOffset() {
  std::size_t const widths[] = {kWidths...};
  std::size_t offset = 0;
  for (std::size_t j = 0; j < k; ++j) offset += widths[j];
  return offset;
}

template <class D, class Step, typename T, class... Buffers, std::size_t... kIndex>
HWY_INLINE void StagedVector(D d, Step const& step, T fill, std::size_t count, std::index_sequence<kIndex...>,
                             Buffers... buffers) {
  constexpr std::size_t kMaxLanes = hn::MaxLanes(D());
  constexpr std::size_t kScalars = (Buffers::kWidth + ...) * kMaxLanes;
  HWY_ALIGN T stage[kScalars];
  T* const part[] = {stage + StageOffset<kIndex, Buffers::kWidth...>() * kMaxLanes...};
  // count * kWidth scalars of each buffer, a vector at a time.
  std::size_t const lanes = hn::Lanes(d);
  auto const stage_in = [&](auto buffer, T* to) HWY_ATTR {
    std::size_t left = count * buffer.kWidth;
    for (std::size_t j = 0; j < buffer.kWidth; ++j, left -= std::min(left, lanes)) {
      hn::Vec<D> v = hn::Set(d, fill);
      if constexpr (decltype(buffer)::kKind != Access::kWrite) {
        if (left >= lanes) {
          v = hn::LoadU(d, buffer.p + j * lanes);
        } else if (left > 0) {
          v = LoadPartial(d, buffer.p + j * lanes, left, fill);
        }
      }
      hn::StoreU(v, d, to + j * lanes);
    }
  };
  auto const stage_out = [&](auto buffer, T const* from) HWY_ATTR {
    if constexpr (decltype(buffer)::kKind != Access::kRead) {
      std::size_t left = count * buffer.kWidth;
      for (std::size_t j = 0; j < buffer.kWidth && left > 0; ++j, left -= std::min(left, lanes)) {
        hn::Vec<D> const v = hn::LoadU(d, from + j * lanes);
        if (left >= lanes) {
          hn::StoreU(v, d, buffer.p + j * lanes);
        } else {
          StorePartial(v, d, buffer.p + j * lanes, left);
        }
      }
    }
  };
  (stage_in(buffers, part[kIndex]), ...);
  step(d, static_cast<typename Buffers::Pointer>(part[kIndex])...);
  (stage_out(buffers, part[kIndex]), ...);
}

// The last count (fewer than a vector) elements; out of line, as PartialLanes is.
template <class D, class Step, typename T, class... Buffers>
HWY_NOINLINE Status PartialVector(D d, Step const step, T fill, std::size_t count, Buffers... buffers) {
  StagedVector(d, step, fill, count, std::index_sequence_for<Buffers...>(), buffers...);
  return kNoErr;
}

template <class D, class Step, typename T, class... Buffers>
HWY_INLINE Status ForEachVector(D d, Step const& step, T fill, std::size_t n, Buffers... buffers) {
  static_assert((std::is_same_v<typename Buffers::Scalar, T> && ...), "one scalar type per pass");
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + 4 * lanes <= n; i += 4 * lanes) {
    step(d, buffers.At(i).p...);
    step(d, buffers.At(i + lanes).p...);
    step(d, buffers.At(i + 2 * lanes).p...);
    step(d, buffers.At(i + 3 * lanes).p...);
  }
  for (; i + lanes <= n; i += lanes) step(d, buffers.At(i).p...);
  if (i < n) return PartialVector(d, step, fill, n - i, buffers.At(i)...);
  return kNoErr;
}

// Repeats a statement for j = 0 .. K-1, unrolled. Kernels written as one such statement per step
// interleave K independent computations, so that a long chain of dependent operations does not
// leave the processor waiting.
#define VELSIG_FOR_EACH(j, K) _Pragma("GCC unroll 16") for (std::size_t j = 0; j < (K); ++j)

// dst[i] = f(a[i]) for a function with a common path and a general one; `a` may be `dst`. `op`
// provides
//   auto guard = op.Begin();      // the record of the arguments seen
//   op.Fast<K>(V (&x)[K], guard)  // the common path for K vectors in place, noting them in the guard
//   bool op.Common(guard)         // whether every argument noted may take the common path
//   V op.Full(V x)                // the general path, for any argument
//   Op::kInterleave               // how many vectors Fast takes at once out of place.
// Out of place, blocks of 2 kUnroll vectors go through the common path straight into dst and are
// computed again from the untouched source by the general path if the check fails; in place,
// kUnroll vectors at a time are held and stored only if all of them qualify. Either way the check
// costs one instruction per vector and one branch per block, and the last elements always take
// the general path.
template <std::size_t kCount, class D, typename T, class Op>
HWY_NOINLINE void FullPath(D d, T const* a, T* dst, Op& op) {
  std::size_t const lanes = hn::Lanes(d);
  for (std::size_t j = 0; j < kCount; ++j) hn::StoreU(op.Full(hn::LoadU(d, a + j * lanes)), d, dst + j * lanes);
}

template <std::size_t kCount, class D, typename T, class Op>
HWY_INLINE void CommonPathBlock(D d, T const* a, T* dst, Op& op) {
  std::size_t const lanes = hn::Lanes(d);
  hn::VFromD<D> v[kCount];
  VELSIG_FOR_EACH(j, kCount) v[j] = hn::LoadU(d, a + j * lanes);
  auto guard = op.Begin();
  op.template Fast<kCount>(v, guard);
  if (HWY_LIKELY(op.Common(guard))) {
    VELSIG_FOR_EACH(j, kCount) hn::StoreU(v[j], d, dst + j * lanes);
  } else {
    FullPath<kCount>(d, a, dst, op);
  }
}

template <std::size_t kUnroll, class D, typename T, class Op>
HWY_INLINE void TransformWithCommonPath(D d, T const* a, T* dst, std::size_t n, T pad, Op& op) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  if (a != dst) {
    // The source stays as it is: results go straight to dst, and a block whose check fails is
    // recomputed from the source.
    constexpr std::size_t kBlock = 2 * kUnroll;
    constexpr std::size_t kStep = Op::kInterleave;
    for (; i + kBlock * lanes <= n; i += kBlock * lanes) {
      auto guard = op.Begin();
      for (std::size_t j = 0; j < kBlock; j += kStep) {
        hn::VFromD<D> v[kStep];
        VELSIG_FOR_EACH(q, kStep) v[q] = hn::LoadU(d, a + i + (j + q) * lanes);
        op.template Fast<kStep>(v, guard);
        VELSIG_FOR_EACH(q, kStep) hn::StoreU(v[q], d, dst + i + (j + q) * lanes);
      }
      if (HWY_UNLIKELY(!op.Common(guard))) FullPath<kBlock>(d, a + i, dst + i, op);
    }
  } else {
    for (; i + kUnroll * lanes <= n; i += kUnroll * lanes) CommonPathBlock<kUnroll>(d, a + i, dst + i, op);
  }
  for (; i + lanes <= n; i += lanes) CommonPathBlock<1>(d, a + i, dst + i, op);
  if (i < n) {
    auto const general = [&op](D dv, T const* from, T* to) HWY_ATTR { FullPath<1>(dv, from, to, op); };
    PartialVector(d, general, pad, n - i, Read(a + i), Write(dst + i));
  }
}

// The same over interleaved (re, im) pairs, n pairs; op(re, im) replaces both in place. The
// unused lanes of the last vector hold 1 + 1i.
template <class D, typename T, class Op>
HWY_INLINE Status TransformPairs(D d, T* x, std::size_t n, Op op) {
  using V = hn::VFromD<D>;
  auto const step = [&op](D dv, T* p) HWY_ATTR {
    V re, im;
#if HWY_TARGET == HWY_SCALAR
    re = hn::LoadU(dv, p);
    im = hn::LoadU(dv, p + 1);
    op(re, im);
    hn::StoreU(re, dv, p);
    hn::StoreU(im, dv, p + 1);
#else
    hn::LoadInterleaved2(dv, p, re, im);
    op(re, im);
    hn::StoreInterleaved2(re, im, dv, p);
#endif
  };
  return ForEachVector(d, step, T(1), n, Update<2>(x));
}

// ---- Block stores --------------------------------------------------------------------------------
//
// The kernels that copy, fill, convert or interleave whole blocks store whole registers, and a
// conversion packs several vectors into one register first, so their unit of work is a step of
// several vectors rather than one vector. Their tail policy: the last step starts one step before
// the end of the block and overlaps the step before it, rewriting the elements the two share with
// the values they already hold. The steps compute every element, the last ones included, with the
// same instructions, and nothing outside the block is read or written; it needs a destination that
// is none of the sources, as the steps' sources must not change under them. A block shorter than
// one step is left to the kernel. Streaming follows the policy above (engine/stream.h): the steps
// between the first and the last store to register boundaries with streaming stores, the first and
// the overlapping last through the caches.

// A whole-register store at p: through the caches, or with kStream a streaming store, for which p
// lies on a register boundary.
template <bool kStream>
struct Put {
  template <class D>
  HWY_INLINE void operator()(hn::Vec<D> v, D d, hn::TFromD<D>* HWY_RESTRICT p) const {
    if constexpr (kStream) {
      hn::Stream(v, d, p);
    } else {
      hn::StoreU(v, d, p);
    }
  }
};

constexpr std::size_t kNoAlignedStep = ~std::size_t{0};

// The first index below `limit` from which a step stores to `alignment`-byte boundaries, for a
// destination whose index i starts at p + i * stride bytes; kNoAlignedStep when there is none.
HWY_INLINE std::size_t FirstAlignedStep(void const* p, std::size_t stride, std::size_t alignment, std::size_t limit) {
  auto const address = reinterpret_cast<uintptr_t>(p);
  for (std::size_t i = 0; i < limit; ++i) {
    if ((address + i * stride) % alignment == 0) return i;
  }
  return kNoAlignedStep;
}

// The same decided for a destination of `bytes` bytes: FirstAlignedStep when it streams
// (engine/stream.h), kNoAlignedStep when it does not. Out of line, and reached only when it may
// stream (MayStream), so that a kernel's common path makes no call and needs no stack frame.
inline HWY_NOINLINE std::size_t StreamingStep(std::size_t bytes, void const* p, std::size_t stride, std::size_t alignment,
                                              std::size_t limit) {
  return Streams(bytes) ? FirstAlignedStep(p, stride, alignment, limit) : kNoAlignedStep;
}
HWY_INLINE std::size_t AlignedStepIfStreaming(std::size_t bytes, void const* p, std::size_t stride,
                                              std::size_t alignment, std::size_t limit) {
  if (HWY_LIKELY(!MayStream(bytes))) return kNoAlignedStep;
  return StreamingStep(bytes, p, stride, alignment, limit);
}

// Runs step(i, put) over the indices [0, n) in steps of `size` indices, kUnroll steps per turn of
// the loop, the last step from n - size; put is a Put<false> or a Put<true>. A block shorter than
// one step runs short_block() instead. With `aligned` the first index from which the steps store
// to register boundaries (FirstAlignedStep, for a destination that is to stream), the steps from
// there up to the last whole one stream; with kNoAlignedStep every step stores through the caches.
template <std::size_t kUnroll, class Step, class Short>
HWY_INLINE void OverlappedSteps(std::size_t n, std::size_t size, std::size_t aligned, Step const& step,
                                Short const& short_block) {
  if (n < size) return short_block();
  std::size_t i = 0;
  if (aligned != kNoAlignedStep) {
    if (aligned != 0) step(0, Put<false>());
    for (i = aligned; i + size <= n; i += size) step(i, Put<true>());
    hwy::FlushStream();  // order the streamed stores before the last step and the caller's next act
  } else {
    for (; i + kUnroll * size <= n; i += kUnroll * size) {
      VELSIG_FOR_EACH(k, kUnroll) step(i + k * size, Put<false>());
    }
    if constexpr (kUnroll > 1) {
      for (; i + size <= n; i += size) step(i, Put<false>());
    }
  }
  if (i < n) step(n - size, Put<false>());
}

// ---- Partial sums ------------------------------------------------------------------------------

// The sum of an array of vectors of partial sums, added pairwise in a fixed order: partial j +=
// partial j + width for halving widths, whole vectors first, then the lanes of the last one. A
// reduction that spreads its elements over a fixed number of partials, whatever the vector width,
// so gets the same grouping and the same bits on every variant.
template <class D, std::size_t kVectors>
HWY_INLINE hn::TFromD<D> SumPairwise(D d, hn::Vec<D> (&acc)[kVectors]) {
  using T = hn::TFromD<D>;
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  for (std::size_t width = kVectors / 2; width >= 1; width /= 2) {
    for (std::size_t v = 0; v < width; ++v) acc[v] = hn::Add(acc[v], acc[v + width]);
  }
  HWY_ALIGN T partial[kLanes];
  hn::Store(acc[0], d, partial);
  for (std::size_t width = kLanes / 2; width >= 1; width /= 2) {
    for (std::size_t j = 0; j < width; ++j) partial[j] += partial[j + width];
  }
  return partial[0];
}

}  // namespace pass
}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#endif  // per-target guard
