// The real transform of N = 2n points for one processor variant: the complex transform of the n
// points (x[2j], x[2j + 1]), and the pass that separates (forward) or recombines (inverse) the
// spectra of the even and odd samples.

#if defined(VELSIG_ENGINE_FFT_REAL_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VELSIG_ENGINE_FFT_REAL_INL_H_
#undef VELSIG_ENGINE_FFT_REAL_INL_H_
#else
#define VELSIG_ENGINE_FFT_REAL_INL_H_
#endif

#include "engine/fft/butterflies-inl.h"
#include "engine/fft/layout.h"
#include "engine/fft/transpose-inl.h"

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace velsig::engine::fft {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The complex transforms of interleaved data of this variant, compiled in interleaved_f32.cpp and
// interleaved_f64.cpp: the real transform calls them directly, without dispatching again.
Status InterleavedF32Kernel(Spec const* spec, float const* src, float* dst, float scale, bool inverse, uint8_t* work);
Status InterleavedF64Kernel(Spec const* spec, double const* src, double* dst, double scale, bool inverse, uint8_t* work);

template <typename T>
HWY_INLINE void InterleavedPasses(Spec const* spec, T const* src, T* dst, T scale, bool inverse, uint8_t* work) {
  if constexpr (sizeof(T) == sizeof(float)) {
    InterleavedF32Kernel(spec, src, dst, scale, inverse, work);
  } else {
    InterleavedF64Kernel(spec, src, dst, scale, inverse, work);
  }
}

// u for the Lanes frequencies k, k + 1, ...: -i w_N^k / 2.
template <class D, typename T = hn::TFromD<D>>
HWY_INLINE void RealTwiddle(D d, Spec const* spec, std::size_t k, V<D>& ur, V<D>& ui) {
  RealPlan const& rp = spec->real;
  T const* lo_re = At<T>(spec, rp.u_lo);
  T const* lo_im = lo_re + rp.u_lo_count;
  if (rp.lo_bits == 0) {
    ur = hn::LoadU(d, lo_re + k);
    ui = hn::LoadU(d, lo_im + k);
    return;
  }
  std::size_t const hi = k >> rp.lo_bits;
  std::size_t const r0 = k - (hi << rp.lo_bits);
  ur = hn::LoadU(d, lo_re + r0);
  ui = hn::LoadU(d, lo_im + r0);
  T const* hp = At<T>(spec, rp.u_hi) + 2 * hi;
  CMul(ur, ui, hn::Set(d, hp[0]), hn::Set(d, hp[1]));
}

// The butterfly that separates and recombines the spectra of even and odd samples, for the pairs
// k and n - k of Lanes consecutive k: A = in[k], B = conj in[n - k], e = (A + B) / 2,
// t = u (A - B); out[k] = e + t, out[n - k] = conj(e - t), times `scale` when kScale.
// Forward (Separate): in = Z = DFT_n(x[2j] + i x[2j + 1]), out = X, in place.
// Inverse (Combine): in = X, u conjugated, out = Z from src into dst (which may be src).
template <bool kConjugate, bool kScale, class D, typename T = hn::TFromD<D>>
HWY_INLINE void PairButterfly(D d, Spec const* spec, T const* src, T* dst, std::size_t n, std::size_t k,
                              V<D> scale) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const back = n - k - (lanes - 1);
  V<D> ar, ai, br, bi;
  hn::LoadInterleaved2(d, src + 2 * k, ar, ai);
  hn::LoadInterleaved2(d, src + 2 * back, br, bi);
  br = hn::Reverse(d, br);
  bi = hn::Reverse(d, bi);
  V<D> ur, ui;
  RealTwiddle(d, spec, k, ur, ui);
  if constexpr (kConjugate) ui = hn::Neg(ui);
  V<D> const half = hn::Set(d, T(0.5));
  V<D> const er = hn::Mul(hn::Add(ar, br), half);
  V<D> const ei = hn::Mul(hn::Sub(ai, bi), half);
  V<D> tr = hn::Sub(ar, br);
  V<D> ti = hn::Add(ai, bi);
  CMul(tr, ti, ur, ui);
  V<D> xr = hn::Add(er, tr), xi = hn::Add(ei, ti);
  V<D> yr = hn::Sub(er, tr), yi = hn::Sub(ti, ei);
  if constexpr (kScale) {
    xr = hn::Mul(xr, scale);
    xi = hn::Mul(xi, scale);
    yr = hn::Mul(yr, scale);
    yi = hn::Mul(yi, scale);
  }
  hn::StoreInterleaved2(xr, xi, d, dst + 2 * k);
  hn::StoreInterleaved2(hn::Reverse(d, yr), hn::Reverse(d, yi), d, dst + 2 * back);
}

// Runs body(tag, k) over the pairs k = 1 ... n / 2 with the widest vectors that fit, then
// narrower ones for what is left. On AVX2 a vector may end at the middle pair k = n / 2, whose
// front and back halves are then the same element: the body stores the back half last, and both
// give the middle output (their values agree up to rounding). That leaves no narrow vectors where
// n / 2 is a multiple of the lanes. Not where one vector would take every pair: the complex
// transform of 8 points has just written them in halves of that vector, which its loads wait for
// (measured: the forward transform of 16 real points 14 % slower). Elsewhere the vectors stop
// short of the middle.
#if HWY_TARGET == HWY_AVX2
constexpr std::size_t kPairsThroughMiddle = 1;
#else
constexpr std::size_t kPairsThroughMiddle = 0;
#endif

template <typename T, class Body>
HWY_INLINE void ForPairs(std::size_t n, std::size_t& k, Body&& body) {
  Full<T> const d;
  std::size_t const end = n / 2 + (n / 2 > hn::Lanes(d) ? kPairsThroughMiddle : 0);
  for (; k + hn::Lanes(d) <= end; k += hn::Lanes(d)) body(d, k);
#if HWY_TARGET != HWY_SCALAR
  if constexpr (hn::MaxLanes(Full<T>()) > 4) {
    hn::CappedTag<T, 4> const d4;
    for (; k + 4 <= end; k += 4) body(d4, k);
  }
  if constexpr (hn::MaxLanes(Full<T>()) > 2) {
    hn::CappedTag<T, 2> const d2;
    for (; k + 2 <= end; k += 2) body(d2, k);
  }
#endif
  One<T> const d1;
  for (; k <= n / 2; ++k) body(d1, k);
}

#if HWY_TARGET == HWY_AVX2 || HWY_TARGET <= HWY_AVX3
// The operations of the pair pass on interleaved double data, for a vector of kPairs complex
// values: AVX2 takes two per vector, AVX-512 four.
struct PairVectors256 {
  using V = __m256d;
  static constexpr std::size_t kPairs = 2;
  static HWY_INLINE V Load(double const* p) { return _mm256_loadu_pd(p); }
  static HWY_INLINE void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
  static HWY_INLINE V Set(double x) { return _mm256_set1_pd(x); }
  static HWY_INLINE V SetAlternating(double even, double odd) { return _mm256_setr_pd(even, odd, even, odd); }
  static HWY_INLINE V BroadcastPair(double const* p) {
    return _mm256_broadcast_pd(reinterpret_cast<__m128d const*>(p));
  }
  // The complex values in the other order: the two 128-bit blocks exchanged.
  static HWY_INLINE V ReversePairs(V v) { return _mm256_permute2f128_pd(v, v, 1); }
  static HWY_INLINE V DupRe(V v) { return _mm256_movedup_pd(v); }
  static HWY_INLINE V DupIm(V v) { return _mm256_permute_pd(v, 0xF); }
  static HWY_INLINE V SwapParts(V v) { return _mm256_permute_pd(v, 0x5); }
  static HWY_INLINE V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static HWY_INLINE V MulAdd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
  static HWY_INLINE V MulAddSub(V a, V b, V c) { return _mm256_fmaddsub_pd(a, b, c); }  // a b -+ c
  static HWY_INLINE V MulSubAdd(V a, V b, V c) { return _mm256_fmsubadd_pd(a, b, c); }  // a b +- c
  static HWY_INLINE V AddSub(V a, V b) { return _mm256_addsub_pd(a, b); }               // a -+ b
};

#if HWY_TARGET <= HWY_AVX3
struct PairVectors512 {
  using V = __m512d;
  static constexpr std::size_t kPairs = 4;
  static HWY_INLINE V Load(double const* p) { return _mm512_loadu_pd(p); }
  static HWY_INLINE void Store(double* p, V v) { _mm512_storeu_pd(p, v); }
  static HWY_INLINE V Set(double x) { return _mm512_set1_pd(x); }
  static HWY_INLINE V SetAlternating(double even, double odd) {
    return _mm512_setr_pd(even, odd, even, odd, even, odd, even, odd);
  }
  static HWY_INLINE V BroadcastPair(double const* p) { return _mm512_broadcast_f64x2(_mm_loadu_pd(p)); }
  // The four 128-bit blocks in the other order.
  static HWY_INLINE V ReversePairs(V v) { return _mm512_shuffle_f64x2(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }
  static HWY_INLINE V DupRe(V v) { return _mm512_movedup_pd(v); }
  static HWY_INLINE V DupIm(V v) { return _mm512_permute_pd(v, 0xFF); }
  static HWY_INLINE V SwapParts(V v) { return _mm512_permute_pd(v, 0x55); }
  static HWY_INLINE V Mul(V a, V b) { return _mm512_mul_pd(a, b); }
  static HWY_INLINE V MulAdd(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
  static HWY_INLINE V MulAddSub(V a, V b, V c) { return _mm512_fmaddsub_pd(a, b, c); }
  static HWY_INLINE V MulSubAdd(V a, V b, V c) { return _mm512_fmsubadd_pd(a, b, c); }
  // No addsub at this width: a times 1 (exact) -+ b rounds once, as the sum does.
  static HWY_INLINE V AddSub(V a, V b) { return _mm512_fmaddsub_pd(a, _mm512_set1_pd(1.0), b); }
};
using PairVectors = PairVectors512;
#else
using PairVectors = PairVectors256;
#endif

// The pair butterfly on interleaved double data, for the pairs k ... k + P - 1 and n - k ...
// n - k - P + 1 (P = kPairs): the back half is the front's 128-bit blocks in the
// other order, one shuffle on the way in and one on the way out (AVX2, measured: 1-3 % faster
// than loads and stores of one block each). The twiddles come as (re, im) pairs, from the table or
// from the product of the factored one's two, whose parts the in-block shuffles duplicate (a
// table of duplicated parts, twice the size, measured no faster). With
// s = A + B = A + conj in[n - k] and d = A - B: out[k] = s / 2 + u d, out[n - k] = conj(s / 2 - u d).
template <class Ops, bool kConjugate, bool kScale, class V = typename Ops::V>
HWY_INLINE void PairButterflyInterleaved(double const* src, double* dst, V w, std::size_t n, std::size_t k, V scale) {
  std::size_t const back = n - k - (Ops::kPairs - 1);
  V const a = Ops::Load(src + 2 * k);
  V const b = Ops::ReversePairs(Ops::Load(src + 2 * back));
  V const one = Ops::Set(1.0);
  V const half = Ops::Set(0.5);
  V const half_conj = Ops::SetAlternating(0.5, -0.5);
  V const s = Ops::MulSubAdd(a, one, b);  // (ar + br, ai - bi)
  V const d = Ops::AddSub(a, b);          // (ar - br, ai + bi)
  V const wr = Ops::DupRe(w);
  V const wi = Ops::DupIm(w);
  V const p = Ops::Mul(Ops::SwapParts(d), wi);
  V const t = kConjugate ? Ops::MulSubAdd(d, wr, p) : Ops::MulAddSub(d, wr, p);
  V x = Ops::MulAdd(s, half, t);
  V y = Ops::MulAddSub(s, half_conj, t);
  if constexpr (kScale) {
    x = Ops::Mul(x, scale);
    y = Ops::Mul(y, scale);
  }
  Ops::Store(dst + 2 * k, x);
  Ops::Store(dst + 2 * back, Ops::ReversePairs(y));  // after x: the middle pair may be in both
}

// The pairs k = 1 ... n / 2 (n / 2 a multiple of P) P at a time. The vectors start at pair 1, and
// the last takes the middle pair n / 2 in its front and its back half (the back half, stored
// last, gives the middle output); or, kAligned, at pair P, so that every front half of aligned
// data starts on a vector boundary, and the pairs 1 ... P - 1 and n / 2 go singly
// (PairsOnInterleavedVectors). The inverse takes the second form (measured 3-5 % faster at 256 to
// 4096 points, both variants), the forward the first, whose results it keeps.
template <class Ops, bool kConjugate, bool kScale, bool kAligned>
HWY_INLINE void ForPairsInterleaved(Spec const* spec, double const* src, double* dst, double scale) {
  std::size_t const n = spec->complex.n;
  double const* const u = At<double>(spec, spec->real.u_pairs);
  auto const vs = Ops::Set(scale);
  for (std::size_t k = kAligned ? Ops::kPairs : 1; k < n / 2; k += Ops::kPairs) {
    PairButterflyInterleaved<Ops, kConjugate, kScale>(src, dst, Ops::Load(u + 2 * k), n, k, vs);
  }
}

// The same pass with the factored twiddles of the longer plans, u_k = w_N^r u_(h G) for
// k = h G + r (G = 2^lo_bits): blocks of G pairs, each with its factor u_(h G) broadcast once and
// w_N^r read from a pair table for r <= G (r + P - 1 <= G; kAligned: r = 0 mod P, lo[0] = 1,
// but for the block of k = 0). One complex product per vector more than the full table, whose
// size (as much as the data at these lengths) would cost a stream of its own through memory. (d
// times the high factor, then times w_N^r, saves a shuffle per vector: measured no faster.)
template <class Ops, bool kConjugate, bool kScale, bool kAligned>
HWY_INLINE void ForPairsInterleavedFactored(Spec const* spec, double const* src, double* dst, double scale) {
  using V = typename Ops::V;
  std::size_t const n = spec->complex.n;
  RealPlan const& rp = spec->real;
  double const* const lo = At<double>(spec, rp.u_lo_pairs);
  double const* const hi = At<double>(spec, rp.u_hi);
  std::size_t const group = std::size_t{1} << rp.lo_bits;
  V const vs = Ops::Set(scale);
  for (std::size_t base = 0; base < n / 2; base += group) {
    V const h = Ops::BroadcastPair(hi + 2 * (base >> rp.lo_bits));
    V const h_swapped = Ops::SwapParts(h);
    std::size_t const first = kAligned ? (base == 0 ? Ops::kPairs : 0) : 1;
    for (std::size_t r = first; r < group; r += Ops::kPairs) {
      V const l = Ops::Load(lo + 2 * r);
      V const w = Ops::MulAddSub(Ops::DupRe(l), h, Ops::Mul(Ops::DupIm(l), h_swapped));
      PairButterflyInterleaved<Ops, kConjugate, kScale>(src, dst, w, n, base + r, vs);
    }
  }
}

// The pairs k = 1 ... n / 2 on interleaved vectors, from whichever pair table the double plan
// holds (false where it holds none, or where the pairs do not fill whole vectors).
template <class Ops, bool kConjugate, bool kScale, bool kAligned = false>
HWY_INLINE bool PairsOnInterleavedVectors(Spec const* spec, double const* src, double* dst, double scale) {
  std::size_t const n = spec->complex.n;
  if (n / 2 % Ops::kPairs != 0) return false;
  if (spec->real.u_pairs != 0) {
    ForPairsInterleaved<Ops, kConjugate, kScale, kAligned>(spec, src, dst, scale);
  } else if (spec->real.u_lo_pairs != 0 && (std::size_t{1} << spec->real.lo_bits) % Ops::kPairs == 0) {
    ForPairsInterleavedFactored<Ops, kConjugate, kScale, kAligned>(spec, src, dst, scale);
  } else {
    return false;
  }
  if constexpr (kAligned) {
    One<double> const d1;
    auto const vs = hn::Set(d1, scale);
    for (std::size_t k = 1; k < Ops::kPairs; ++k) PairButterfly<kConjugate, kScale>(d1, spec, src, dst, n, k, vs);
    PairButterfly<kConjugate, kScale>(d1, spec, src, dst, n, n / 2, vs);
  }
  return true;
}
#endif  // HWY_TARGET == HWY_AVX2 || HWY_TARGET <= HWY_AVX3

// The forward direction is not scaled with the library's flag; a scaled one costs a template
// argument here, where the multiplications are a measurable part of short transforms.
template <bool kScale, typename T>
void SeparateSpectra(Spec const* spec, T* dst, T scale) {
  std::size_t const n = spec->complex.n;
  // k = 0: X[0] = Re Z0 + Im Z0, X[n] = Re Z0 - Im Z0, both real.
  T const a = dst[0];
  T const b = dst[1];
  dst[0] = kScale ? (a + b) * scale : a + b;
  dst[1] = T(0);
  dst[2 * n] = kScale ? (a - b) * scale : a - b;
  dst[2 * n + 1] = T(0);
#if HWY_TARGET == HWY_AVX2
  if constexpr (sizeof(T) == sizeof(double)) {
    if (PairsOnInterleavedVectors<PairVectors256, false, kScale>(spec, dst, dst, scale)) return;
  }
#endif
  std::size_t k = 1;
  ForPairs<T>(n, k, [&](auto d, std::size_t at) {
    PairButterfly<false, kScale>(d, spec, dst, dst, n, at, hn::Set(d, scale));
  });
}

// Z = factor (E + i O), or E + i O where the interleaved pass leaves the factor to the complex
// inverse, which multiplies by its own anyway; returns the factor left for it.
template <typename T>
T CombineSpectra(Spec const* spec, T const* src, T* dst, T factor) {
  std::size_t const n = spec->complex.n;
  T const a = src[0];
  T const b = src[2 * n];
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET <= HWY_AVX3
  if constexpr (sizeof(T) == sizeof(double)) {
    if (PairsOnInterleavedVectors<PairVectors, true, false, true>(spec, src, dst, factor)) {
      dst[0] = (a + b) * T(0.5);
      dst[1] = (a - b) * T(0.5);
      return factor;
    }
  }
#endif
  dst[0] = (a + b) * T(0.5) * factor;
  dst[1] = (a - b) * T(0.5) * factor;
  std::size_t k = 1;
  ForPairs<T>(n, k, [&](auto d, std::size_t at) {
    PairButterfly<true, true>(d, spec, src, dst, n, at, hn::Set(d, factor));
  });
  return T(1);
}

// ---- 16 real points in registers (AVX2) ----------------------------------------------------
//
// At 16 points the complex transform of 8 and the pair pass cost more in their stores and reloads
// than in arithmetic, so AVX2 takes the real transform whole, from the loads of the input to the
// stores of the output: 16 = 4 x 4 with n = 4 n1 + n2 and k = k1 + 4 k2. The forward transform
// takes the real 4-point DFTs over n1 lane by lane (lanes n2), whose outputs k1 = 0 and 2 are real
// and k1 = 3 the conjugate of k1 = 1; the twiddle w_16^(k1 n2); a transposition (lanes k1); the
// complex 4-point DFTs over n2, whose outputs k2 = 0 and 1 are the frequencies 0 ... 7 and k2 = 2
// gives frequency 8 in its lane k1 = 0. The inverse runs the same graph backwards: the
// frequencies 0 ... 8 weighted (1, 2, ..., 2, 1) for the bins the packed format leaves out, the
// 4-point DFTs over k2, the transposition, the conjugate twiddle and the real parts of the
// 4-point DFTs over k1, whose outputs are four consecutive samples each.
//
// Double data: rows of four lanes, real and imaginary parts in vectors of their own, and lanes k1
// in the order 0, 2, 1, 3, the order in which InterleaveLower and InterleaveUpper within 128-bit
// blocks give two consecutive complex values: the packed spectrum takes two shuffles per four
// bins both ways. Float data: one vector of eight lanes per complex row, (re | im) as its two
// 128-bit blocks, so that one transposition within the blocks takes both parts and each
// butterfly takes whole rows: half the shuffles and butterflies of split rows (measured: the
// forward transform 12 % faster, the inverse 18 %).

#if HWY_TARGET == HWY_AVX2
// Lane l of the double rows holds k1 = kSplitLane[l] (an involution).
constexpr std::size_t kSplitLane[4] = {0, 2, 1, 3};

// w_16^(k n) for n = 0 ... 3: cos and -sin of 2 pi k n / 16.
template <typename T>
struct Real16Twiddles {
  static constexpr T kC1 = static_cast<T>(0.9238795325112867561281831893967883L);
  static constexpr T kS1 = static_cast<T>(0.3826834323650897717284599840303989L);
  static constexpr T kH = static_cast<T>(0.7071067811865475244008443621048490L);
  alignas(32) static constexpr T c1[4] = {T(1), kC1, kH, kS1};
  alignas(32) static constexpr T s1[4] = {T(0), -kS1, -kH, -kC1};
  alignas(32) static constexpr T c2[4] = {T(1), kH, T(0), -kH};
  alignas(32) static constexpr T s2[4] = {T(0), -kH, T(-1), -kH};
  alignas(32) static constexpr T c3[4] = {T(1), kS1, -kH, -kC1};
  alignas(32) static constexpr T s3[4] = {T(0), -kC1, -kH, kS1};
};

// The constants of the float rows, (re | im).
struct Real16Packed {
  static constexpr float kC1 = Real16Twiddles<float>::kC1;
  static constexpr float kS1 = Real16Twiddles<float>::kS1;
  static constexpr float kH = Real16Twiddles<float>::kH;
  // Forward: row k1 = d02 (c | s) + d13 v for k1 = 1 and 3 (a1 = d02 - i d13, a3 = d02 + i d13,
  // w_16^(k1 n2) = c + i s), a2 (c | s) for k1 = 2.
  alignas(32) static constexpr float w1[8] = {1, kC1, kH, kS1, 0, -kS1, -kH, -kC1};
  alignas(32) static constexpr float v1[8] = {0, -kS1, -kH, -kC1, -1, -kC1, -kH, -kS1};
  alignas(32) static constexpr float w2[8] = {1, kH, 0, -kH, 0, -kH, -1, -kH};
  alignas(32) static constexpr float w3[8] = {1, kS1, -kH, -kC1, 0, -kC1, -kH, kS1};
  alignas(32) static constexpr float v3[8] = {0, kC1, kH, -kS1, 1, kS1, -kH, -kC1};
  // Inverse: z conj w = z (c | c) + swapped z (s | -s) for k1 = 1 and 3, and its (Re | -Re)
  // z (c | -s) + swapped z (s | -c) for k1 = 2 (swapped: (im | re)).
  alignas(32) static constexpr float ic1[8] = {1, kC1, kH, kS1, 1, kC1, kH, kS1};
  alignas(32) static constexpr float is1[8] = {0, -kS1, -kH, -kC1, 0, kS1, kH, kC1};
  alignas(32) static constexpr float ia2[8] = {1, kH, 0, -kH, 0, kH, 1, kH};
  alignas(32) static constexpr float ib2[8] = {0, -kH, -1, -kH, -1, -kH, 0, kH};
  alignas(32) static constexpr float ic3[8] = {1, kS1, -kH, -kC1, 1, kS1, -kH, -kC1};
  alignas(32) static constexpr float is3[8] = {0, -kC1, -kH, kS1, 0, kC1, kH, -kS1};
  // -i z and +i z as swapped z times these.
  alignas(32) static constexpr float minus_i[8] = {1, 1, 1, 1, -1, -1, -1, -1};
  alignas(32) static constexpr float plus_i[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
  // (re | im) of four bins to their interleaved order and back.
  alignas(32) static constexpr int32_t interleave[8] = {0, 4, 1, 5, 2, 6, 3, 7};
  alignas(32) static constexpr int32_t deinterleave[8] = {0, 2, 4, 6, 1, 3, 5, 7};
  // Every lane but the imaginary part of bin 0, which the inverse never reads.
  alignas(32) static constexpr int32_t but_im0[8] = {-1, -1, -1, -1, 0, -1, -1, -1};
};

// The 4 x 4 transposition within each 128-bit block of w[0 .. 3].
template <class D>
HWY_INLINE void TransposeBlocks4(D d, V<D>* w) {
  hn::Repartition<double, D> const dd;
  V<D> const t0 = hn::InterleaveLower(d, w[0], w[1]);
  V<D> const t1 = hn::InterleaveUpper(d, w[0], w[1]);
  V<D> const t2 = hn::InterleaveLower(d, w[2], w[3]);
  V<D> const t3 = hn::InterleaveUpper(d, w[2], w[3]);
  w[0] = hn::BitCast(d, hn::InterleaveLower(dd, hn::BitCast(dd, t0), hn::BitCast(dd, t2)));
  w[1] = hn::BitCast(d, hn::InterleaveUpper(dd, hn::BitCast(dd, t0), hn::BitCast(dd, t2)));
  w[2] = hn::BitCast(d, hn::InterleaveLower(dd, hn::BitCast(dd, t1), hn::BitCast(dd, t3)));
  w[3] = hn::BitCast(d, hn::InterleaveUpper(dd, hn::BitCast(dd, t1), hn::BitCast(dd, t3)));
}

template <bool kScale, typename T>
HWY_NOINLINE Status Real16ForwardPacked(T const* src, T* dst, T scale) {
  static_assert(sizeof(T) == sizeof(float), "float rows");
  hn::CappedTag<T, 8> const d;
  using Vec = V<decltype(d)>;
  using W = Real16Packed;
  Vec v[4];
  Unroll<4>(VELSIG_UNROLLED(j) {
    v[j] = hn::LoadDup128(d, src + 4 * j);  // samples 4 j ... 4 j + 3 in both blocks
    if constexpr (kScale) v[j] = hn::Mul(v[j], hn::Set(d, scale));
  });
  Vec const s02 = hn::Add(v[0], v[2]), d02 = hn::Sub(v[0], v[2]);
  Vec const s13 = hn::Add(v[1], v[3]), d13 = hn::Sub(v[1], v[3]);
  Vec w[4];  // rows k1, lanes n2, twiddled
  w[0] = hn::IfThenElseZero(hn::FirstN(d, 4), hn::Add(s02, s13));
  w[1] = hn::MulAdd(d02, hn::Load(d, W::w1), hn::Mul(d13, hn::Load(d, W::v1)));
  w[2] = hn::Mul(hn::Sub(s02, s13), hn::Load(d, W::w2));
  w[3] = hn::MulAdd(d02, hn::Load(d, W::w3), hn::Mul(d13, hn::Load(d, W::v3)));
  TransposeBlocks4(d, w);  // w[n2], lanes k1
  Vec const a0 = hn::Add(w[0], w[2]), a1 = hn::Sub(w[0], w[2]);
  Vec const a2 = hn::Add(w[1], w[3]), a3 = hn::Sub(w[1], w[3]);
  Vec const x0 = hn::Add(a0, a2);
  Vec const x1 = hn::MulAdd(hn::SwapAdjacentBlocks(a3), hn::Load(d, W::minus_i), a1);  // a1 - i a3
  T const x8 = hn::GetLane(hn::Sub(a0, a2));
  auto const order = hn::SetTableIndices(d, W::interleave);
  hn::StoreU(hn::TableLookupLanes(x0, order), d, dst);
  hn::StoreU(hn::TableLookupLanes(x1, order), d, dst + 8);
  dst[16] = x8;
  dst[17] = T(0);
  return kNoErr;
}

template <typename T>
HWY_NOINLINE Status Real16InversePacked(T const* src, T* dst, T scale) {
  static_assert(sizeof(T) == sizeof(float), "float rows");
  hn::CappedTag<T, 8> const d;
  hn::RebindToSigned<decltype(d)> const di;
  using Vec = V<decltype(d)>;
  using W = Real16Packed;
  // Bins 0 ... 3 and 4 ... 7 weighted s, 2s, ..., 2s; bin 8 (real) in lane 0.
  auto const split = hn::SetTableIndices(d, W::deinterleave);
  Vec const sv = hn::Set(d, scale);
  Vec const twice = hn::Add(sv, sv);
  Vec const keep = hn::BitCast(d, hn::Load(di, W::but_im0));
  Vec const p0 = hn::Mul(hn::And(hn::TableLookupLanes(hn::LoadU(d, src), split), keep),
                         hn::IfThenElse(hn::FirstN(d, 1), sv, twice));
  Vec const p1 = hn::Mul(hn::TableLookupLanes(hn::LoadU(d, src + 8), split), twice);
  Vec const p2 = hn::IfThenElseZero(hn::FirstN(d, 1), hn::Set(d, src[16] * scale));
  // The 4-point DFTs over k2 (inverse): z[n2], lanes k1.
  Vec const e = hn::Add(p0, p2), o = hn::Sub(p0, p2);
  Vec const p1s = hn::SwapAdjacentBlocks(p1);
  Vec z[4];
  z[0] = hn::Add(e, p1);
  z[1] = hn::MulAdd(p1s, hn::Load(d, W::plus_i), o);
  z[2] = hn::Sub(e, p1);
  z[3] = hn::MulAdd(p1s, hn::Load(d, W::minus_i), o);
  TransposeBlocks4(d, z);  // z[k1], lanes n2
  auto conj_twiddle = [&](Vec v, T const* c, T const* s) HWY_ATTR __attribute__((always_inline)) {
    return hn::MulAdd(v, hn::Load(d, c), hn::Mul(hn::SwapAdjacentBlocks(v), hn::Load(d, s)));
  };
  Vec const t1 = conj_twiddle(z[1], W::ic1, W::is1);
  Vec const t2 = conj_twiddle(z[2], W::ia2, W::ib2);  // (Re t2 | -Re t2)
  Vec const t3 = conj_twiddle(z[3], W::ic3, W::is3);
  // The real parts of the 4-point DFTs over k1 (inverse), two rows n1 per vector: with
  // f = Re z0 +- Re t2, g = Re t1 + Re t3, h = Im t3 - Im t1,
  // (x[n2] | x[4 + n2]) = (f+ | f-) + (g | h), (x[8 + n2] | x[12 + n2]) = (f+ | f-) - (g | h).
  Vec const f = hn::Add(hn::ConcatLowerLower(d, z[0], z[0]), t2);
  Vec const gh = hn::MulAdd(t1, hn::Load(d, W::minus_i), t3);
  hn::StoreU(hn::Add(f, gh), d, dst);
  hn::StoreU(hn::Sub(f, gh), d, dst + 8);
  return kNoErr;
}

template <bool kScale, typename T>
HWY_NOINLINE Status Real16ForwardSplit(T const* src, T* dst, T scale) {
  static_assert(sizeof(T) == sizeof(double), "double rows");
  hn::CappedTag<T, 4> const d;
  using Vec = V<decltype(d)>;
  using W = Real16Twiddles<T>;
  Vec v[4];
  Unroll<4>(VELSIG_UNROLLED(j) {
    v[j] = hn::LoadU(d, src + 4 * j);
    if constexpr (kScale) v[j] = hn::Mul(v[j], hn::Set(d, scale));
  });
  Vec const s02 = hn::Add(v[0], v[2]), d02 = hn::Sub(v[0], v[2]);
  Vec const s13 = hn::Add(v[1], v[3]), d13 = hn::Sub(v[1], v[3]);
  Vec const a0 = hn::Add(s02, s13);
  Vec const a2 = hn::Sub(s02, s13);
  // Row k1 at lane n2, times w_16^(k1 n2): a1 = d02 - i d13, a3 = d02 + i d13.
  Vec r[4], i[4];
  {
    Vec const c1 = hn::Load(d, W::c1), s1 = hn::Load(d, W::s1);
    Vec const c2 = hn::Load(d, W::c2), s2 = hn::Load(d, W::s2);
    Vec const c3 = hn::Load(d, W::c3), s3 = hn::Load(d, W::s3);
    r[0] = a0;
    i[0] = hn::Zero(d);
    r[1] = hn::MulAdd(d02, c1, hn::Mul(d13, s1));
    i[1] = hn::MulSub(d02, s1, hn::Mul(d13, c1));
    r[2] = hn::Mul(a2, c2);
    i[2] = hn::Mul(a2, s2);
    r[3] = hn::MulSub(d02, c3, hn::Mul(d13, s3));
    i[3] = hn::MulAdd(d02, s3, hn::Mul(d13, c3));
  }
  Vec yr[4], yi[4];
  Unroll<4>(VELSIG_UNROLLED(l) {
    yr[l] = r[kSplitLane[l]];
    yi[l] = i[kSplitLane[l]];
  });
  Transpose(d, yr);
  Transpose(d, yi);
  // The 4-point DFTs over n2: k2 = 0, 1 whole, k2 = 2 in lane 0 (frequency 8, real).
  Vec const a0r = hn::Add(yr[0], yr[2]), a0i = hn::Add(yi[0], yi[2]);
  Vec const a1r = hn::Sub(yr[0], yr[2]), a1i = hn::Sub(yi[0], yi[2]);
  Vec const a2r = hn::Add(yr[1], yr[3]), a2i = hn::Add(yi[1], yi[3]);
  Vec const a3r = hn::Sub(yr[1], yr[3]), a3i = hn::Sub(yi[1], yi[3]);
  Vec const x0r = hn::Add(a0r, a2r), x0i = hn::Add(a0i, a2i);
  Vec const x1r = hn::Add(a1r, a3i), x1i = hn::Sub(a1i, a3r);
  T const x8 = hn::GetLane(hn::Sub(a0r, a2r));
  hn::StoreU(hn::InterleaveLower(d, x0r, x0i), d, dst);
  hn::StoreU(hn::InterleaveUpper(d, x0r, x0i), d, dst + 4);
  hn::StoreU(hn::InterleaveLower(d, x1r, x1i), d, dst + 8);
  hn::StoreU(hn::InterleaveUpper(d, x1r, x1i), d, dst + 12);
  dst[16] = x8;
  dst[17] = T(0);
  return kNoErr;
}

template <typename T>
HWY_NOINLINE Status Real16InverseSplit(T const* src, T* dst, T scale) {
  static_assert(sizeof(T) == sizeof(double), "double rows");
  hn::CappedTag<T, 4> const d;
  using Vec = V<decltype(d)>;
  using W = Real16Twiddles<T>;
  // Frequencies 4 k2 + k1 in lane order; imaginary parts of bins 0 and 8 never read.
  Vec p0r, p0i, p1r, p1i;
  auto quad = [&](T const* at, Vec& re, Vec& im) HWY_ATTR __attribute__((always_inline)) {
    Vec const lo = hn::LoadU(d, at);
    Vec const hi = hn::LoadU(d, at + 4);
    re = hn::InterleaveLower(d, lo, hi);
    im = hn::InterleaveUpper(d, lo, hi);
  };
  quad(src, p0r, p0i);
  quad(src + 8, p1r, p1i);
  auto const first = hn::FirstN(d, 1);
  Vec const twice = hn::Set(d, T(2) * scale);
  p0r = hn::Mul(p0r, hn::IfThenElse(first, hn::Set(d, scale), twice));
  p0i = hn::Mul(hn::IfThenZeroElse(first, p0i), twice);
  p1r = hn::Mul(p1r, twice);
  p1i = hn::Mul(p1i, twice);
  Vec const p2 = hn::IfThenElseZero(first, hn::Set(d, src[16] * scale));
  // The 4-point DFTs over k2 (inverse): vector n2, lanes k1.
  Vec const e = hn::Add(p0r, p2), o = hn::Sub(p0r, p2);
  Vec zr[4], zi[4];
  zr[0] = hn::Add(e, p1r);
  zi[0] = hn::Add(p0i, p1i);
  zr[2] = hn::Sub(e, p1r);
  zi[2] = hn::Sub(p0i, p1i);
  zr[1] = hn::Sub(o, p1i);
  zi[1] = hn::Add(p0i, p1r);
  zr[3] = hn::Add(o, p1i);
  zi[3] = hn::Sub(p0i, p1r);
  Transpose(d, zr);
  Transpose(d, zi);
  // Vector l is row k1 = kSplitLane[l], lanes n2; times w_16^(-k1 n2).
  Vec const r0 = zr[kSplitLane[0]];
  Vec const r1 = zr[kSplitLane[1]], i1 = zi[kSplitLane[1]];
  Vec const r2 = zr[kSplitLane[2]], i2 = zi[kSplitLane[2]];
  Vec const r3 = zr[kSplitLane[3]], i3 = zi[kSplitLane[3]];
  Vec const c1 = hn::Load(d, W::c1), s1 = hn::Load(d, W::s1);
  Vec const c3 = hn::Load(d, W::c3), s3 = hn::Load(d, W::s3);
  Vec const t1r = hn::MulAdd(r1, c1, hn::Mul(i1, s1));
  Vec const t1i = hn::MulSub(i1, c1, hn::Mul(r1, s1));
  Vec const t2r = hn::MulAdd(r2, hn::Load(d, W::c2), hn::Mul(i2, hn::Load(d, W::s2)));
  Vec const t3r = hn::MulAdd(r3, c3, hn::Mul(i3, s3));
  Vec const t3i = hn::MulSub(i3, c3, hn::Mul(r3, s3));
  // Real parts of the 4-point DFTs over k1 (inverse): samples 4 n1 + n2.
  Vec const f0 = hn::Add(r0, t2r), f2 = hn::Sub(r0, t2r);
  Vec const g = hn::Add(t1r, t3r), h = hn::Sub(t3i, t1i);
  hn::StoreU(hn::Add(f0, g), d, dst);
  hn::StoreU(hn::Add(f2, h), d, dst + 4);
  hn::StoreU(hn::Sub(f0, g), d, dst + 8);
  hn::StoreU(hn::Sub(f2, h), d, dst + 12);
  return kNoErr;
}

// The transform of 16 points, as the kernel's tail call.
template <typename T>
HWY_INLINE Status Real16(Spec const* spec, T const* src, T* dst, bool inverse) {
  T const scale = static_cast<T>(inverse ? spec->scale_inv : spec->scale_fwd);
  if constexpr (sizeof(T) == sizeof(float)) {
    if (inverse) return Real16InversePacked(src, dst, scale);
    return scale != T(1) ? Real16ForwardPacked<true>(src, dst, scale) : Real16ForwardPacked<false>(src, dst, scale);
  } else {
    if (inverse) return Real16InverseSplit(src, dst, scale);
    return scale != T(1) ? Real16ForwardSplit<true>(src, dst, scale) : Real16ForwardSplit<false>(src, dst, scale);
  }
}
#endif  // HWY_TARGET == HWY_AVX2

// Out of line where the kernel tests for 16 points first (below); the kernel's own body elsewhere.
template <typename T>
#if HWY_TARGET == HWY_AVX2
HWY_NOINLINE
#else
HWY_INLINE
#endif
Status RealOfAnyOrder(Spec const* spec, T const* src, T* dst, bool inverse, uint8_t* work) {
  int32_t const order = spec->order;
  if (!inverse) {
    T const scale = static_cast<T>(spec->scale_fwd);
    if (order == 0) {
      dst[0] = src[0] * scale;
      dst[1] = T(0);
      return kNoErr;
    }
    if (order == 1) {
      T const a = src[0];
      T const b = src[1];
      dst[0] = (a + b) * scale;
      dst[1] = T(0);
      dst[2] = (a - b) * scale;
      dst[3] = T(0);
      return kNoErr;
    }
    // The even and odd samples as one complex signal of n points: the input read as interleaved.
    InterleavedPasses(spec, src, dst, T(1), false, work);
    if (scale != T(1)) {
      SeparateSpectra<true>(spec, dst, scale);
    } else {
      SeparateSpectra<false>(spec, dst, scale);
    }
    return kNoErr;
  }
  T const scale = static_cast<T>(spec->scale_inv);
  if (order == 0) {
    dst[0] = src[0] * scale;
    return kNoErr;
  }
  if (order == 1) {
    T const a = src[0];
    T const b = src[2];
    dst[0] = (a + b) * scale;
    dst[1] = (a - b) * scale;
    return kNoErr;
  }
  // Z = (2 scale) (E + i O), whose unscaled inverse of n points is the scaled output.
  T const left = CombineSpectra(spec, src, dst, T(2) * scale);
  InterleavedPasses(spec, dst, dst, left, true, work);
  return kNoErr;
}

// The kernel: a test and a tail call, with no stack frame of its own, which the transform of 16
// points would otherwise pay for (a frame set up before the test takes a tenth of its time).
template <typename T>
HWY_INLINE Status Real(Spec const* spec, T const* src, T* dst, bool inverse, uint8_t* work) {
#if HWY_TARGET == HWY_AVX2
  if (spec->order == 4) return Real16(spec, src, dst, inverse);
#endif
  return RealOfAnyOrder(spec, src, dst, inverse, work);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine::fft
HWY_AFTER_NAMESPACE();

#endif  // VELSIG_ENGINE_FFT_REAL_INL_H_
