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
// The steps run in the pass library's overlapping steps (engine/pass-inl.h): the last step of a
// block overlaps the one before it and rewrites samples with the values they already hold, so no
// step runs over a remainder.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/interleave.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/pass-inl.h"
#include "engine/status.h"
#include "engine/stream.h"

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
#if HWY_TARGET <= HWY_AVX3_DL
// Two channels on the AVX-512 DL variant take steps of sixteen frames: each 64-byte row of the
// interleaved block comes from the two channel vectors in one two-source permute.
constexpr std::size_t kTwoFrames = 16;
template <class P>
HWY_INLINE void InterleaveStep2(float const* a, float const* b, float* out, P put, hn::Full512<float> d) {
  __m512 const x = hn::LoadU(d, a).raw, y = hn::LoadU(d, b).raw;
  __m512i const first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  __m512i const second = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  put(hn::Vec512<float>{_mm512_permutex2var_ps(x, first, y)}, d, out);
  put(hn::Vec512<float>{_mm512_permutex2var_ps(x, second, y)}, d, out + kTwoFrames);
}
#else
constexpr std::size_t kTwoFrames = kN;
template <class P>
HWY_INLINE void InterleaveStep2(float const* a, float const* b, float* out, P put, DV) {
  InterleaveStep2(a, b, out, put);
}
#endif

template <class P>
HWY_INLINE void DeinterleaveStep2(float const* in, float* a, float* b, P put) {
  DV const d;
  // Whole-vector unzips: no chunks to gather.
  V<DV> const r0 = hn::LoadU(d, in), r1 = hn::LoadU(d, in + kN);
  put(hn::ConcatEven(d, r1, r0), d, a);
  put(hn::ConcatOdd(d, r1, r0), d, b);
}
#if HWY_TARGET <= HWY_AVX3_DL
// On the AVX-512 DL variant each channel's sixteen frames come from two 64-byte rows of the
// interleaved block in one two-source permute.
template <class P>
HWY_INLINE void DeinterleaveStep2(float const* in, float* a, float* b, P put, hn::Full512<float> d) {
  __m512 const x = hn::LoadU(d, in).raw, y = hn::LoadU(d, in + kTwoFrames).raw;
  __m512i const even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  __m512i const odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  put(hn::Vec512<float>{_mm512_permutex2var_ps(x, even, y)}, d, a);
  put(hn::Vec512<float>{_mm512_permutex2var_ps(x, odd, y)}, d, b);
}
#elif HWY_TARGET == HWY_AVX2
// On the AVX2 variant the loads gather the 128-bit blocks: samples 0-3 with 8-11 and 4-7 with
// 12-15, each pair one load and one insert from memory, which run beside the shuffle unit. One
// in-block shuffle per channel then picks the even and the odd samples in frame order, where the
// whole-vector unzips take two shuffles each, one of them across the blocks (Zen 3: five cycles
// per sixteen frames against four, the four 256-bit stores).
template <class P>
HWY_INLINE void DeinterleaveStep2(float const* in, float* a, float* b, P put, DV d) {
  __m256 const low = _mm256_loadu2_m128(in + 8, in);
  __m256 const high = _mm256_loadu2_m128(in + 12, in + 4);
  put(V<DV>{_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))}, d, a);
  put(V<DV>{_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))}, d, b);
}
#else
template <class P>
HWY_INLINE void DeinterleaveStep2(float const* in, float* a, float* b, P put, DV) {
  DeinterleaveStep2(in, a, b, put);
}
#endif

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

// The first frame below kN at which the interleaved rows start on a vector boundary, when the
// interleaved block is large enough to stream; pass::kNoAlignedStep otherwise. Only interleaving
// streams: deinterleaving writes several blocks at once, whose partial lines the processor's
// write-combining handles no faster than ordinary stores (eight channels run at half the speed).
HWY_INLINE std::size_t AlignedRows(std::size_t channels, std::size_t frames, float const* interleaved) {
  return pass::AlignedStepIfStreaming(frames * channels * sizeof(float), interleaved, channels * sizeof(float),
                                      kN * sizeof(float), kN);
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

// Two channels. Only with kMayStream does the interleaved block stream, if it is large enough:
// blocks that may stream take that way out of line, so that the common path makes no call and
// needs no stack frame.
template <bool kMayStream>
HWY_INLINE void InterleaveTwo(float const* HWY_RESTRICT a, float const* HWY_RESTRICT b, float* HWY_RESTRICT dst,
                              std::size_t frames) {
  std::size_t const aligned = kMayStream && Streams(2 * frames * sizeof(float))
                                  ? pass::FirstAlignedStep(dst, 2 * sizeof(float), kTwoFrames * sizeof(float), kTwoFrames)
                                  : pass::kNoAlignedStep;
  pass::OverlappedSteps<2>(
      frames, kTwoFrames, aligned,
      [&](std::size_t i, auto put) {
        InterleaveStep2(a + i, b + i, dst + 2 * i, put, hn::CappedTag<float, kTwoFrames>());
      },
      [&] {
        float const* const p[2] = {a, b};
        InterleaveSamples(p, 2, 0, frames, dst);
      });
}

static HWY_NOINLINE Status InterleaveTwoMayStream(float const* HWY_RESTRICT a, float const* HWY_RESTRICT b,
                                                  float* HWY_RESTRICT dst, std::size_t frames) {
  InterleaveTwo<true>(a, b, dst, frames);
  return kNoErr;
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

// Kernels by channel count, the steps of a block in the pass library's overlapping steps of kN
// frames, two to a turn, and blocks shorter than a step sample by sample. The portable variant
// copies sample by sample throughout.

// One channel, either way: a copy.
Status InterleaveOneF32Kernel(float const* HWY_RESTRICT src, float* HWY_RESTRICT dst, std::size_t frames) {
#if HWY_TARGET == HWY_SCALAR
  for (std::size_t i = 0; i < frames; ++i) dst[i] = src[i];
#else
  CopySamples(src, frames, dst);
#endif
  return kNoErr;
}

Status InterleaveTwoF32Kernel(float const* HWY_RESTRICT a, float const* HWY_RESTRICT b, float* HWY_RESTRICT dst,
                              std::size_t frames) {
#if HWY_TARGET == HWY_SCALAR
  float const* const p[2] = {a, b};
  InterleaveSamples(p, 2, 0, frames, dst);
#else
  if (HWY_UNLIKELY(MayStream(2 * frames * sizeof(float)))) return InterleaveTwoMayStream(a, b, dst, frames);
  InterleaveTwo<false>(a, b, dst, frames);
#endif
  return kNoErr;
}

Status DeinterleaveTwoF32Kernel(float const* HWY_RESTRICT src, float* HWY_RESTRICT a, float* HWY_RESTRICT b,
                                std::size_t frames) {
  float* const p[2] = {a, b};
#if HWY_TARGET == HWY_SCALAR
  DeinterleaveSamples(src, 2, 0, frames, p);
#else
  pass::OverlappedSteps<2>(
      frames, kTwoFrames, pass::kNoAlignedStep,
      [&](std::size_t i, auto put) {
        DeinterleaveStep2(src + 2 * i, a + i, b + i, put, hn::CappedTag<float, kTwoFrames>());
      },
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
  pass::OverlappedSteps<2>(frames, kN, AlignedRows(C, frames, dst), step, [&] { InterleaveSamples(p, C, 0, frames, dst); });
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
  pass::OverlappedSteps<2>(frames, kN, pass::kNoAlignedStep, step, [&] { DeinterleaveSamples(src, C, 0, frames, p); });
#endif
  return kNoErr;
}

Status InterleaveFourF32Kernel(float const* const* planar, float* dst, std::size_t frames) {
  return InterleaveFixed<4>(planar, frames, dst);
}
Status InterleaveSixF32Kernel(float const* const* planar, float* dst, std::size_t frames) {
  return InterleaveFixed<6>(planar, frames, dst);
}
Status InterleaveEightF32Kernel(float const* const* planar, float* dst, std::size_t frames) {
  return InterleaveFixed<8>(planar, frames, dst);
}
Status DeinterleaveFourF32Kernel(float const* src, float* const* planar, std::size_t frames) {
  return DeinterleaveFixed<4>(src, frames, planar);
}
Status DeinterleaveSixF32Kernel(float const* src, float* const* planar, std::size_t frames) {
  return DeinterleaveFixed<6>(src, frames, planar);
}
Status DeinterleaveEightF32Kernel(float const* src, float* const* planar, std::size_t frames) {
  return DeinterleaveFixed<8>(src, frames, planar);
}

Status InterleaveAnyF32Kernel(float const* const* planar, std::size_t channels, float* dst, std::size_t frames) {
#if HWY_TARGET == HWY_SCALAR
  InterleaveSamples(planar, channels, 0, frames, dst);
#else
  InterleaveAny(planar, channels, frames, dst);
#endif
  return kNoErr;
}

Status DeinterleaveAnyF32Kernel(float const* src, std::size_t channels, float* const* planar, std::size_t frames) {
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
#include "engine/interleave.h"
#include "engine/operation.h"

namespace velsig::engine {

HWY_EXPORT(InterleaveOneF32Kernel);
HWY_EXPORT(InterleaveTwoF32Kernel);
HWY_EXPORT(InterleaveFourF32Kernel);
HWY_EXPORT(InterleaveSixF32Kernel);
HWY_EXPORT(InterleaveEightF32Kernel);
HWY_EXPORT(InterleaveAnyF32Kernel);
HWY_EXPORT(DeinterleaveTwoF32Kernel);
HWY_EXPORT(DeinterleaveFourF32Kernel);
HWY_EXPORT(DeinterleaveSixF32Kernel);
HWY_EXPORT(DeinterleaveEightF32Kernel);
HWY_EXPORT(DeinterleaveAnyF32Kernel);

namespace {

template <typename Pointer>
bool AnyNull(Pointer const* pointers, uint32_t count) {
  for (uint32_t c = 0; c < count; ++c) {
    if (pointers[c] == nullptr) return true;
  }
  return false;
}

}  // namespace

// A frame count of 0 is accepted and a channel count of 0 too, before the pointers are looked at:
// the operations check their arguments themselves.
Status Interleave(float const* const* planar, uint32_t channels, uint32_t frames, float* interleaved) {
  if (frames == 0 || channels == 0) return kNoErr;
  if (planar == nullptr || interleaved == nullptr || AnyNull(planar, channels)) return kNullPtrErr;
  std::size_t const n = frames;
  switch (channels) {
    case 1: return Dispatch(VELSIG_KERNEL(InterleaveOneF32Kernel), planar[0], interleaved, n);
    case 2: return Dispatch(VELSIG_KERNEL(InterleaveTwoF32Kernel), planar[0], planar[1], interleaved, n);
    case 4: return Dispatch(VELSIG_KERNEL(InterleaveFourF32Kernel), planar, interleaved, n);
    case 6: return Dispatch(VELSIG_KERNEL(InterleaveSixF32Kernel), planar, interleaved, n);
    case 8: return Dispatch(VELSIG_KERNEL(InterleaveEightF32Kernel), planar, interleaved, n);
    default: return Dispatch(VELSIG_KERNEL(InterleaveAnyF32Kernel), planar, std::size_t{channels}, interleaved, n);
  }
}

Status Deinterleave(float const* interleaved, uint32_t channels, uint32_t frames, float* const* planar) {
  if (frames == 0 || channels == 0) return kNoErr;
  if (planar == nullptr || interleaved == nullptr || AnyNull(planar, channels)) return kNullPtrErr;
  std::size_t const n = frames;
  switch (channels) {
    case 1: return Dispatch(VELSIG_KERNEL(InterleaveOneF32Kernel), interleaved, planar[0], n);
    case 2: return Dispatch(VELSIG_KERNEL(DeinterleaveTwoF32Kernel), interleaved, planar[0], planar[1], n);
    case 4: return Dispatch(VELSIG_KERNEL(DeinterleaveFourF32Kernel), interleaved, planar, n);
    case 6: return Dispatch(VELSIG_KERNEL(DeinterleaveSixF32Kernel), interleaved, planar, n);
    case 8: return Dispatch(VELSIG_KERNEL(DeinterleaveEightF32Kernel), interleaved, planar, n);
    default: return Dispatch(VELSIG_KERNEL(DeinterleaveAnyF32Kernel), interleaved, std::size_t{channels}, planar, n);
  }
}

namespace interleave_kernels {
Two const (&kInterleaveTwo)[kVariantSlots] = VELSIG_KERNEL(InterleaveTwoF32Kernel);
TwoApart const (&kDeinterleaveTwo)[kVariantSlots] = VELSIG_KERNEL(DeinterleaveTwoF32Kernel);
}  // namespace interleave_kernels

}  // namespace velsig::engine
#endif  // HWY_ONCE
