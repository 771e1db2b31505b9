// Window kernels, compiled for every processor variant.
//
// One pass over the symmetric pairs: a vector of weights is computed in double for the indices
// i .. i + L - 1 of the first half and multiplies those elements and, reversed, their mirror
// images at the end of the block. The weights come from the cosine and I0 below, written with
// separate multiplications and additions only, so that every lane of every variant computes the
// same bits; the last pairs, fewer than a vector, take the weights of one more vector and apply
// them one by one with the same roundings.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/window.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>
#include "engine/lender.h"  // per variant

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/status.h"

#ifndef VELSIG_ENGINE_WINDOW_SHARED
#define VELSIG_ENGINE_WINDOW_SHARED
namespace velsig::engine::window_detail {

enum class Kind : int32_t { kBartlett, kHann, kHamming, kBlackman, kKaiser };

// Everything a kernel needs besides the buffers, decided once per call.
struct Shape {
  Kind kind;
  double span;  // N - 1
  double inv_span;
  // Cosine sums: w = c0 - c1 cos(2 pi t) - c2 cos(4 pi t), t = n / (N - 1).
  double c0, c1, c2;
  // Kaiser: the numerator's argument is |alpha| sqrt(k) with k = n (N - 1 - n); its series runs in
  // q = k alpha^2 / 4 with `terms` coefficients.
  double abs_alpha;
  double quarter_alpha_squared;
  double inv_denominator;         // 1 / I0(|alpha| (N - 1) / 2)
  double inv_scaled_denominator;  // 1 / (sqrt(2 pi) I0(|alpha| (N - 1) / 2))
  double inv_scaled_denominator_low;
  int32_t terms;
  bool large_arguments;  // whether some numerator's argument exceeds kSeriesLimit
  // Double precision: the low terms of the series summed as exact sums hi + lo and the reciprocal
  // applied as one (inv_denominator + inv_denominator_low), so that the weight carries only a few
  // roundings; single precision needs none of it.
  bool compensated;
  double inv_denominator_low;
};

// Below this argument I0 is summed as its power series, above it from its asymptotic expansion,
// which has converged to double precision there with kAsymptoticTerms terms.
constexpr double kSeriesLimit = 25.0;
constexpr int kMaxSeriesTerms = 48;
constexpr int kAsymptoticTerms = 24;
constexpr int kCosineTerms = 9;  // x^0 .. x^16
constexpr int kSineTerms = 9;    // x^1 .. x^17
constexpr int kExpTerms = 14;    // r^0 .. r^13
// The compensated series sums its terms below this one exactly: the partial sums from there down
// carry nearly the whole value, and with it the roundings that count.
constexpr int kCompensatedTerms = 20;

template <int kCount>
struct Table {
  double v[kCount];
};

// 1 / (j!)^2: I0(x) = sum over j of q^j / (j!)^2 with q = x^2 / 4.
constexpr Table<kMaxSeriesTerms> kSeries = [] {
  Table<kMaxSeriesTerms> t{};
  long double f = 1;
  for (int j = 0; j < kMaxSeriesTerms; ++j) {
    if (j > 0) f *= j;
    t.v[j] = static_cast<double>(1.0L / (f * f));
  }
  return t;
}();

// a_j = ((2j - 1)!!)^2 / (j! 8^j): I0(x) ~ e^x / sqrt(2 pi x) * sum over j of a_j / x^j.
constexpr Table<kAsymptoticTerms> kAsymptotic = [] {
  Table<kAsymptoticTerms> t{};
  long double a = 1;
  for (int j = 0; j < kAsymptoticTerms; ++j) {
    if (j > 0) a *= static_cast<long double>((2 * j - 1) * (2 * j - 1)) / (8 * j);
    t.v[j] = static_cast<double>(a);
  }
  return t;
}();

// Taylor coefficients: the j-th is (-1)^j / (first + step j)! for the sine and cosine, and
// 1 / j! for the exponential.
template <int kCount>
constexpr Table<kCount> Taylor(int first, int step, bool alternating) {
  Table<kCount> t{};
  long double f = 1;
  for (int i = 2; i <= first; ++i) f *= i;
  for (int j = 0; j < kCount; ++j) {
    if (j > 0) {
      for (int i = first + step * (j - 1) + 1; i <= first + step * j; ++i) f *= i;
    }
    t.v[j] = static_cast<double>((alternating && j % 2 ? -1.0L : 1.0L) / f);
  }
  return t;
}
constexpr Table<kCosineTerms> kCosine = Taylor<kCosineTerms>(0, 2, true);
constexpr Table<kSineTerms> kSine = Taylor<kSineTerms>(1, 2, true);
constexpr Table<kExpTerms> kExp = Taylor<kExpTerms>(0, 1, false);

constexpr double kTwoPi = 6.283185307179586;  // 2 pi in double precision
constexpr double kLn2High = 6.93147180369123816490e-01;  // low 32 bits zero: k ln2High is exact
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kLargestFloat = 3.4028234663852886e38;

}  // namespace velsig::engine::window_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
namespace wd = window_detail;

using DD = hn::ScalableTag<double>;
using VD = hn::Vec<DD>;

// c[first] + x (c[first + 1] + x (...)) up to c[count - 1].
template <int kCount>
HWY_INLINE VD Horner(DD d, VD x, wd::Table<kCount> const& c, int first, int count = kCount) {
  VD s = hn::Set(d, c.v[count - 1]);
  for (int j = count - 2; j >= first; --j) s = hn::Add(hn::Mul(s, x), hn::Set(d, c.v[j]));
  return s;
}

// cos(2 pi t) for t in [0, 1]. Folded to t in [0, 1/2] (1 - t is exact there), then: the cosine
// series of 2 pi t up to 1/8, minus the sine series of 2 pi (t - 1/4) up to 3/8, minus the
// cosine series of 2 pi (1/2 - t) above (1/2 - t exact). The cosine is 1 + (a small sum),
// rounded once, as a correctly rounded cosine is near 1.
HWY_INLINE VD Cos2Pi(DD d, VD t) {
  VD const one = hn::Set(d, 1.0);
  VD const half = hn::Set(d, 0.5);
  VD const quarter = hn::Set(d, 0.25);
  VD const eighth = hn::Set(d, 0.125);
  VD const two_pi = hn::Set(d, wd::kTwoPi);
  t = hn::IfThenElse(hn::Gt(t, half), hn::Sub(one, t), t);
  auto const upper = hn::Gt(t, quarter);
  auto const middle = hn::And(hn::Gt(t, eighth), hn::Lt(t, hn::Sub(half, eighth)));
  auto const cosine = [&]() HWY_ATTR {
    VD const x = hn::Mul(two_pi, hn::IfThenElse(upper, hn::Sub(half, t), t));
    VD const x2 = hn::Mul(x, x);
    VD const c = hn::Add(one, hn::Mul(x2, Horner(d, x2, wd::kCosine, 1)));
    return hn::IfThenElse(upper, hn::Neg(c), c);
  };
  auto const minus_sine = [&]() HWY_ATTR {
    VD const x = hn::Mul(two_pi, hn::Sub(t, quarter));
    VD const x2 = hn::Mul(x, x);
    return hn::Neg(hn::Add(x, hn::Mul(hn::Mul(x, x2), Horner(d, x2, wd::kSine, 1))));
  };
  // Consecutive indices share a region but near its ends: one series for most vectors.
  if (hn::AllFalse(d, middle)) return cosine();
  if (hn::AllTrue(d, middle)) return minus_sine();
  return hn::IfThenElse(middle, minus_sine(), cosine());
}

// e^x for x in [0, 710) as 2^k (1 + t): x = k ln 2 + r with |r| <= ln 2 / 2, t = e^r - 1 from its
// Taylor series, 2^k made from the exponent bits of k + 1023. Kept apart, so that a caller
// multiplying by e^x rounds once for the 1 + t.
struct Exponential {
  VD scale, t;
};
HWY_INLINE Exponential Exp(DD d, VD x) {
  VD const k = hn::Round(hn::Mul(x, hn::Set(d, wd::kInvLn2)));
  VD const r = hn::Sub(hn::Sub(x, hn::Mul(k, hn::Set(d, wd::kLn2High))), hn::Mul(k, hn::Set(d, wd::kLn2Low)));
  VD const t = hn::Mul(r, Horner(d, r, wd::kExp, 1));
  // 2^52 + k + 1023 holds k + 1023 in its low mantissa bits; shifted into the exponent field.
  hn::RebindToUnsigned<DD> const du;
  VD const biased = hn::Add(hn::Set(d, 4503599627370496.0), hn::Add(k, hn::Set(d, 1023.0)));
  return {hn::BitCast(d, hn::ShiftLeft<52>(hn::BitCast(du, biased))), t};
}

// ---- Weights of the indices n (exact integers in double lanes) --------------------------------

struct BartlettWeight {
  double span;
  HWY_INLINE VD operator()(DD d, VD n) const { return hn::Div(hn::Add(n, n), hn::Set(d, span)); }
};

template <bool kSecondCosine>
struct CosineSumWeight {
  wd::Shape const* shape;
  HWY_INLINE VD operator()(DD d, VD n) const {
    // n times 1 / (N - 1) rounded: within a unit in the last place of the quotient, a change the
    // float product does not see, at a fraction of a division's cost.
    VD const t = hn::Mul(n, hn::Set(d, shape->inv_span));
    VD w = hn::Sub(hn::Set(d, shape->c0), hn::Mul(hn::Set(d, shape->c1), Cos2Pi(d, t)));
    if constexpr (kSecondCosine) w = hn::Sub(w, hn::Mul(hn::Set(d, shape->c2), Cos2Pi(d, hn::Add(t, t))));
    return w;
  }
};

// The exact product a b as hi + lo (Dekker's product with Veltkamp's splitting, no fused
// multiply-add, so that every variant computes the same bits).
struct Exact {
  VD hi, lo;
};
HWY_INLINE VD SplitHigh(DD d, VD a) {
  VD const t = hn::Mul(a, hn::Set(d, 134217729.0));  // 2^27 + 1
  return hn::Sub(t, hn::Sub(t, a));
}
HWY_INLINE Exact TwoProduct(DD d, VD a, VD b) {
  VD const p = hn::Mul(a, b);
  VD const ah = SplitHigh(d, a), bh = SplitHigh(d, b);
  VD const al = hn::Sub(a, ah), bl = hn::Sub(b, bh);
  VD const err = hn::Add(hn::Add(hn::Add(hn::Sub(hn::Mul(ah, bh), p), hn::Mul(ah, bl)), hn::Mul(al, bh)), hn::Mul(al, bl));
  return {p, err};
}

// I0(|alpha| sqrt(k)) / I0(beta) with k = n (N - 1 - n). I0 is steep (its logarithm grows as fast
// as its argument), so the rounding of its argument would cost as many units in the last place as
// the argument is large: k and the argument are carried as exact sums hi + lo and the low part
// enters through the derivative.
struct KaiserWeight {
  wd::Shape const* shape;
  HWY_INLINE VD operator()(DD d, VD n) const {
    VD const mirror = hn::Sub(hn::Set(d, shape->span), n);
    if (!shape->compensated && !shape->large_arguments) {
      // For float weights the rounded argument is plenty.
      VD const q = hn::Mul(hn::Set(d, shape->quarter_alpha_squared), hn::Mul(n, mirror));
      return hn::Mul(Horner(d, q, wd::kSeries, 0, shape->terms), hn::Set(d, shape->inv_denominator));
    }
    Exact const k = TwoProduct(d, n, mirror);
    if (!shape->large_arguments) return Series(d, k);
    VD const x = hn::Mul(hn::Set(d, shape->abs_alpha), hn::Sqrt(k.hi));
    auto const large = hn::Gt(x, hn::Set(d, wd::kSeriesLimit));
    if (hn::AllTrue(d, large)) return Asymptotic(d, k);
    if (hn::AllFalse(d, large)) return Series(d, k);
    return hn::IfThenElse(large, Asymptotic(d, k), Series(d, k));
  }

  // S(q) + q_lo S'(q) for q = k alpha^2 / 4 = q_hi + q_lo, times the reciprocal.
  HWY_INLINE VD Series(DD d, Exact k) const {
    VD const c = hn::Set(d, shape->quarter_alpha_squared);
    Exact const q = TwoProduct(d, c, k.hi);
    VD const q_lo = hn::Add(q.lo, hn::Mul(c, k.lo));
    int const terms = shape->terms;
    int const exact_below = shape->compensated ? std::min(terms - 1, wd::kCompensatedTerms) : 0;
    VD s = hn::Set(d, wd::kSeries.v[terms - 1]);
    VD ds = hn::Zero(d);
    for (int j = terms - 2; j >= exact_below; --j) {
      ds = hn::Add(hn::Mul(ds, q.hi), s);
      s = hn::Add(hn::Mul(s, q.hi), hn::Set(d, wd::kSeries.v[j]));
    }
    VD const inv = hn::Set(d, shape->inv_denominator);
    if (exact_below == 0) return hn::Mul(hn::Add(s, hn::Mul(q_lo, ds)), inv);
    // Horner's steps as exact sums: (s + lo) q + c_j with the product's and the sum's errors kept.
    VD lo = hn::Zero(d);
    for (int j = exact_below - 1; j >= 0; --j) {
      ds = hn::Add(hn::Mul(ds, q.hi), s);
      Exact const p = TwoProduct(d, s, q.hi);
      VD const p_lo = hn::Add(p.lo, hn::Mul(lo, q.hi));
      VD const cj = hn::Set(d, wd::kSeries.v[j]);
      VD const t = hn::Add(p.hi, cj);
      VD const b = hn::Sub(t, p.hi);
      VD const e = hn::Add(hn::Sub(p.hi, hn::Sub(t, b)), hn::Sub(cj, b));
      s = t;
      lo = hn::Add(e, p_lo);
    }
    lo = hn::Add(lo, hn::Mul(q_lo, ds));
    // (s + lo)(inv + inv_low), rounded once at the end.
    Exact const w = TwoProduct(d, s, inv);
    VD const w_lo = hn::Add(w.lo, hn::Add(hn::Mul(lo, inv), hn::Mul(s, hn::Set(d, shape->inv_denominator_low))));
    return hn::Add(w.hi, w_lo);
  }

  // e^x / sqrt(2 pi x) * P(1 / x) for x = |alpha| sqrt(k) = x_hi + x_lo, the low part through
  // d ln I0 / dx = I1 / I0 = 1 - 1/(2x) - 1/(8x^2) - ...; 1 / sqrt(2 pi) is in the reciprocal.
  // From P on, the value is carried as an exact sum hi + lo through the product with 1 + u, the
  // reciprocal and the division by sqrt(x), and rounded once at the end.
  HWY_INLINE VD Asymptotic(DD d, Exact k) const {
    VD const one = hn::Set(d, 1.0);
    VD const a = hn::Set(d, shape->abs_alpha);
    Exact const x = Root(d, k);
    Exact const x_exact = TwoProduct(d, a, x.hi);
    VD const x_lo = hn::Add(x_exact.lo, hn::Mul(a, x.lo));
    VD const y = hn::Div(one, x_exact.hi);
    VD const ratio = hn::Sub(hn::Sub(one, hn::Mul(hn::Set(d, 0.5), y)), hn::Mul(hn::Set(d, 0.125), hn::Mul(y, y)));
    Exponential const e = Exp(d, x_exact.hi);
    VD const c = hn::Mul(ratio, x_lo);
    VD const u = hn::Add(hn::Add(e.t, c), hn::Mul(e.t, c));  // (1 + t)(1 + c) - 1
    // P = 1 + y H, exactly as p + p_lo (|y H| < 1).
    VD const yh = hn::Mul(y, Horner(d, y, wd::kAsymptotic, 1));
    VD const p = hn::Add(one, yh);
    VD const p_lo = hn::Sub(yh, hn::Sub(p, one));
    // P (1 + u) with |P u| < |P|.
    Exact const pu = TwoProduct(d, p, u);
    VD const sum = hn::Add(p, pu.hi);
    VD const sum_lo = hn::Add(hn::Add(hn::Sub(pu.hi, hn::Sub(sum, p)), pu.lo), hn::Mul(p_lo, hn::Add(one, u)));
    // Times the reciprocal (hi + lo).
    VD const inv = hn::Set(d, shape->inv_scaled_denominator);
    Exact const b = TwoProduct(d, sum, inv);
    VD const b_lo = hn::Add(b.lo, hn::Add(hn::Mul(sum_lo, inv), hn::Mul(sum, hn::Set(d, shape->inv_scaled_denominator_low))));
    // Divided by sqrt(x_hi) = r + r_lo.
    Exact const r = Root(d, Exact{x_exact.hi, hn::Zero(d)});
    VD const q = hn::Div(b.hi, r.hi);
    Exact const qr = TwoProduct(d, q, r.hi);
    VD const rest = hn::Sub(hn::Add(hn::Sub(hn::Sub(b.hi, qr.hi), qr.lo), b_lo), hn::Mul(q, r.lo));
    // The scale 2^k is exact.
    return hn::Mul(hn::Add(q, hn::Div(rest, r.hi)), e.scale);
  }

  // sqrt(v) for v = hi + lo as root + root_lo, from the exact residual v - root^2.
  static HWY_INLINE Exact Root(DD d, Exact v) {
    VD const root = hn::Sqrt(v.hi);
    Exact const square = TwoProduct(d, root, root);
    VD const residual = hn::Add(hn::Sub(hn::Sub(v.hi, square.hi), square.lo), v.lo);
    return {root, hn::Div(residual, hn::Add(root, root))};
  }
};

// ---- Element access ------------------------------------------------------------------------------
//
// kViaFloat: a double element enters as the float it converts to (clamped to the largest finite
// float, rounded to nearest) and leaves as the float product, widened back.

template <typename T, bool kViaFloat>
struct Elements {
  using DF = hn::Rebind<float, DD>;

  static HWY_INLINE double Enter(T x) {
    if constexpr (kViaFloat) {
      double v = x > wd::kLargestFloat ? wd::kLargestFloat : (x < -wd::kLargestFloat ? -wd::kLargestFloat : x);
      return static_cast<double>(static_cast<float>(v));
    } else {
      return static_cast<double>(x);
    }
  }
  static HWY_INLINE T Leave(double product) {
    if constexpr (sizeof(T) == 4 || kViaFloat) {
      return static_cast<T>(static_cast<float>(product));
    } else {
      return product;
    }
  }

  // Rounding to float as the conversion instruction does (Highway's portable DemoteTo saturates
  // infinities, which the window must keep).
  static HWY_INLINE hn::Vec<DF> ToFloat(VD v) {
#if HWY_TARGET == HWY_SCALAR
    return hn::Vec<DF>(static_cast<float>(v.raw));
#else
    return hn::DemoteTo(DF(), v);
#endif
  }

  static HWY_INLINE VD Load(DD d, T const* p) {
    if constexpr (sizeof(T) == 4) {
      return hn::PromoteTo(d, hn::LoadU(DF(), p));
    } else if constexpr (kViaFloat) {
      VD const top = hn::Set(d, wd::kLargestFloat);
      VD x = hn::LoadU(d, p);
      // Comparisons, not Min and Max, whose NaN handling differs between variants.
      x = hn::IfThenElse(hn::Gt(x, top), top, x);
      x = hn::IfThenElse(hn::Lt(x, hn::Neg(top)), hn::Neg(top), x);
      return hn::PromoteTo(d, ToFloat(x));
    } else {
      return hn::LoadU(d, p);
    }
  }
  static HWY_INLINE void Store(DD d, VD product, T* p) {
    if constexpr (sizeof(T) == 4) {
      hn::StoreU(ToFloat(product), DF(), p);
    } else if constexpr (kViaFloat) {
      hn::StoreU(hn::PromoteTo(d, ToFloat(product)), d, p);
    } else {
      hn::StoreU(product, d, p);
    }
  }
};

// The pass over the pairs (n, N - 1 - n) for n < N / 2, then the centre of an odd N.
template <typename T, bool kViaFloat, class Weight>
HWY_INLINE void ApplyPairs(T const* src, T* dst, std::size_t n, Weight const& weight) {
  using E = Elements<T, kViaFloat>;
  DD const d;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const pairs = n / 2;
  std::size_t i = 0;
  for (; i + lanes <= pairs; i += lanes) {
    VD const w = weight(d, hn::Iota(d, static_cast<double>(i)));
    std::size_t const back = n - i - lanes;
    VD const front = E::Load(d, src + i);
    VD const rear = E::Load(d, src + back);
    E::Store(d, hn::Mul(front, w), dst + i);
    E::Store(d, hn::Mul(rear, hn::Reverse(d, w)), dst + back);
  }
  if (i < pairs) {
    HWY_ALIGN double w[hn::MaxLanes(DD())];
    hn::Store(weight(d, hn::Iota(d, static_cast<double>(i))), d, w);
    for (std::size_t j = 0; i + j < pairs; ++j) {
      std::size_t const front = i + j, back = n - 1 - i - j;
      double const a = E::Enter(src[front]), b = E::Enter(src[back]);
      dst[front] = E::Leave(a * w[j]);
      dst[back] = E::Leave(b * w[j]);
    }
  }
  if (n % 2 != 0) dst[pairs] = kViaFloat ? E::Leave(E::Enter(src[pairs])) : src[pairs];
}

template <typename T, bool kViaFloat>
HWY_INLINE Status Window(T const* src, T* dst, wd::Shape const* shape, std::size_t n) {
  using wd::Kind;
  if (shape->kind == Kind::kKaiser) {
    if (n == 1) {
      dst[0] = src[0];
      return kNoErr;
    }
    ApplyPairs<T, kViaFloat>(src, dst, n, KaiserWeight{shape});
    return kNoErr;
  }
  if (n == 3 && shape->kind != Kind::kHamming) {
    // The end weights are exactly 0 and the centre 1: the ends are stored, not computed.
    dst[1] = kViaFloat ? Elements<T, kViaFloat>::Leave(Elements<T, kViaFloat>::Enter(src[1])) : src[1];
    dst[0] = dst[2] = T(0);
    return kNoErr;
  }
  switch (shape->kind) {
    case Kind::kBartlett:
      ApplyPairs<T, kViaFloat>(src, dst, n, BartlettWeight{shape->span});
      dst[0] = dst[n - 1] = T(0);
      break;
    case Kind::kBlackman: ApplyPairs<T, kViaFloat>(src, dst, n, CosineSumWeight<true>{shape}); break;
    default: ApplyPairs<T, kViaFloat>(src, dst, n, CosineSumWeight<false>{shape}); break;
  }
  return kNoErr;
}

#ifdef VELSIG_LENDER
VELSIG_LEND(WindowF32Kernel);
VELSIG_LEND(WindowF64Kernel);
#else
Status WindowF32Kernel(float const* src, float* dst, wd::Shape const* shape, std::size_t n) {
  return Window<float, false>(src, dst, shape, n);
}
// Bartlett, Hann, Hamming and Blackman through single precision; Kaiser in double.
Status WindowF64Kernel(double const* src, double* dst, wd::Shape const* shape, std::size_t n) {
  if (shape->kind == wd::Kind::kKaiser) return Window<double, false>(src, dst, shape, n);
  return Window<double, true>(src, dst, shape, n);
}
#endif  // VELSIG_LENDER

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/operation.h"
#include "engine/window.h"

namespace velsig::engine {

HWY_EXPORT(WindowF32Kernel);
HWY_EXPORT(WindowF64Kernel);

namespace {

using window_detail::Kind;
using window_detail::Shape;

Shape CosineSum(Kind kind, int32_t length, double c0, double c1, double c2) {
  Shape s{};
  s.kind = kind;
  s.span = static_cast<double>(length) - 1.0;
  s.inv_span = 1.0 / s.span;
  s.c0 = c0;
  s.c1 = c1;
  s.c2 = c2;
  return s;
}

// I0(beta) by its power series in long double: positive terms, summed until they no longer
// change the sum.
long double BesselI0(long double beta) {
  long double const q = beta * beta / 4;
  long double term = 1, sum = 1;
  for (int j = 1; j < 2000; ++j) {
    term *= q / (static_cast<long double>(j) * j);
    long double const next = sum + term;
    if (next == sum) break;
    sum = next;
  }
  return sum;
}

// The Kaiser shape for `length` and |alpha| (beta = |alpha| (N - 1) / 2 already checked).
Shape Kaiser(int32_t length, double abs_alpha, double beta, bool compensated) {
  Shape s{};
  s.compensated = compensated;
  s.kind = Kind::kKaiser;
  s.span = static_cast<double>(length) - 1.0;
  s.abs_alpha = abs_alpha;
  s.quarter_alpha_squared = abs_alpha * abs_alpha / 4;
  long double const denominator = BesselI0(beta);
  long double const reciprocal = 1.0L / denominator;
  s.inv_denominator = static_cast<double>(reciprocal);
  s.inv_denominator_low = static_cast<double>(reciprocal - s.inv_denominator);
  long double const scaled = 1.0L / (std::sqrt(2 * 3.14159265358979323846264338327950288L) * denominator);
  s.inv_scaled_denominator = static_cast<double>(scaled);
  s.inv_scaled_denominator_low = static_cast<double>(scaled - s.inv_scaled_denominator);
  s.large_arguments = beta > window_detail::kSeriesLimit;
  // The series' terms for the largest argument it serves, until the next one is below 2^-64 of
  // the sum (the terms beyond it fall at least geometrically).
  long double const x = beta < window_detail::kSeriesLimit ? beta : window_detail::kSeriesLimit;
  long double const q = x * x / 4, sum = BesselI0(x);
  long double term = 1;
  int terms = 1;
  while (terms < window_detail::kMaxSeriesTerms) {
    term *= q / (static_cast<long double>(terms) * terms);
    if (term < sum * 0x1p-64L && q < static_cast<long double>(terms + 1) * (terms + 1) / 2) break;
    ++terms;
  }
  s.terms = terms;
  return s;
}

Status Apply(float const* src, float* dst, int32_t length, Refusal refusal, Shape const& shape) {
  return Run(VELSIG_KERNEL(WindowF32Kernel), length, refusal, src, dst, &shape);
}
Status Apply(double const* src, double* dst, int32_t length, Refusal refusal, Shape const& shape) {
  return Run(VELSIG_KERNEL(WindowF64Kernel), length, refusal, src, dst, &shape);
}

template <typename T>
Status CosineSumWindow(T const* src, T* dst, int32_t length, Kind kind, double c0, double c1, double c2) {
  return Apply(src, dst, length, RefuseIf(length < 3, kSizeErr), CosineSum(kind, length, c0, c1, c2));
}

template <typename T>
Status KaiserWindow(T const* src, T* dst, int32_t length, double alpha, double limit) {
  double const abs_alpha = std::fabs(alpha);
  double const beta = length > 0 ? abs_alpha * (static_cast<double>(length) - 1.0) / 2 : 0.0;
  bool const huge = beta > limit;
  Shape const shape = length > 0 && !huge ? Kaiser(length, abs_alpha, beta, sizeof(T) == 8) : Shape{};
  return Apply(src, dst, length, RefuseIf(huge, kHugeWinErr), shape);
}

}  // namespace

Status WindowBartlett(float const* src, float* dst, int32_t length) {
  return CosineSumWindow(src, dst, length, Kind::kBartlett, 0, 0, 0);
}
Status WindowBartlett(double const* src, double* dst, int32_t length) {
  return CosineSumWindow(src, dst, length, Kind::kBartlett, 0, 0, 0);
}
Status WindowHann(float const* src, float* dst, int32_t length) {
  return CosineSumWindow(src, dst, length, Kind::kHann, 0.5, 0.5, 0);
}
Status WindowHann(double const* src, double* dst, int32_t length) {
  return CosineSumWindow(src, dst, length, Kind::kHann, 0.5, 0.5, 0);
}
Status WindowHamming(float const* src, float* dst, int32_t length) {
  return CosineSumWindow(src, dst, length, Kind::kHamming, 0.54, 0.46, 0);
}
Status WindowHamming(double const* src, double* dst, int32_t length) {
  return CosineSumWindow(src, dst, length, Kind::kHamming, 0.54, 0.46, 0);
}
Status WindowBlackman(float const* src, float* dst, int32_t length, float alpha) {
  double const a = alpha;
  return CosineSumWindow(src, dst, length, Kind::kBlackman, (a + 1) / 2, 0.5, a / 2);
}
Status WindowBlackman(double const* src, double* dst, int32_t length, float alpha) {
  double const a = alpha;
  return CosineSumWindow(src, dst, length, Kind::kBlackman, (a + 1) / 2, 0.5, a / 2);
}
Status WindowKaiser(float const* src, float* dst, int32_t length, float alpha) {
  return KaiserWindow(src, dst, length, alpha, 38.0);
}
Status WindowKaiser(double const* src, double* dst, int32_t length, double alpha) {
  return KaiserWindow(src, dst, length, alpha, 308.0);
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
