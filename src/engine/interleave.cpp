// Interleaving and deinterleaving kernels, compiled for every processor variant.
//
// Two, four, six and eight channels run as transposes in registers. A step takes one vector of
// every channel: with 128-bit blocks of four samples, each block holds four frames of a channel,
// and the transposes work within blocks (the shuffles of every x86 vector width do), turning the
// blocks of C channels into C chunks of four interleaved samples each. With two blocks per vector
// (256 bits, the widest used: the work is bound by the load and store ports) the chunks of the
// two frame groups are then gathered into whole rows. Deinterleaving runs the same steps
// backwards. Other channel counts transpose groups of four channels into the interleaved block
// with a stride, and the remaining channels and frames are copied one sample at a time.
//
// The last step of a block overlaps the one before it and rewrites samples with the values they
// already hold, so no step runs over a remainder.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/interleave.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "engine/move.h"
#include "engine/status.h"

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Frame-major sample copies of frames [from, to).
HWY_INLINE void InterleaveSamples(float const* const* planar, std::size_t channels, std::size_t from, std::size_t to,
                                  float* HWY_RESTRICT dst) {
  for (std::size_t i = from; i < to; ++i) {
    for (std::size_t c = 0; c < channels; ++c) dst[i * channels + c] = planar[c][i];
  }
}

HWY_INLINE void DeinterleaveSamples(float const* HWY_RESTRICT src, std::size_t channels, std::size_t from,
                                    std::size_t to, float* const* planar) {
  for (std::size_t i = from; i < to; ++i) {
    for (std::size_t c = 0; c < channels; ++c) planar[c][i] = src[i * channels + c];
  }
}

#if HWY_TARGET != HWY_SCALAR

template <class D>
using V = hn::Vec<D>;

// Within every 128-bit block: a0 b0 a1 b1 and a2 b2 a3 b3; a0 a1 b0 b1 and a2 a3 b2 b3.
template <class D>
HWY_INLINE V<D> Lower32(D d, V<D> a, V<D> b) {
  return hn::InterleaveLower(d, a, b);
}
template <class D>
HWY_INLINE V<D> Upper32(D d, V<D> a, V<D> b) {
  return hn::InterleaveUpper(d, a, b);
}
template <class D>
HWY_INLINE V<D> Lower64(D d, V<D> a, V<D> b) {
  hn::Repartition<uint64_t, D> const d64;
  return hn::BitCast(d, hn::InterleaveLower(d64, hn::BitCast(d64, a), hn::BitCast(d64, b)));
}
template <class D>
HWY_INLINE V<D> Upper64(D d, V<D> a, V<D> b) {
  hn::Repartition<uint64_t, D> const d64;
  return hn::BitCast(d, hn::InterleaveUpper(d64, hn::BitCast(d64, a), hn::BitCast(d64, b)));
}
// a2 a3 b0 b1, and a0 a1 b2 b3, within every block.
template <class D>
HWY_INLINE V<D> Middle64(D d, V<D> a, V<D> b) {
  return hn::CombineShiftRightBytes<8>(d, b, a);
}
template <class D>
HWY_INLINE V<D> Outer64(D d, V<D> a, V<D> b) {
  hn::Repartition<uint64_t, D> const d64;
  return hn::BitCast(d, hn::OddEven(hn::BitCast(d64, b), hn::BitCast(d64, a)));
}

// Transposes the 4 x 4 samples of every block of four vectors; its own inverse.
template <class D>
HWY_INLINE void Transpose4(D d, V<D>& a, V<D>& b, V<D>& c, V<D>& e) {
  V<D> const t0 = Lower32(d, a, b), t1 = Lower32(d, c, e), t2 = Upper32(d, a, b), t3 = Upper32(d, c, e);
  a = Lower64(d, t0, t1);
  b = Upper64(d, t0, t1);
  c = Lower64(d, t2, t3);
  e = Upper64(d, t2, t3);
}

// Ordinary stores, or non-temporal ones to aligned addresses for blocks too large for the cache.
template <bool kStream>
struct Put {
  template <class D>
  HWY_INLINE void operator()(V<D> v, D d, float* p) const {
    if constexpr (kStream) {
      hn::Stream(v, d, p);
    } else {
      hn::StoreU(v, d, p);
    }
  }
};

// The chunks 2j and 2j + 1 of a step. With two blocks per vector, chunk k of frame group g sits
// in block g: the pair forms row j of the first group's rows and row j of the second's. With one
// block per vector the chunks are rows already and lie one after the other.
template <class D, class P>
HWY_INLINE void StorePair(D d, V<D> even, V<D> odd, float* first_group, float* second_group, P put) {
  if constexpr (hn::MaxLanes(D()) == 8) {
    put(hn::ConcatLowerLower(d, odd, even), d, first_group);
    put(hn::ConcatUpperUpper(d, odd, even), d, second_group);
  } else {
    (void)second_group;
    put(even, d, first_group);
    put(odd, d, first_group + 4);
  }
}
template <class D>
HWY_INLINE void LoadPair(D d, float const* first_group, float const* second_group, V<D>& even, V<D>& odd) {
  if constexpr (hn::MaxLanes(D()) == 8) {
    V<D> const r0 = hn::LoadU(d, first_group), r1 = hn::LoadU(d, second_group);
    even = hn::ConcatLowerLower(d, r1, r0);
    odd = hn::ConcatUpperUpper(d, r1, r0);
  } else {
    (void)second_group;
    even = hn::LoadU(d, first_group);
    odd = hn::LoadU(d, first_group + 4);
  }
}

using DV = hn::CappedTag<float, 8>;
constexpr std::size_t kN = hn::MaxLanes(DV());

// One step each: frames i .. i + kN - 1 of every channel, and their kN * C interleaved samples
// at `out` (the first frame group's 4 * C, then the second's).
template <class P>
HWY_INLINE void InterleaveStep2(float const* a, float const* b, float* out, P put) {
  DV const d;
  V<DV> const x = hn::LoadU(d, a), y = hn::LoadU(d, b);
  StorePair(d, Lower32(d, x, y), Upper32(d, x, y), out, out + 8, put);
}
template <class P>
HWY_INLINE void DeinterleaveStep2(float const* in, float* a, float* b, P put) {
  DV const d;
  // Whole-vector unzips: no chunks to gather.
  V<DV> const r0 = hn::LoadU(d, in), r1 = hn::LoadU(d, in + kN);
  put(hn::ConcatEven(d, r1, r0), d, a);
  put(hn::ConcatOdd(d, r1, r0), d, b);
}

template <class P>
HWY_INLINE void InterleaveStep4(float const* const* p, std::size_t i, float* out, P put) {
  DV const d;
  V<DV> a = hn::LoadU(d, p[0] + i), b = hn::LoadU(d, p[1] + i), c = hn::LoadU(d, p[2] + i), e = hn::LoadU(d, p[3] + i);
  Transpose4(d, a, b, c, e);
  StorePair(d, a, b, out, out + 16, put);
  StorePair(d, c, e, out + 8, out + 24, put);
}
template <class P>
HWY_INLINE void DeinterleaveStep4(float const* in, float* const* p, std::size_t i, P put) {
  DV const d;
  V<DV> a, b, c, e;
  LoadPair(d, in, in + 16, a, b);
  LoadPair(d, in + 8, in + 24, c, e);
  Transpose4(d, a, b, c, e);
  put(a, d, p[0] + i);
  put(b, d, p[1] + i);
  put(c, d, p[2] + i);
  put(e, d, p[3] + i);
}

// Six channels: channels 0 to 3 transpose into four-sample chunks per frame, channels 4 and 5
// zip into pairs, and 64-bit halves splice the pairs between the chunks.
template <class P>
HWY_INLINE void InterleaveStep6(float const* const* p, std::size_t i, float* out, P put) {
  DV const d;
  V<DV> f0 = hn::LoadU(d, p[0] + i), f1 = hn::LoadU(d, p[1] + i), f2 = hn::LoadU(d, p[2] + i),
        f3 = hn::LoadU(d, p[3] + i);
  V<DV> const g = hn::LoadU(d, p[4] + i), h = hn::LoadU(d, p[5] + i);
  Transpose4(d, f0, f1, f2, f3);
  V<DV> const low = Lower32(d, g, h), high = Upper32(d, g, h);
  StorePair(d, f0, Lower64(d, low, f1), out, out + 24, put);
  StorePair(d, Upper64(d, f1, low), f2, out + 8, out + 32, put);
  StorePair(d, Lower64(d, high, f3), Upper64(d, f3, high), out + 16, out + 40, put);
}
template <class P>
HWY_INLINE void DeinterleaveStep6(float const* in, float* const* p, std::size_t i, P put) {
  DV const d;
  V<DV> w0, w1, w2, w3, w4, w5;
  LoadPair(d, in, in + 24, w0, w1);
  LoadPair(d, in + 8, in + 32, w2, w3);
  LoadPair(d, in + 16, in + 40, w4, w5);
  V<DV> f0 = w0, f1 = Middle64(d, w1, w2), f2 = w3, f3 = Middle64(d, w4, w5);
  V<DV> const low = Outer64(d, w1, w2), high = Outer64(d, w4, w5);
  Transpose4(d, f0, f1, f2, f3);
  V<DV> const a = Lower32(d, low, high), b = Upper32(d, low, high);
  put(f0, d, p[0] + i);
  put(f1, d, p[1] + i);
  put(f2, d, p[2] + i);
  put(f3, d, p[3] + i);
  put(Lower32(d, a, b), d, p[4] + i);
  put(Upper32(d, a, b), d, p[5] + i);
}

template <class P>
HWY_INLINE void InterleaveStep8(float const* const* p, std::size_t i, float* out, P put) {
  DV const d;
  V<DV> f0 = hn::LoadU(d, p[0] + i), f1 = hn::LoadU(d, p[1] + i), f2 = hn::LoadU(d, p[2] + i),
        f3 = hn::LoadU(d, p[3] + i);
  V<DV> g0 = hn::LoadU(d, p[4] + i), g1 = hn::LoadU(d, p[5] + i), g2 = hn::LoadU(d, p[6] + i),
        g3 = hn::LoadU(d, p[7] + i);
  Transpose4(d, f0, f1, f2, f3);
  Transpose4(d, g0, g1, g2, g3);
  StorePair(d, f0, g0, out, out + 32, put);
  StorePair(d, f1, g1, out + 8, out + 40, put);
  StorePair(d, f2, g2, out + 16, out + 48, put);
  StorePair(d, f3, g3, out + 24, out + 56, put);
}
template <class P>
HWY_INLINE void DeinterleaveStep8(float const* in, float* const* p, std::size_t i, P put) {
  DV const d;
  V<DV> f0, f1, f2, f3, g0, g1, g2, g3;
  LoadPair(d, in, in + 32, f0, g0);
  LoadPair(d, in + 8, in + 40, f1, g1);
  LoadPair(d, in + 16, in + 48, f2, g2);
  LoadPair(d, in + 24, in + 56, f3, g3);
  Transpose4(d, f0, f1, f2, f3);
  Transpose4(d, g0, g1, g2, g3);
  put(f0, d, p[0] + i);
  put(f1, d, p[1] + i);
  put(f2, d, p[2] + i);
  put(f3, d, p[3] + i);
  put(g0, d, p[4] + i);
  put(g1, d, p[5] + i);
  put(g2, d, p[6] + i);
  put(g3, d, p[7] + i);
}

constexpr std::size_t kNoStreaming = ~std::size_t{0};

// Runs step(i, put) over frames [0, frames) in steps of kN frames, the last overlapping the one
// before; blocks shorter than a step go sample by sample. With `aligned` a frame (below kN) from
// which the steps store to aligned addresses, the steps between the first and the last stream.
template <class Step, class Samples>
HWY_INLINE void Steps(std::size_t frames, std::size_t aligned, Step step, Samples samples) {
  if (frames < kN) return samples();
  std::size_t i = 0;
  if (aligned != kNoStreaming) {
    if (aligned != 0) step(0, Put<false>());
    for (i = aligned; i + kN <= frames; i += kN) step(i, Put<true>());
    hwy::FlushStream();
  } else {
    for (; i + 2 * kN <= frames; i += 2 * kN) {
      step(i, Put<false>());
      step(i + kN, Put<false>());
    }
    if (i + kN <= frames) {
      step(i, Put<false>());
      i += kN;
    }
  }
  if (i < frames) step(frames - kN, Put<false>());
}

// Whether a block is large enough to stream: what is read and written together exceeds the cache.
// Only interleaving streams: deinterleaving writes several blocks at once, whose partial lines
// the processor's write-combining handles no faster than ordinary stores (eight channels run at
// half the speed).
HWY_INLINE bool Streams(std::size_t channels, std::size_t frames) {
  return frames * channels * 2 * sizeof(float) >= 2 * StreamingThreshold();
}

// The first frame below kN at which the interleaved rows start on a vector boundary.
HWY_INLINE std::size_t AlignedRows(std::size_t channels, std::size_t frames, float const* interleaved) {
  uintptr_t const address = reinterpret_cast<uintptr_t>(interleaved);
  if (!Streams(channels, frames) || address % sizeof(float) != 0) return kNoStreaming;
  for (std::size_t i = 0; i < kN; ++i) {
    if ((address + i * channels * sizeof(float)) % (kN * sizeof(float)) == 0) return i;
  }
  return kNoStreaming;
}

// Any channel count: every four frames, each group of four channels is transposed into place in
// the interleaved block; the channels left over are copied sample by sample.
HWY_INLINE void InterleaveAny(float const* const* planar, std::size_t channels, std::size_t frames,
                              float* HWY_RESTRICT dst) {
  hn::Full128<float> const d;
  std::size_t const grouped = channels / 4 * 4;
  std::size_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    float* const out = dst + i * channels;
    for (std::size_t c = 0; c < grouped; c += 4) {
      V<decltype(d)> a = hn::LoadU(d, planar[c] + i), b = hn::LoadU(d, planar[c + 1] + i),
                     e = hn::LoadU(d, planar[c + 2] + i), f = hn::LoadU(d, planar[c + 3] + i);
      Transpose4(d, a, b, e, f);
      hn::StoreU(a, d, out + c);
      hn::StoreU(b, d, out + channels + c);
      hn::StoreU(e, d, out + 2 * channels + c);
      hn::StoreU(f, d, out + 3 * channels + c);
    }
    for (std::size_t c = grouped; c < channels; ++c) {
      for (std::size_t f = 0; f < 4; ++f) out[f * channels + c] = planar[c][i + f];
    }
  }
  InterleaveSamples(planar, channels, i, frames, dst);
}

HWY_INLINE void DeinterleaveAny(float const* HWY_RESTRICT src, std::size_t channels, std::size_t frames,
                                float* const* planar) {
  hn::Full128<float> const d;
  std::size_t const grouped = channels / 4 * 4;
  std::size_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    float const* const in = src + i * channels;
    for (std::size_t c = 0; c < grouped; c += 4) {
      V<decltype(d)> a = hn::LoadU(d, in + c), b = hn::LoadU(d, in + channels + c),
                     e = hn::LoadU(d, in + 2 * channels + c), f = hn::LoadU(d, in + 3 * channels + c);
      Transpose4(d, a, b, e, f);
      hn::StoreU(a, d, planar[c] + i);
      hn::StoreU(b, d, planar[c + 1] + i);
      hn::StoreU(e, d, planar[c + 2] + i);
      hn::StoreU(f, d, planar[c + 3] + i);
    }
    for (std::size_t c = grouped; c < channels; ++c) {
      for (std::size_t f = 0; f < 4; ++f) planar[c][i + f] = in[f * channels + c];
    }
  }
  DeinterleaveSamples(src, channels, i, frames, planar);
}

// One channel: a copy.
HWY_INLINE void CopySamples(float const* HWY_RESTRICT src, std::size_t frames, float* HWY_RESTRICT dst) {
  hn::CappedTag<float, 8> const d;
  constexpr std::size_t N = hn::MaxLanes(decltype(d)());
  if (frames < N) {
    for (std::size_t i = 0; i < frames; ++i) dst[i] = src[i];
    return;
  }
  std::size_t i = 0;
  for (; i + N <= frames; i += N) hn::StoreU(hn::LoadU(d, src + i), d, dst + i);
  if (i < frames) hn::StoreU(hn::LoadU(d, src + frames - N), d, dst + frames - N);
}

#endif  // HWY_TARGET != HWY_SCALAR

// Kernels by channel count. The portable variant copies sample by sample throughout.
Status InterleaveOneKernel(float const* HWY_RESTRICT src, std::size_t frames, float* HWY_RESTRICT dst) {
#if HWY_TARGET == HWY_SCALAR
  for (std::size_t i = 0; i < frames; ++i) dst[i] = src[i];
#else
  CopySamples(src, frames, dst);
#endif
  return kNoErr;
}

Status InterleaveTwoKernel(float const* HWY_RESTRICT a, float const* HWY_RESTRICT b, std::size_t frames,
                           float* HWY_RESTRICT dst) {
  float const* const p[2] = {a, b};
#if HWY_TARGET == HWY_SCALAR
  InterleaveSamples(p, 2, 0, frames, dst);
#else
  Steps(
      frames, AlignedRows(2, frames, dst),
      [&](std::size_t i, auto put) { InterleaveStep2(a + i, b + i, dst + 2 * i, put); },
      [&] { InterleaveSamples(p, 2, 0, frames, dst); });
#endif
  return kNoErr;
}

Status DeinterleaveTwoKernel(float const* HWY_RESTRICT src, std::size_t frames, float* HWY_RESTRICT a,
                             float* HWY_RESTRICT b) {
  float* const p[2] = {a, b};
#if HWY_TARGET == HWY_SCALAR
  DeinterleaveSamples(src, 2, 0, frames, p);
#else
  Steps(
      frames, kNoStreaming, [&](std::size_t i, auto put) { DeinterleaveStep2(src + 2 * i, a + i, b + i, put); },
      [&] { DeinterleaveSamples(src, 2, 0, frames, p); });
#endif
  return kNoErr;
}

template <std::size_t C>
HWY_INLINE Status InterleaveFixed(float const* const* planar, std::size_t frames, float* HWY_RESTRICT dst) {
  float const* p[C];
  for (std::size_t c = 0; c < C; ++c) p[c] = planar[c];
#if HWY_TARGET == HWY_SCALAR
  InterleaveSamples(p, C, 0, frames, dst);
#else
  auto const step = [&](std::size_t i, auto put) {
    if constexpr (C == 4) InterleaveStep4(p, i, dst + C * i, put);
    if constexpr (C == 6) InterleaveStep6(p, i, dst + C * i, put);
    if constexpr (C == 8) InterleaveStep8(p, i, dst + C * i, put);
  };
  Steps(frames, AlignedRows(C, frames, dst), step, [&] { InterleaveSamples(p, C, 0, frames, dst); });
#endif
  return kNoErr;
}

template <std::size_t C>
HWY_INLINE Status DeinterleaveFixed(float const* HWY_RESTRICT src, std::size_t frames, float* const* planar) {
  float* p[C];
  for (std::size_t c = 0; c < C; ++c) p[c] = planar[c];
#if HWY_TARGET == HWY_SCALAR
  DeinterleaveSamples(src, C, 0, frames, p);
#else
  auto const step = [&](std::size_t i, auto put) {
    if constexpr (C == 4) DeinterleaveStep4(src + C * i, p, i, put);
    if constexpr (C == 6) DeinterleaveStep6(src + C * i, p, i, put);
    if constexpr (C == 8) DeinterleaveStep8(src + C * i, p, i, put);
  };
  Steps(frames, kNoStreaming, step, [&] { DeinterleaveSamples(src, C, 0, frames, p); });
#endif
  return kNoErr;
}

Status InterleaveFourKernel(float const* const* planar, std::size_t frames, float* dst) {
  return InterleaveFixed<4>(planar, frames, dst);
}
Status InterleaveSixKernel(float const* const* planar, std::size_t frames, float* dst) {
  return InterleaveFixed<6>(planar, frames, dst);
}
Status InterleaveEightKernel(float const* const* planar, std::size_t frames, float* dst) {
  return InterleaveFixed<8>(planar, frames, dst);
}
Status DeinterleaveFourKernel(float const* src, std::size_t frames, float* const* planar) {
  return DeinterleaveFixed<4>(src, frames, planar);
}
Status DeinterleaveSixKernel(float const* src, std::size_t frames, float* const* planar) {
  return DeinterleaveFixed<6>(src, frames, planar);
}
Status DeinterleaveEightKernel(float const* src, std::size_t frames, float* const* planar) {
  return DeinterleaveFixed<8>(src, frames, planar);
}

Status InterleaveAnyKernel(float const* const* planar, std::size_t channels, std::size_t frames, float* dst) {
#if HWY_TARGET == HWY_SCALAR
  InterleaveSamples(planar, channels, 0, frames, dst);
#else
  InterleaveAny(planar, channels, frames, dst);
#endif
  return kNoErr;
}

Status DeinterleaveAnyKernel(float const* src, std::size_t channels, std::size_t frames, float* const* planar) {
#if HWY_TARGET == HWY_SCALAR
  DeinterleaveSamples(src, channels, 0, frames, planar);
#else
  DeinterleaveAny(src, channels, frames, planar);
#endif
  return kNoErr;
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/check.h"
#include "engine/dispatch.h"
#include "engine/interleave.h"

namespace velsig::engine {

HWY_EXPORT(InterleaveOneKernel);
HWY_EXPORT(InterleaveTwoKernel);
HWY_EXPORT(InterleaveFourKernel);
HWY_EXPORT(InterleaveSixKernel);
HWY_EXPORT(InterleaveEightKernel);
HWY_EXPORT(InterleaveAnyKernel);
HWY_EXPORT(DeinterleaveTwoKernel);
HWY_EXPORT(DeinterleaveFourKernel);
HWY_EXPORT(DeinterleaveSixKernel);
HWY_EXPORT(DeinterleaveEightKernel);
HWY_EXPORT(DeinterleaveAnyKernel);

namespace {

template <typename Pointer>
bool AnyNull(Pointer const* pointers, uint32_t count) {
  for (uint32_t c = 0; c < count; ++c) {
    if (pointers[c] == nullptr) return true;
  }
  return false;
}

}  // namespace

Status Interleave(float const* const* planar, uint32_t channels, uint32_t frames, float* interleaved) {
  if (frames == 0 || channels == 0) return kNoErr;
  if (planar == nullptr || interleaved == nullptr || AnyNull(planar, channels)) return kNullPtrErr;
  std::size_t const n = frames;
  switch (channels) {
    case 1: return VELSIG_RUN(InterleaveOneKernel)(planar[0], n, interleaved);
    case 2: return VELSIG_RUN(InterleaveTwoKernel)(planar[0], planar[1], n, interleaved);
    case 4: return VELSIG_RUN(InterleaveFourKernel)(planar, n, interleaved);
    case 6: return VELSIG_RUN(InterleaveSixKernel)(planar, n, interleaved);
    case 8: return VELSIG_RUN(InterleaveEightKernel)(planar, n, interleaved);
    default: return VELSIG_RUN(InterleaveAnyKernel)(planar, std::size_t{channels}, n, interleaved);
  }
}

Status Deinterleave(float const* interleaved, uint32_t channels, uint32_t frames, float* const* planar) {
  if (frames == 0 || channels == 0) return kNoErr;
  if (planar == nullptr || interleaved == nullptr || AnyNull(planar, channels)) return kNullPtrErr;
  std::size_t const n = frames;
  switch (channels) {
    case 1: return VELSIG_RUN(InterleaveOneKernel)(interleaved, n, planar[0]);
    case 2: return VELSIG_RUN(DeinterleaveTwoKernel)(interleaved, n, planar[0], planar[1]);
    case 4: return VELSIG_RUN(DeinterleaveFourKernel)(interleaved, n, planar);
    case 6: return VELSIG_RUN(DeinterleaveSixKernel)(interleaved, n, planar);
    case 8: return VELSIG_RUN(DeinterleaveEightKernel)(interleaved, n, planar);
    default: return VELSIG_RUN(DeinterleaveAnyKernel)(interleaved, std::size_t{channels}, n, planar);
  }
}

Status Interleave(float const* first, float const* second, uint32_t frames, float* interleaved) {
  if (frames == 0) return kNoErr;
  if (Status const s = CheckPointers(first, second, interleaved)) return s;
  return VELSIG_RUN(InterleaveTwoKernel)(first, second, std::size_t{frames}, interleaved);
}

Status Deinterleave(float const* interleaved, uint32_t frames, float* first, float* second) {
  if (frames == 0) return kNoErr;
  if (Status const s = CheckPointers(interleaved, first, second)) return s;
  return VELSIG_RUN(DeinterleaveTwoKernel)(interleaved, std::size_t{frames}, first, second);
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
