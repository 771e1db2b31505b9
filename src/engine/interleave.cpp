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

#include <hwy/highway.h>

#include "engine/status.h"

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Frame-major sample copies of frames [from, to).
HWY_INLINE void InterleaveSamples(float const* const* planar, std::size_t channels, std::size_t from,
                                  std::size_t to, float* HWY_RESTRICT dst) {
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

// With two blocks per vector, chunk k of frame group g sits in block g of w[k]: row j gathers the
// chunks 2j and 2j + 1 of the first group, row C/2 + j those of the second. With one block per
// vector, chunks are rows already.
template <std::size_t C, class D>
HWY_INLINE void ChunksToRows(D d, V<D> (&w)[C]) {
  if constexpr (hn::MaxLanes(D()) == 8) {
    V<D> rows[C];
    for (std::size_t j = 0; j < C / 2; ++j) {
      rows[j] = hn::ConcatLowerLower(d, w[2 * j + 1], w[2 * j]);
      rows[C / 2 + j] = hn::ConcatUpperUpper(d, w[2 * j + 1], w[2 * j]);
    }
    for (std::size_t k = 0; k < C; ++k) w[k] = rows[k];
  }
}
template <std::size_t C, class D>
HWY_INLINE void RowsToChunks(D d, V<D> (&w)[C]) {
  if constexpr (hn::MaxLanes(D()) == 8) {
    V<D> chunks[C];
    for (std::size_t j = 0; j < C / 2; ++j) {
      chunks[2 * j] = hn::ConcatLowerLower(d, w[C / 2 + j], w[j]);
      chunks[2 * j + 1] = hn::ConcatUpperUpper(d, w[C / 2 + j], w[j]);
    }
    for (std::size_t k = 0; k < C; ++k) w[k] = chunks[k];
  }
}

// One step: v[c] holds frames i .. i + N - 1 of channel c on the way in, and w the C rows of the
// interleaved frames on the way out (or the reverse).
template <std::size_t C, class D>
HWY_INLINE void PlanarToRows(D d, V<D> (&v)[C], V<D> (&w)[C]) {
  if constexpr (C == 2) {
    w[0] = Lower32(d, v[0], v[1]);
    w[1] = Upper32(d, v[0], v[1]);
  } else if constexpr (C == 4) {
    Transpose4(d, v[0], v[1], v[2], v[3]);
    for (std::size_t k = 0; k < 4; ++k) w[k] = v[k];
  } else if constexpr (C == 6) {
    Transpose4(d, v[0], v[1], v[2], v[3]);
    V<D> const low = Lower32(d, v[4], v[5]), high = Upper32(d, v[4], v[5]);
    w[0] = v[0];
    w[1] = Lower64(d, low, v[1]);
    w[2] = Upper64(d, v[1], low);
    w[3] = v[2];
    w[4] = Lower64(d, high, v[3]);
    w[5] = Upper64(d, v[3], high);
  } else {
    static_assert(C == 8);
    Transpose4(d, v[0], v[1], v[2], v[3]);
    Transpose4(d, v[4], v[5], v[6], v[7]);
    for (std::size_t k = 0; k < 4; ++k) {
      w[2 * k] = v[k];
      w[2 * k + 1] = v[4 + k];
    }
  }
  ChunksToRows<C>(d, w);
}

template <std::size_t C, class D>
HWY_INLINE void RowsToPlanar(D d, V<D> (&w)[C], V<D> (&v)[C]) {
  if constexpr (C == 2) {
    // Whole-vector unzips need no gathering of chunks.
    v[0] = hn::ConcatEven(d, w[1], w[0]);
    v[1] = hn::ConcatOdd(d, w[1], w[0]);
    return;
  }
  RowsToChunks<C>(d, w);
  if constexpr (C == 4) {
    for (std::size_t k = 0; k < 4; ++k) v[k] = w[k];
    Transpose4(d, v[0], v[1], v[2], v[3]);
  } else if constexpr (C == 6) {
    v[0] = w[0];
    v[1] = Middle64(d, w[1], w[2]);
    v[2] = w[3];
    v[3] = Middle64(d, w[4], w[5]);
    V<D> const low = Outer64(d, w[1], w[2]), high = Outer64(d, w[4], w[5]);
    Transpose4(d, v[0], v[1], v[2], v[3]);
    V<D> const a = Lower32(d, low, high), b = Upper32(d, low, high);
    v[4] = Lower32(d, a, b);
    v[5] = Upper32(d, a, b);
  } else if constexpr (C == 8) {
    for (std::size_t k = 0; k < 4; ++k) {
      v[k] = w[2 * k];
      v[4 + k] = w[2 * k + 1];
    }
    Transpose4(d, v[0], v[1], v[2], v[3]);
    Transpose4(d, v[4], v[5], v[6], v[7]);
  }
}

template <std::size_t C>
HWY_INLINE void InterleaveFixed(float const* const* planar, std::size_t frames, float* HWY_RESTRICT dst) {
  hn::CappedTag<float, 8> const d;
  constexpr std::size_t N = hn::MaxLanes(decltype(d)());
  if (frames < N) return InterleaveSamples(planar, C, 0, frames, dst);
  float const* p[C];
  for (std::size_t c = 0; c < C; ++c) p[c] = planar[c];
  auto const step = [&](std::size_t i) {
    V<decltype(d)> v[C], w[C];
    for (std::size_t c = 0; c < C; ++c) v[c] = hn::LoadU(d, p[c] + i);
    PlanarToRows<C>(d, v, w);
    for (std::size_t k = 0; k < C; ++k) hn::StoreU(w[k], d, dst + i * C + k * N);
  };
  std::size_t i = 0;
  for (; i + N <= frames; i += N) step(i);
  if (i < frames) step(frames - N);
}

template <std::size_t C>
HWY_INLINE void DeinterleaveFixed(float const* HWY_RESTRICT src, std::size_t frames, float* const* planar) {
  hn::CappedTag<float, 8> const d;
  constexpr std::size_t N = hn::MaxLanes(decltype(d)());
  if (frames < N) return DeinterleaveSamples(src, C, 0, frames, planar);
  float* p[C];
  for (std::size_t c = 0; c < C; ++c) p[c] = planar[c];
  auto const step = [&](std::size_t i) {
    V<decltype(d)> w[C], v[C];
    for (std::size_t k = 0; k < C; ++k) w[k] = hn::LoadU(d, src + i * C + k * N);
    RowsToPlanar<C>(d, w, v);
    for (std::size_t c = 0; c < C; ++c) hn::StoreU(v[c], d, p[c] + i);
  };
  std::size_t i = 0;
  for (; i + N <= frames; i += N) step(i);
  if (i < frames) step(frames - N);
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

Status InterleaveKernel(float const* const* planar, std::size_t channels, std::size_t frames, float* dst) {
#if HWY_TARGET == HWY_SCALAR
  InterleaveSamples(planar, channels, 0, frames, dst);
#else
  switch (channels) {
    case 1: CopySamples(planar[0], frames, dst); break;
    case 2: InterleaveFixed<2>(planar, frames, dst); break;
    case 4: InterleaveFixed<4>(planar, frames, dst); break;
    case 6: InterleaveFixed<6>(planar, frames, dst); break;
    case 8: InterleaveFixed<8>(planar, frames, dst); break;
    default: InterleaveAny(planar, channels, frames, dst); break;
  }
#endif
  return kNoErr;
}

Status DeinterleaveKernel(float const* src, std::size_t channels, std::size_t frames, float* const* planar) {
#if HWY_TARGET == HWY_SCALAR
  DeinterleaveSamples(src, channels, 0, frames, planar);
#else
  switch (channels) {
    case 1: CopySamples(src, frames, planar[0]); break;
    case 2: DeinterleaveFixed<2>(src, frames, planar); break;
    case 4: DeinterleaveFixed<4>(src, frames, planar); break;
    case 6: DeinterleaveFixed<6>(src, frames, planar); break;
    case 8: DeinterleaveFixed<8>(src, frames, planar); break;
    default: DeinterleaveAny(src, channels, frames, planar); break;
  }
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

HWY_EXPORT(InterleaveKernel);
HWY_EXPORT(DeinterleaveKernel);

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
  return VELSIG_RUN(InterleaveKernel)(planar, std::size_t{channels}, std::size_t{frames}, interleaved);
}

Status Deinterleave(float const* interleaved, uint32_t channels, uint32_t frames, float* const* planar) {
  if (frames == 0 || channels == 0) return kNoErr;
  if (planar == nullptr || interleaved == nullptr || AnyNull(planar, channels)) return kNullPtrErr;
  return VELSIG_RUN(DeinterleaveKernel)(interleaved, std::size_t{channels}, std::size_t{frames}, planar);
}

Status Interleave(float const* first, float const* second, uint32_t frames, float* interleaved) {
  if (frames == 0) return kNoErr;
  if (Status const s = CheckPointers(first, second, interleaved)) return s;
  float const* const planar[2] = {first, second};
  return VELSIG_DISPATCH(InterleaveKernel)(planar, 2, std::size_t{frames}, interleaved);
}

Status Deinterleave(float const* interleaved, uint32_t frames, float* first, float* second) {
  if (frames == 0) return kNoErr;
  if (Status const s = CheckPointers(interleaved, first, second)) return s;
  float* const planar[2] = {first, second};
  return VELSIG_DISPATCH(DeinterleaveKernel)(interleaved, 2, std::size_t{frames}, planar);
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
