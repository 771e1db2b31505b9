// Numeric conversion kernels, compiled for every processor variant.
//
// Widening conversions and the conversions between float and double take the widest vectors of
// the variant: each converts a whole register with one instruction, whose throughput per
// instruction barely depends on the width, and the narrowing one (double to float) stores its
// half-width result as it is, with no shuffle. The conversions from floating to integer types
// work in at most 256 bits: narrowing to 8 or 16 bits packs within 128-bit blocks anyway.
//
// Floating to integer. The x86 conversions return 0x80000000 for NaN and for every value out of
// the 32-bit range, and the packs to 16 and 8 bits saturate; the kernels build the rules on that:
// - 16-bit: NaN is cleared to 0 (on AVX-512 by the conversion's zero mask) and the value bounded
//   above by 32767 before the conversion, so that only values far below the range meet
//   0x80000000, which saturates to -32768 as it should;
// - 8-bit: MAX(v, 0) gives 0 for NaN as well (x86's MIN and MAX return their second operand when
//   either is NaN), then MIN(v, 255);
// - 32-bit from float: NaN and values at or below -2^31 give 0x80000000 as they should, and
//   lanes at or above 2^31 are flipped to 0x7FFFFFFF;
// - 32-bit from double: MIN(2147483647, v) passes NaN through to 0x80000000.
// Rounding to nearest converts in the processor's rounding mode, round to nearest with ties to
// even in the default environment; truncation uses the truncating conversions. Highway's own
// conversions are not used here: they add a correction for out-of-range lanes that the rules
// above make unnecessary.
//
// Every kernel has the element rules beside it in plain code: the portable variant runs them,
// and every variant runs them for blocks shorter than one vector, so all variants agree bit for
// bit.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/convert.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/pass-inl.h"
#include "engine/status.h"
#include "engine/stream.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::CappedTag<float, 8>;
using DD = hn::CappedTag<double, 4>;
// The widest vectors of the variant.
using WF = hn::ScalableTag<float>;
using WD = hn::ScalableTag<double>;
using Nearest = std::true_type;
using TowardZero = std::false_type;

// ---- Element rules ------------------------------------------------------------------------------

// Adding and subtracting 2^23 (2^52 for double) leaves no fraction bits; the addition rounds to
// nearest with ties to even. Larger magnitudes are integers already.
template <typename F>
HWY_INLINE F RoundHalfEven(F v) {
  constexpr F kNoFraction = sizeof(F) == 4 ? F(8388608.0f) : F(4503599627370496.0);
  F const magnitude = std::fabs(v);
  if (!(magnitude < kNoFraction)) return v;
  return std::copysign((magnitude + kNoFraction) - kNoFraction, v);
}

// An integral value for the truncating cast that follows.
template <bool kNearest, typename F>
HWY_INLINE F Integral(F v) {
  return kNearest ? RoundHalfEven(v) : v;
}

template <bool kNearest>
HWY_INLINE uint8_t ToU8(float v) {
  if (!(v >= 0.0f)) return 0;  // NaN and negative values
  if (v > 255.0f) v = 255.0f;
  return static_cast<uint8_t>(static_cast<int32_t>(Integral<kNearest>(v)));
}

template <bool kNearest>
HWY_INLINE int16_t ToS16(float v) {
  if (v != v) return 0;
  v = v < -32768.0f ? -32768.0f : (v > 32767.0f ? 32767.0f : v);
  return static_cast<int16_t>(static_cast<int32_t>(Integral<kNearest>(v)));
}

template <bool kNearest>
HWY_INLINE int32_t ToS32(float v) {
  if (v != v || v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(Integral<kNearest>(v));
}

template <bool kNearest>
HWY_INLINE int32_t ToS32(double v) {
  if (v != v) return std::numeric_limits<int32_t>::min();
  v = v < -2147483648.0 ? -2147483648.0 : (v > 2147483647.0 ? 2147483647.0 : v);
  return static_cast<int32_t>(Integral<kNearest>(v));
}

constexpr double kLargestFloat = 3.4028234663852886e38;

HWY_INLINE float ToF32(double v) {
  v = v > kLargestFloat ? kLargestFloat : (v < -kLargestFloat ? -kLargestFloat : v);
  return static_cast<float>(v);
}

#if HWY_TARGET <= HWY_AVX3
// The bound of a float vector that came from double: a value beyond the largest finite float
// has become an infinity there, and only infinities reach past the bound. VFIXUPIMMPS replaces
// each lane by what a table gives for its class: an infinity becomes the largest finite float of
// its sign, every other lane (NaN, zeros, subnormal and normal values) stays as it is. One
// instruction in place of MIN and MAX.
HWY_INLINE hn::Vec256<float> Bounded(hn::Vec256<float> v, hn::Vec256<float>, hn::Vec256<float>) {
  // Four bits per class: 1 keeps the lane; 0xF gives -MAX_FLOAT (class 4, -inf), 0xE +MAX_FLOAT
  // (class 5, +inf).
  __m256i const table = _mm256_set1_epi32(0x11EF1111);
  return hn::Vec256<float>{_mm256_fixupimm_ps(v.raw, v.raw, table, 0)};
}
#endif
// The bound on any other vector: MIN(top, v) passes a NaN in v through, and MAX(bottom, v) too.
template <class V>
HWY_INLINE V Bounded(V v, V top, V bottom) {
  return hn::Max(bottom, hn::Min(top, v));
}

template <class Element>
HWY_INLINE void Elements(std::size_t n, Element element) {
  for (std::size_t i = 0; i < n; ++i) element(i);
}

template <typename Body>
HWY_INLINE Status WithFlags(bool scale, bool nearest, Body body) {
  if (scale) {
    if (nearest) {
      body(std::true_type(), Nearest());
    } else {
      body(std::true_type(), TowardZero());
    }
  } else {
    if (nearest) {
      body(std::false_type(), Nearest());
    } else {
      body(std::false_type(), TowardZero());
    }
  }
  return kNoErr;
}

// A kernel body is a function template over kMayStream: only its kMayStream instance decides
// whether the destination streams, which may call into the engine the first time. The kernels
// run that instance out of line, for destinations that may stream (MayStream), so that their
// common path makes no call and needs no stack frame.
template <auto kBody, typename... Args>
HWY_NOINLINE Status OutOfLine(Args... args) {
  kBody(args...);
  return kNoErr;
}
template <auto kMayStreamBody, auto kCachedBody, typename... Args>
HWY_INLINE Status WithStreaming(std::size_t bytes, Args... args) {
  if (HWY_UNLIKELY(MayStream(bytes))) return OutOfLine<kMayStreamBody>(args...);
  kCachedBody(args...);
  return kNoErr;
}

#if HWY_TARGET != HWY_SCALAR
// ---- x86 conversions and packs, 128 and 256 bits -------------------------------------------------

HWY_INLINE __m128i ToInt32(__m128 v, Nearest) { return _mm_cvtps_epi32(v); }
HWY_INLINE __m128i ToInt32(__m128 v, TowardZero) { return _mm_cvttps_epi32(v); }
HWY_INLINE __m128i ToInt32(__m128d v, Nearest) { return _mm_cvtpd_epi32(v); }  // two lanes
HWY_INLINE __m128i ToInt32(__m128d v, TowardZero) { return _mm_cvttpd_epi32(v); }
HWY_INLINE __m128i PackS16(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }
HWY_INLINE __m128i PackU8(__m128i a, __m128i b, __m128i c, __m128i d) {
  return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}
#if HWY_TARGET > HWY_AVX2
// The 32-bit results of two double vectors in one register.
HWY_INLINE __m128i Join(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
#endif
HWY_INLINE void StoreHalf(__m128i v, void* p) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
HWY_INLINE void StoreQuarter(__m128i v, void* p) {
  int32_t const bits = _mm_cvtsi128_si32(v);
  std::memcpy(p, &bits, sizeof bits);
}

#if HWY_TARGET <= HWY_AVX2
HWY_INLINE __m256i ToInt32(__m256 v, Nearest) { return _mm256_cvtps_epi32(v); }
HWY_INLINE __m256i ToInt32(__m256 v, TowardZero) { return _mm256_cvttps_epi32(v); }
HWY_INLINE __m128i ToInt32(__m256d v, Nearest) { return _mm256_cvtpd_epi32(v); }
HWY_INLINE __m128i ToInt32(__m256d v, TowardZero) { return _mm256_cvttpd_epi32(v); }
// The packs work within 128-bit blocks; the permutes put the blocks back in element order.
HWY_INLINE __m256i PackS16(__m256i a, __m256i b) { return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8); }
HWY_INLINE __m256i PackU8(__m256i a, __m256i b, __m256i c, __m256i d) {
  __m256i const bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}
HWY_INLINE __m256i Join(__m128i a, __m128i b) { return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1); }
#if HWY_TARGET <= HWY_AVX3
// The conversion with the lanes outside `keep` set to 0 by the same instruction.
HWY_INLINE __m256i ToInt32OrZero(__m256 v, __mmask8 keep, Nearest) { return _mm256_maskz_cvtps_epi32(keep, v); }
HWY_INLINE __m256i ToInt32OrZero(__m256 v, __mmask8 keep, TowardZero) { return _mm256_maskz_cvttps_epi32(keep, v); }
#endif
HWY_INLINE void StoreHalf(__m256i v, void* p) { _mm_storeu_si128(static_cast<__m128i*>(p), _mm256_castsi256_si128(v)); }
HWY_INLINE void StoreQuarter(__m256i v, void* p) { StoreHalf(_mm256_castsi256_si128(v), p); }
#endif

// The packed integers of a register as a Highway vector of bytes, for the block stores.
template <class P>
HWY_INLINE void PutBytes(P const& put, __m128i v, void* p) {
  put(hn::Vec128<uint8_t>{v}, hn::Full128<uint8_t>(), static_cast<uint8_t*>(p));
}
#if HWY_TARGET <= HWY_AVX2
template <class P>
HWY_INLINE void PutBytes(P const& put, __m256i v, void* p) {
  put(hn::Vec256<uint8_t>{v}, hn::Full256<uint8_t>(), static_cast<uint8_t*>(p));
}
#endif

// Runs `group(i, put)`, which converts kGroup vectors from element i on and writes them with the
// whole-register stores `put` of kStoreBytes, over the whole block in the pass library's
// overlapping steps; with kMayStream, a destination of StreamBytes() or more streams. Blocks shorter than a group
// run `single(i)` on one vector at a time the same way, and blocks shorter than a vector run
// `element(i)`.
template <std::size_t kGroup, std::size_t kStoreBytes, bool kMayStream, typename To, class Group, class Single,
          class Element>
HWY_INLINE void Blocks(std::size_t n, std::size_t lanes, To* dst, Group const& group, Single const& single,
                       Element const& element) {
  std::size_t const step = kGroup * lanes;
  std::size_t const aligned = kMayStream && n >= step && Streams(n * sizeof(To))
                                  ? pass::FirstAlignedStep(dst, sizeof(To), kStoreBytes, step)
                                  : pass::kNoAlignedStep;
  pass::OverlappedSteps<1>(n, step, aligned, group, [&] {
    pass::OverlappedSteps<1>(
        n, lanes, pass::kNoAlignedStep, [&](std::size_t i, auto) { single(i); }, [&] { Elements(n, element); });
  });
}
#endif  // HWY_TARGET != HWY_SCALAR

// ---- Integer and byte to floating ---------------------------------------------------------------

template <bool kMayStream>
HWY_INLINE void U8ToF32(uint8_t const* HWY_RESTRICT src, float* HWY_RESTRICT dst, std::size_t n) {
  auto const element = [&](std::size_t i) { dst[i] = static_cast<float>(src[i]); };
#if HWY_TARGET == HWY_SCALAR
  Elements(n, element);
#else
  WF const df;
  hn::Rebind<int32_t, WF> const di;
  hn::Rebind<uint8_t, WF> const d8;
  std::size_t const L = hn::MaxLanes(df);
  auto const convert = [&](std::size_t i) { return hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, src + i))); };
  auto const single = [&](std::size_t i) { hn::StoreU(convert(i), df, dst + i); };
  auto const group = [&](std::size_t i, auto put) {
    auto const a = convert(i);
    auto const b = convert(i + L);
    put(a, df, dst + i);
    put(b, df, dst + i + L);
  };
  Blocks<2, 4 * hn::MaxLanes(WF()), kMayStream>(n, L, dst, group, single, element);
#endif
}

Status ConvertU8ToF32Kernel(uint8_t const* src, float* dst, std::size_t n) {
  return WithStreaming<&U8ToF32<true>, &U8ToF32<false>>(n * sizeof(float), src, dst, n);
}

// Integer (int16_t or int32_t) to float or double, times the multiplier when kScale.
template <bool kScale, bool kMayStream, typename From, typename To>
HWY_INLINE void IntegerToFloating(From const* HWY_RESTRICT src, To* HWY_RESTRICT dst, std::size_t n, To m) {
  auto const element = [&](std::size_t i) {
    To const v = static_cast<To>(src[i]);
    dst[i] = kScale ? v * m : v;
  };
#if HWY_TARGET == HWY_SCALAR
  Elements(n, element);
#else
  using D = std::conditional_t<sizeof(To) == 4, WF, WD>;
  using DI = hn::Rebind<int32_t, D>;
  D const d;
  DI const di;
  hn::Rebind<From, D> const ds;
  std::size_t const L = hn::MaxLanes(d);
  auto const vm = hn::Set(d, m);
  auto const finish = [&](hn::Vec<DI> wide) {
    hn::Vec<D> v;
    if constexpr (sizeof(To) == 4) {
      v = hn::ConvertTo(d, wide);
    } else {
      v = hn::PromoteTo(d, wide);
    }
    return kScale ? hn::Mul(v, vm) : v;
  };
  auto const convert = [&](std::size_t i) {
    if constexpr (sizeof(From) == 4) {
      return finish(hn::LoadU(di, src + i));
    } else {
      return finish(hn::PromoteTo(di, hn::LoadU(ds, src + i)));
    }
  };
  auto const single = [&](std::size_t i) { hn::StoreU(convert(i), d, dst + i); };
  auto const group = [&](std::size_t i, auto put) {
    hn::Vec<D> a, b;
    if constexpr (sizeof(From) == 2 && sizeof(To) == 4 && HWY_TARGET <= HWY_AVX3) {
      // On AVX-512 the widening of a half register from memory costs more than one full load
      // and the widening of its halves from the register (measured: 0.90 of the time at 4096).
      hn::Repartition<From, D> const dn;
      auto const narrow = hn::LoadU(dn, src + i);
      a = finish(hn::PromoteTo(di, hn::LowerHalf(narrow)));
      b = finish(hn::PromoteTo(di, hn::UpperHalf(ds, narrow)));
    } else {
      a = convert(i);
      b = convert(i + L);
    }
    put(a, d, dst + i);
    put(b, d, dst + i + L);
  };
  Blocks<2, sizeof(To) * hn::MaxLanes(D()), kMayStream>(n, L, dst, group, single, element);
#endif
}

template <typename From, typename To>
HWY_INLINE Status FromInteger(From const* src, To* dst, To m, bool scale, std::size_t n) {
  std::size_t const bytes = n * sizeof(To);
  if (scale) {
    return WithStreaming<&IntegerToFloating<true, true, From, To>, &IntegerToFloating<true, false, From, To>>(
        bytes, src, dst, n, m);
  }
  return WithStreaming<&IntegerToFloating<false, true, From, To>, &IntegerToFloating<false, false, From, To>>(
      bytes, src, dst, n, m);
}

Status ConvertS16ToF32Kernel(int16_t const* src, float* dst, float m, bool scale, std::size_t n) {
  return FromInteger(src, dst, m, scale, n);
}
Status ConvertS16ToF64Kernel(int16_t const* src, double* dst, double m, bool scale, std::size_t n) {
  return FromInteger(src, dst, m, scale, n);
}
Status ConvertS32ToF32Kernel(int32_t const* src, float* dst, float m, bool scale, std::size_t n) {
  return FromInteger(src, dst, m, scale, n);
}
Status ConvertS32ToF64Kernel(int32_t const* src, double* dst, double m, bool scale, std::size_t n) {
  return FromInteger(src, dst, m, scale, n);
}

// ---- Floating to integer -------------------------------------------------------------------------

template <bool kScale, bool kNearest, bool kMayStream>
HWY_INLINE void F32ToU8(float const* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, std::size_t n, float m) {
  auto const element = [&](std::size_t i) { dst[i] = ToU8<kNearest>(kScale ? src[i] * m : src[i]); };
#if HWY_TARGET == HWY_SCALAR
  Elements(n, element);
#else
  DF const df;
  std::size_t const L = hn::MaxLanes(df);
  auto const vm = hn::Set(df, m);
  auto const zero = hn::Zero(df);
  auto const top = hn::Set(df, 255.0f);
  auto const convert = [&](std::size_t i) {
    auto v = hn::LoadU(df, src + i);
    if (kScale) v = hn::Mul(v, vm);
    v = hn::Min(hn::Max(v, zero), top);  // NaN takes the 0
    return ToInt32(v.raw, std::integral_constant<bool, kNearest>());
  };
  auto const single = [&](std::size_t i) {
    auto const c = convert(i);
    StoreQuarter(PackU8(c, c, c, c), dst + i);
  };
  auto const group = [&](std::size_t i, auto put) {
    PutBytes(put, PackU8(convert(i), convert(i + L), convert(i + 2 * L), convert(i + 3 * L)), dst + i);
  };
  Blocks<4, 4 * hn::MaxLanes(DF()), kMayStream>(n, L, dst, group, single, element);
#endif
}

template <bool kScale, bool kNearest, bool kMayStream>
HWY_INLINE void F32ToS16(float const* HWY_RESTRICT src, int16_t* HWY_RESTRICT dst, std::size_t n, float m) {
  auto const element = [&](std::size_t i) { dst[i] = ToS16<kNearest>(kScale ? src[i] * m : src[i]); };
#if HWY_TARGET == HWY_SCALAR
  Elements(n, element);
#else
  DF const df;
  std::size_t const L = hn::MaxLanes(df);
  auto const vm = hn::Set(df, m);
  auto const top = hn::Set(df, 32767.0f);
  auto const convert = [&](std::size_t i) {
    auto v = hn::LoadU(df, src + i);
    if (kScale) v = hn::Mul(v, vm);
#if HWY_TARGET <= HWY_AVX3
    // NaN lanes are cleared by the conversion itself.
    __mmask8 const ordered = _mm256_cmp_ps_mask(v.raw, v.raw, _CMP_ORD_Q);
    return ToInt32OrZero(hn::Min(v, top).raw, ordered, std::integral_constant<bool, kNearest>());
#else
    v = hn::Min(hn::IfThenZeroElse(hn::IsNaN(v), v), top);
    return ToInt32(v.raw, std::integral_constant<bool, kNearest>());
#endif
  };
  auto const single = [&](std::size_t i) {
    auto const c = convert(i);
    StoreHalf(PackS16(c, c), dst + i);
  };
  auto const group = [&](std::size_t i, auto put) {
    auto const a = PackS16(convert(i), convert(i + L));
    auto const b = PackS16(convert(i + 2 * L), convert(i + 3 * L));
    PutBytes(put, a, dst + i);
    PutBytes(put, b, dst + i + 2 * L);
  };
  Blocks<4, 4 * hn::MaxLanes(DF()), kMayStream>(n, L, dst, group, single, element);
#endif
}

template <bool kScale, bool kNearest, bool kMayStream>
HWY_INLINE void F32ToS32(float const* HWY_RESTRICT src, int32_t* HWY_RESTRICT dst, std::size_t n, float m) {
  auto const element = [&](std::size_t i) { dst[i] = ToS32<kNearest>(kScale ? src[i] * m : src[i]); };
#if HWY_TARGET == HWY_SCALAR
  Elements(n, element);
#else
  using DI = hn::Rebind<int32_t, DF>;
  DF const df;
  DI const di;
  std::size_t const L = hn::MaxLanes(df);
  auto const vm = hn::Set(df, m);
  auto const two31 = hn::Set(df, 2147483648.0f);
  auto const convert = [&](std::size_t i) {
    auto v = hn::LoadU(df, src + i);
    if (kScale) v = hn::Mul(v, vm);
    auto const high = hn::BitCast(di, hn::VecFromMask(df, hn::Ge(v, two31)));
    hn::Vec<DI> const c{ToInt32(v.raw, std::integral_constant<bool, kNearest>())};
    return hn::Xor(c, high);  // 0x80000000 of the high lanes becomes 0x7FFFFFFF
  };
  auto const single = [&](std::size_t i) { hn::StoreU(convert(i), di, dst + i); };
  auto const group = [&](std::size_t i, auto put) {
    auto const a = convert(i);
    auto const b = convert(i + L);
    put(a, di, dst + i);
    put(b, di, dst + i + L);
  };
  Blocks<2, 4 * hn::MaxLanes(DF()), kMayStream>(n, L, dst, group, single, element);
#endif
}

template <bool kScale, bool kNearest, bool kMayStream>
HWY_INLINE void F64ToS32(double const* HWY_RESTRICT src, int32_t* HWY_RESTRICT dst, std::size_t n, double m) {
  auto const element = [&](std::size_t i) { dst[i] = ToS32<kNearest>(kScale ? src[i] * m : src[i]); };
#if HWY_TARGET == HWY_SCALAR
  Elements(n, element);
#else
  DD const dd;
  std::size_t const L = hn::MaxLanes(dd);
  auto const vm = hn::Set(dd, m);
  auto const top = hn::Set(dd, 2147483647.0);
  auto const convert = [&](std::size_t i) {
    auto v = hn::LoadU(dd, src + i);
    if (kScale) v = hn::Mul(v, vm);
    v = hn::Min(top, v);  // passes NaN through
    return ToInt32(v.raw, std::integral_constant<bool, kNearest>());
  };
  auto const single = [&](std::size_t i) {
    if constexpr (hn::MaxLanes(DD()) == 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), convert(i));
    } else {
      StoreHalf(convert(i), dst + i);
    }
  };
  auto const group = [&](std::size_t i, auto put) { PutBytes(put, Join(convert(i), convert(i + L)), dst + i); };
  Blocks<2, 8 * hn::MaxLanes(DD()), kMayStream>(n, L, dst, group, single, element);
#endif
}

Status ConvertF32ToU8Kernel(float const* src, uint8_t* dst, float m, bool scale, bool nearest, std::size_t n) {
  return WithFlags(scale, nearest,
                   [&](auto s, auto r) {
    constexpr bool kS = decltype(s)::value, kR = decltype(r)::value;
    WithStreaming<&F32ToU8<kS, kR, true>, &F32ToU8<kS, kR, false>>(n * sizeof(*dst), src, dst, n, m);
  });
}
Status ConvertF32ToS16Kernel(float const* src, int16_t* dst, float m, bool scale, bool nearest, std::size_t n) {
  return WithFlags(scale, nearest,
                   [&](auto s, auto r) {
    constexpr bool kS = decltype(s)::value, kR = decltype(r)::value;
    WithStreaming<&F32ToS16<kS, kR, true>, &F32ToS16<kS, kR, false>>(n * sizeof(*dst), src, dst, n, m);
  });
}
Status ConvertF32ToS32Kernel(float const* src, int32_t* dst, float m, bool scale, bool nearest, std::size_t n) {
  return WithFlags(scale, nearest,
                   [&](auto s, auto r) {
    constexpr bool kS = decltype(s)::value, kR = decltype(r)::value;
    WithStreaming<&F32ToS32<kS, kR, true>, &F32ToS32<kS, kR, false>>(n * sizeof(*dst), src, dst, n, m);
  });
}
Status ConvertF64ToS32Kernel(double const* src, int32_t* dst, double m, bool scale, bool nearest, std::size_t n) {
  return WithFlags(scale, nearest,
                   [&](auto s, auto r) {
    constexpr bool kS = decltype(s)::value, kR = decltype(r)::value;
    WithStreaming<&F64ToS32<kS, kR, true>, &F64ToS32<kS, kR, false>>(n * sizeof(*dst), src, dst, n, m);
  });
}

// ---- Floating to floating -------------------------------------------------------------------------

template <bool kMayStream>
HWY_INLINE void F32ToF64(float const* HWY_RESTRICT src, double* HWY_RESTRICT dst, std::size_t n) {
  auto const element = [&](std::size_t i) { dst[i] = static_cast<double>(src[i]); };
#if HWY_TARGET == HWY_SCALAR
  Elements(n, element);
#else
  WD const dd;
  hn::Rebind<float, WD> const df;
  std::size_t const L = hn::MaxLanes(dd);
  auto const single = [&](std::size_t i) { hn::StoreU(hn::PromoteTo(dd, hn::LoadU(df, src + i)), dd, dst + i); };
  auto const group = [&](std::size_t i, auto put) {
    auto const a = hn::PromoteTo(dd, hn::LoadU(df, src + i));
    auto const b = hn::PromoteTo(dd, hn::LoadU(df, src + i + L));
    put(a, dd, dst + i);
    put(b, dd, dst + i + L);
  };
  Blocks<2, 8 * hn::MaxLanes(WD()), kMayStream>(n, L, dst, group, single, element);
#endif
}

Status ConvertF32ToF64Kernel(float const* src, double* dst, std::size_t n) {
  return WithStreaming<&F32ToF64<true>, &F32ToF64<false>>(n * sizeof(double), src, dst, n);
}

template <bool kMayStream>
HWY_INLINE void F64ToF32(double const* HWY_RESTRICT src, float* HWY_RESTRICT dst, std::size_t n) {
  auto const element = [&](std::size_t i) { dst[i] = ToF32(src[i]); };
#if HWY_TARGET == HWY_SCALAR
  Elements(n, element);
#else
  WD const dd;
  hn::Rebind<float, WD> const df;
  hn::Twice<decltype(df)> const df2;
  std::size_t const L = hn::MaxLanes(dd);
  // Results of 128 bits or fewer are joined in pairs into 256-bit registers (or 128-bit ones)
  // before they are stored; wider ones are stored as they come from the conversion.
  constexpr bool kJoin = hn::MaxLanes(WD()) <= 4;
  // Clamping the rounded float gives what clamping the double first would: values beyond the
  // largest finite float round to it or to infinity. With the bound first, MIN and MAX pass a
  // NaN through.
  auto const top = hn::Set(df2, std::numeric_limits<float>::max());
  auto const bottom = hn::Set(df2, -std::numeric_limits<float>::max());
  auto const top1 = hn::LowerHalf(top);
  auto const bottom1 = hn::LowerHalf(bottom);
  auto const convert = [&](std::size_t i) { return hn::DemoteTo(df, hn::LoadU(dd, src + i)); };
  auto const single = [&](std::size_t i) { hn::StoreU(Bounded(convert(i), top1, bottom1), df, dst + i); };
  auto const group = [&](std::size_t i, auto put) {
    if constexpr (kJoin) {
      auto const a = hn::Combine(df2, convert(i + L), convert(i));
      put(hn::Max(bottom, hn::Min(top, a)), df2, dst + i);
#if HWY_TARGET == HWY_AVX2
      // The lane-crossing half of each 256-bit conversion and the join share one shuffle unit
      // on the AVX2 processors (Zen 3: one conversion and one join per two cycles at best), so
      // the second half of the group is stored as it comes, in two 128-bit stores: one join
      // less per group, for two bounds on half-width vectors, which run beside the shuffles.
      put(Bounded(convert(i + 2 * L), top1, bottom1), df, dst + i + 2 * L);
      put(Bounded(convert(i + 3 * L), top1, bottom1), df, dst + i + 3 * L);
#else
      auto const b = hn::Combine(df2, convert(i + 3 * L), convert(i + 2 * L));
      put(hn::Max(bottom, hn::Min(top, b)), df2, dst + i + 2 * L);
#endif
    } else {
      VELSIG_FOR_EACH(k, 4) put(Bounded(convert(i + k * L), top1, bottom1), df, dst + i + k * L);
    }
  };
  Blocks<4, (kJoin ? 8 : 4) * hn::MaxLanes(WD()), kMayStream>(n, L, dst, group, single, element);
#endif
}

Status ConvertF64ToF32Kernel(double const* src, float* dst, std::size_t n) {
  return WithStreaming<&F64ToF32<true>, &F64ToF32<false>>(n * sizeof(float), src, dst, n);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/convert.h"
#include "engine/operation.h"

namespace velsig::engine {

HWY_EXPORT(ConvertU8ToF32Kernel);
HWY_EXPORT(ConvertS16ToF32Kernel);
HWY_EXPORT(ConvertS16ToF64Kernel);
HWY_EXPORT(ConvertS32ToF32Kernel);
HWY_EXPORT(ConvertS32ToF64Kernel);
HWY_EXPORT(ConvertF32ToU8Kernel);
HWY_EXPORT(ConvertF32ToS16Kernel);
HWY_EXPORT(ConvertF32ToS32Kernel);
HWY_EXPORT(ConvertF32ToF64Kernel);
HWY_EXPORT(ConvertF64ToS32Kernel);
HWY_EXPORT(ConvertF64ToF32Kernel);

namespace {

int Clamped(int scale_factor, int lowest, int highest) {
  return scale_factor < lowest ? lowest : (scale_factor > highest ? highest : scale_factor);
}

// 2^exponent, a normal number, built from its exponent field.
float FloatPowerOfTwo(int exponent) {
  uint32_t const bits = static_cast<uint32_t>(127 + exponent) << 23;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
double DoublePowerOfTwo(int exponent) {
  uint64_t const bits = static_cast<uint64_t>(1023 + exponent) << 52;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

bool IsNearest(Rounding rounding) { return rounding == Rounding::kNearestEven; }

}  // namespace

float FloatToIntegerMultiplier(int scale_factor) {
  if (scale_factor >= 150) return 0.0f;
  if (scale_factor <= -128) return std::numeric_limits<float>::infinity();
  if (scale_factor <= 126) return FloatPowerOfTwo(-scale_factor);
  // 2^-127 .. 2^-149 are subnormal: the single bit 149 - scale_factor of the fraction.
  uint32_t const bits = uint32_t{1} << (149 - scale_factor);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

Status Convert(uint8_t const* src, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(ConvertU8ToF32Kernel), length, src, dst);
}

Status Convert(int16_t const* src, float* dst, int32_t length, int scale_factor) {
  int const sf = Clamped(scale_factor, -112, 126);
  return Run(VELSIG_KERNEL(ConvertS16ToF32Kernel), length, src, dst, FloatPowerOfTwo(-sf), sf != 0);
}

Status Convert(int16_t const* src, double* dst, int32_t length, int scale_factor) {
  int const sf = Clamped(scale_factor, -1008, 1022);
  return Run(VELSIG_KERNEL(ConvertS16ToF64Kernel), length, src, dst, DoublePowerOfTwo(-sf), sf != 0);
}

Status Convert(int32_t const* src, float* dst, int32_t length, int scale_factor) {
  int const sf = Clamped(scale_factor, -96, 126);
  return Run(VELSIG_KERNEL(ConvertS32ToF32Kernel), length, src, dst, FloatPowerOfTwo(-sf), sf != 0);
}

Status Convert(int32_t const* src, double* dst, int32_t length, int scale_factor) {
  int const sf = Clamped(scale_factor, -992, 1022);
  return Run(VELSIG_KERNEL(ConvertS32ToF64Kernel), length, src, dst, DoublePowerOfTwo(-sf), sf != 0);
}

Status Convert(float const* src, uint8_t* dst, int32_t length, Rounding rounding, int scale_factor) {
  return Run(VELSIG_KERNEL(ConvertF32ToU8Kernel), length, src, dst, FloatToIntegerMultiplier(scale_factor),
             scale_factor != 0, IsNearest(rounding));
}

Status Convert(float const* src, int16_t* dst, int32_t length, Rounding rounding, int scale_factor) {
  return Run(VELSIG_KERNEL(ConvertF32ToS16Kernel), length, src, dst, FloatToIntegerMultiplier(scale_factor),
             scale_factor != 0, IsNearest(rounding));
}

Status Convert(float const* src, int32_t* dst, int32_t length, Rounding rounding, int scale_factor) {
  return Run(VELSIG_KERNEL(ConvertF32ToS32Kernel), length, src, dst, FloatToIntegerMultiplier(scale_factor),
             scale_factor != 0, IsNearest(rounding));
}

Status Convert(float const* src, double* dst, int32_t length) {
  return Run(VELSIG_KERNEL(ConvertF32ToF64Kernel), length, src, dst);
}

Status Convert(double const* src, int32_t* dst, int32_t length, Rounding rounding, int scale_factor) {
  double const m = static_cast<double>(FloatToIntegerMultiplier(scale_factor));
  return Run(VELSIG_KERNEL(ConvertF64ToS32Kernel), length, src, dst, m, scale_factor != 0, IsNearest(rounding));
}

Status Convert(double const* src, float* dst, int32_t length) {
  return Run(VELSIG_KERNEL(ConvertF64ToF32Kernel), length, src, dst);
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
