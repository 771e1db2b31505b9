/*
 * Checks the complex-number operations of velsig::utility against plain scalar arithmetic.
 * Splitting, joining, magnitude and power are compared bit by bit with the formula, while the
 * polar conversions are compared with long double references. Those errors flow through Units and
 * Ulps into a Worst per output, which tests the bound only when Report is called after the last
 * Add. Many tests run their body inside ForEachVariant, so one set of inputs, built from fixed
 * seeds, serves every variant. Guarded buffers catch writes beyond the n results.
 */
#include <velsig/utility.h>

#include "engine/dispatch.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/refusals.h"
#include "support/streaming.h"
#include "support/variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace velsig {
namespace {

using testing::ForEachVariant;
using testing::GuardedBuffer;
using testing::SameBits;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Multiplied by k up to 2^29 in PhaseCases, which scales up any error of the constant too, so it
// is written to more digits than a double holds.
constexpr long double kPiL = 3.141592653589793238462643383279502884L;
// The accuracy bound of the polar operations: 100 x 2^-23, absolutely below 1, relatively above.
constexpr double kBound = 100.0;

// Error of `got` against `ref` in units of 2^-23, taken absolutely or relative to the larger of
// the two; NaN against NaN and equal infinities count as exact.
double Units(float got, long double ref) {
  // This has to come first, because a NaN would slip through the comparisons below. A NaN on one
  // side only gives INFINITY, which fails any bound.
  if (std::isnan(got) || std::isnan(ref)) return std::isnan(got) && std::isnan(ref) ? 0 : INFINITY;
  // Infinities need their own branch, since inf - inf would turn a correct result into NaN.
  // Infinities of opposite sign compare unequal and count as an infinite error.
  if (std::isinf(got) || std::isinf(ref)) return static_cast<long double>(got) == ref ? 0 : INFINITY;
  // The floor of 1 makes the error absolute for small values: got = 2^-23 against ref = 0 is
  // exactly 1 unit. Near 4 the same unit allows a difference of about 2^-21.
  long double const scale = std::max({1.0L, std::fabs(ref), std::fabs(static_cast<long double>(got))});
  return static_cast<double>(std::fabs(got - ref) / scale * 0x1p23L);
}

// Error in units in the last place of the float nearest to ref (finite values only).
double Ulps(float got, long double ref) {
  // The spacing of floats has no meaning for NaN or infinity, so these are either exact by the
  // rules of Units or infinitely wrong.
  if (!std::isfinite(got) || !std::isfinite(ref)) return Units(got, ref) == 0 ? 0 : INFINITY;
  float const r = static_cast<float>(ref);
  // The gap to the next float away from zero. For ref = 1 it is 2^-23, so an error of 2^-24 is
  // half an ulp; for ref = 0 it is the smallest subnormal, so the divisor is not zero.
  float const ulp = std::nextafter(std::fabs(r), kInf) - std::fabs(r);
  return static_cast<double>(std::fabs(got - ref) / ulp);
}

// The worst error of one output of one function under one variant, printed for the record.
struct Worst {
  // Only the pointer is kept, so the string must outlive the object; the callers pass literals.
  char const* what;
  double units = 0;
  // Printed but not asserted: close to a zero of sine or cosine a tiny absolute error is already a
  // huge number of ulps.
  double ulps = 0;
  float a = 0, b = 0;  // the arguments where the error in units was largest

  void Add(float got, long double ref, float arg_a, float arg_b) {
    double const u = Units(got, ref);
    // A NaN error compares false with everything, so it needs its own test to be recorded. Once
    // units is NaN no ordinary error replaces it, and the EXPECT_LE in Report fails.
    if (u > units || std::isnan(u)) {
      units = u;
      a = arg_a;
      b = arg_b;
    }
    // Tracked apart from units, so the worst ulps may belong to other arguments than a and b.
    ulps = std::max(ulps, Ulps(got, ref));
  }
  void Report(int64_t target) const {
    // Nine significant digits identify a float uniquely, so the printed arguments can be pasted
    // back to repeat the case.
    std::printf("[ accuracy ] %-22s %-8s worst %8.4f x 2^-23 (%6.2f ulp) at (%.9g, %.9g)\n", what,
                engine::VariantName(target), units, ulps, a, b);
    EXPECT_LE(units, kBound) << what << " at (" << a << ", " << b << ")";
  }
};

float RandomLogUniform(std::mt19937& rng) {
  // Any sign, any binade from the subnormals to the largest.
  std::uniform_int_distribution<int> exponent(-149, 127);
  std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
  // Drawing the exponent evenly gives tiny and huge values the same weight as those near 1. With
  // exponent -149 the product rounds to 2^-149 or 2^-148, so it does not vanish.
  float const v = std::ldexp(mantissa(rng), exponent(rng));
  return (rng() & 1) ? -v : v;
}

// Deliberately simple single-precision arithmetic without scaling: (1e30, 0) gives infinity,
// because the square overflows, although the modulus fits a float. The tests expect the same from
// the library.
float Magnitude32(float re, float im) { return std::sqrt(re * re + im * im); }

// ---- Edge cases ---------------------------------------------------------------------------------

TEST(Complex, SmallKnownValues) {
  Complex_Float const z[] = {{3, 4}};
  float magnitude = 0, power = 0;
  utility::Magnitude(1, z, &magnitude);
  utility::PowerSpectr(1, z, &power);
  EXPECT_EQ(magnitude, 5.0f);
  EXPECT_EQ(power, 25.0f);

  Complex_Float const two[] = {{0.3f, 0.4f}, {1.0f, 0.4f}};
  float powers[2];
  utility::PowerSpectr(2, two, powers);
  EXPECT_NEAR(powers[0], 0.25f, 1e-7f);
  // Floats near 1.16 are 2^-23, about 1.19e-7, apart, so this tolerance admits only the float
  // nearest to 1.16. Near 0.25 the spacing is finer and a few neighbours pass.
  EXPECT_NEAR(powers[1], 1.16f, 1e-7f);

  double const re[] = {3, -5}, im[] = {4, 12};
  double m[2];
  utility::Magnitude(2, re, im, m);
  EXPECT_EQ(m[0], 5.0);
  EXPECT_EQ(m[1], 13.0);
}

TEST(Complex, CartToPolarOfTheAxes) {
  // Interleaved pairs (3, 4), (-1, 0) and (0, -1). The zero imaginary part of the second is
  // positive, which selects +pi; a negative zero would select -pi.
  float const src[] = {3, 4, -1, 0, 0, -1};
  float magnitude[3], phase[3];
  utility::CartToPolar(3, src, magnitude, phase);
  EXPECT_EQ(magnitude[0], 5.0f);
  EXPECT_EQ(magnitude[1], 1.0f);
  EXPECT_EQ(magnitude[2], 1.0f);
  EXPECT_NEAR(phase[0], std::atan2(4.0, 3.0), 2e-7);
  EXPECT_FLOAT_EQ(phase[1], static_cast<float>(M_PI));
  EXPECT_FLOAT_EQ(phase[2], static_cast<float>(-M_PI / 2));
}

TEST(Complex, PolarToCartOfSmallCases) {
  float const magnitude[] = {2, -1};
  float const phase[] = {static_cast<float>(M_PI / 2), 0};
  float dst[4];
  utility::PolarToCart(2, magnitude, phase, dst);
  // The float nearest to pi/2 is not pi/2, so its cosine is about -4.4e-8 and the doubled result
  // is small but not zero.
  EXPECT_NEAR(dst[0], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(dst[1], 2.0f);
  EXPECT_EQ(dst[2], -1.0f);
  // A magnitude of -1 times sin(0) may give a negative zero, which EXPECT_EQ accepts as equal to
  // 0.
  EXPECT_EQ(dst[3], 0.0f);
}

// The real and imaginary parts move with their bits, NaN payloads included, and nothing else is
// written.
TEST(Complex, RealImagAndRealToComplexMoveTheParts) {
  ForEachVariant([](int64_t) {
    // 7 and 13: tails of more than half a vector (of 8 and 16 lanes), which span two vectors of pairs.
    for (unsigned n : {1u, 7u, 8u, 13u, 33u, 100u}) {
      SCOPED_TRACE(n);
      std::vector<float> const src = testing::RandomWithSpecials<float>(2 * n, 11 + n);
      GuardedBuffer<float> re(n, 4), im(n, 8), back(2 * n, 12);
      utility::Real(n, src.data(), re.data());
      utility::Imag(n, src.data(), im.data());
      // Joins the outputs of the two splits, so back must reproduce src: {x, y} becomes re {x} and
      // im {y}, then {x, y} again.
      utility::RealToComplex(n, re.data(), im.data(), back.data());
      EXPECT_TRUE(re.GuardsIntact() && im.GuardsIntact() && back.GuardsIntact());
      for (unsigned i = 0; i < n; ++i) {
        ASSERT_TRUE(SameBits(re[i], src[2 * i])) << i;
        ASSERT_TRUE(SameBits(im[i], src[2 * i + 1])) << i;
      }
      // Bits are compared because == would reject equal NaNs and would miss a zero that changed
      // its sign.
      for (unsigned i = 0; i < 2 * n; ++i) ASSERT_TRUE(SameBits(back[i], src[i])) << i;
    }
  });
}

// ---- Exact operations: the formula's bits, in every variant ------------------------------------

TEST(Complex, ExactOperationsGiveTheFormulasBits) {
  unsigned const n = 1027;  // a tail after the whole vectors of every width
  std::vector<float> src = testing::RandomWithSpecials<float>(2 * n, 5, -1e6, 1e6);
  std::mt19937 rng(17);
  // An odd step over interleaved pairs hits real and imaginary parts in turn: indices 0, 10, 20
  // are real, 5, 15, 25 imaginary.
  for (unsigned i = 0; i < 2 * n; i += 5) src[i] = RandomLogUniform(rng);  // overflow, subnormals
  std::vector<double> re = testing::RandomWithSpecials<double>(n, 6, -1e150, 1e150);
  std::vector<double> im = testing::RandomWithSpecials<double>(n, 7, -1e-150, 1e-150);
  // The large values start in re and the tiny ones in im. Swapping every third pair gives each
  // input both roles, with squares near 1e300 and 1e-300 still inside the range of double.
  for (unsigned i = 0; i < n; i += 3) std::swap(re[i], im[i]);
  auto const* z = reinterpret_cast<Complex_Float const*>(src.data());
  // The second time the separate destinations of the double magnitude are streamed.
  for (std::size_t stream_bytes : {std::size_t{0}, std::size_t{1024}}) {
    SCOPED_TRACE(stream_bytes);
    // The object needs a name: a temporary would be destroyed at the end of this statement, before
    // the variants run.
    testing::StreamingFrom const streaming(stream_bytes);
    ForEachVariant([&](int64_t) {
      GuardedBuffer<float> magnitude(n, 4), power(n), polar_magnitude(n), phase(n);
      GuardedBuffer<double> m64(n, 8), cpp64(n);
      utility::Magnitude(n, z, magnitude.data());
      utility::PowerSpectr(n, z, power.data());
      utility::CartToPolar(n, src.data(), polar_magnitude.data(), phase.data());
      utility::Magnitude(n, re.data(), im.data(), m64.data());
      utility::cpp::Magnitude(n, re.data(), im.data(), cpp64.data());
      for (auto* b : {&magnitude, &power, &polar_magnitude, &phase}) EXPECT_TRUE(b->GuardsIntact());
      EXPECT_TRUE(m64.GuardsIntact() && cpp64.GuardsIntact());
      for (unsigned i = 0; i < n; ++i) {
        float const a = src[2 * i], b = src[2 * i + 1];
        float const m = Magnitude32(a, b);
        // If the formula gives NaN, any NaN is accepted, because the sign and payload of a
        // computed NaN can depend on the instructions used.
        ASSERT_TRUE(SameBits(magnitude[i], m) || (std::isnan(m) && std::isnan(magnitude[i]))) << i;
        // No allowance for NaN here: the magnitude pass of CartToPolar has to return the very bits
        // of Magnitude.
        ASSERT_TRUE(SameBits(polar_magnitude[i], magnitude[i])) << i;
        float const p = a * a + b * b;
        ASSERT_TRUE(SameBits(power[i], p) || (std::isnan(p) && std::isnan(power[i]))) << i;
        double const m2 = std::sqrt(re[i] * re[i] + im[i] * im[i]);
        ASSERT_TRUE(SameBits(m64[i], m2) || (std::isnan(m2) && std::isnan(m64[i]))) << i;
        ASSERT_TRUE(SameBits(cpp64[i], m64[i]) || (std::isnan(m2) && std::isnan(cpp64[i]))) << i;
      }
    });
  }
}

// ---- Accuracy --------------------------------------------------------------------------------

// Pairs (re, im) that exercise every part of atan2: random, over the whole float range, near the
// axes and the diagonals, tiny over huge, and the special values crossed with each other.
std::vector<float> PhaseSweep() {
  // A flat list of re, im, re, im. Each stage below must append an even number of floats, or all
  // later pairs would shift by one part.
  std::vector<float> v;
  std::vector<float> const wide = testing::RandomValues<float>(2048, 21, -1e6, 1e6);
  v.insert(v.end(), wide.begin(), wide.end());
  std::mt19937 rng(22);
  for (int i = 0; i < 4096; ++i) v.push_back(RandomLogUniform(rng));
  std::uniform_real_distribution<float> unit(-1, 1);
  for (int i = 0; i < 512; ++i) {
    float const x = unit(rng);
    float const near = std::nextafter(x, (i & 1) ? kInf : -kInf);
    // Four pairs: (x, near) and (-near, x) lie one float step off a diagonal, the other two lie
    // close to the real and the imaginary axis. For x = 0.5 and odd i, near is 0.5 + 2^-24.
    v.insert(v.end(), {x, near, -near, x, x, std::ldexp(unit(rng), -30), std::ldexp(unit(rng), -60), x});
  }
  std::vector<float> const specials = testing::SpecialValues<float>();
  for (float a : specials) {
    for (float b : specials) v.insert(v.end(), {a, b});
  }
  return v;
}

TEST(CartToPolarAccuracy, PhaseWithinBoundInEveryVariant) {
  std::vector<float> const src = PhaseSweep();
  unsigned const n = static_cast<unsigned>(src.size() / 2);
  ForEachVariant([&](int64_t target) {
    std::vector<float> magnitude(n), phase(n);
    utility::CartToPolar(n, src.data(), magnitude.data(), phase.data());
    Worst worst_phase{"CartToPolar phase"}, worst_magnitude{"CartToPolar magnitude"};
    for (unsigned i = 0; i < n; ++i) {
      float const re = src[2 * i], im = src[2 * i + 1];
      long double const ref = std::atan2(static_cast<long double>(im), static_cast<long double>(re));
      worst_phase.Add(phase[i], ref, re, im);
      // Units sees no difference between 0 and -0, so the sign, which tells the two sides of the
      // real axis apart, is checked here.
      if (!std::isnan(ref)) ASSERT_EQ(std::signbit(phase[i]), std::signbit(ref)) << re << ", " << im;
      // Against the true modulus wherever the single-precision squares neither overflow nor
      // underflow into the subnormals.
      float const p = re * re + im * im;
      // For example, re = 1e-20 with im = 0 has the subnormal square 1e-40 and is skipped, as is
      // re = 1e20, whose square overflows. NaN fails isfinite and is skipped too.
      if (std::isfinite(p) && p >= std::numeric_limits<float>::min()) {
        long double const h = std::sqrt(static_cast<long double>(re) * re + static_cast<long double>(im) * im);
        worst_magnitude.Add(magnitude[i], h, re, im);
      }
    }
    worst_phase.Report(target);
    worst_magnitude.Report(target);
  });
}

TEST(CartToPolarAccuracy, SpecialValuesOfAtan2) {
  struct Case {
    float re, im, phase;
  };
  float const pi = static_cast<float>(M_PI), half = static_cast<float>(M_PI / 2);
  float const quarter = static_cast<float>(M_PI / 4), three = static_cast<float>(3 * M_PI / 4);
  // Each row is re, im, phase, whereas atan2 takes im first. In {-3e38f, 1e-45f, pi} the quotient
  // im/re underflows to zero, yet the negative real part must still lead to pi. A NaN part wins
  // even over an infinite one.
  Case const cases[] = {
      {0.0f, 0.0f, 0.0f},      {0.0f, -0.0f, -0.0f},    {-0.0f, 0.0f, pi},      {-0.0f, -0.0f, -pi},
      {-1.0f, 0.0f, pi},       {-1.0f, -0.0f, -pi},     {0.0f, 1.0f, half},     {-0.0f, -1.0f, -half},
      {kInf, kInf, quarter},   {-kInf, kInf, three},    {kInf, -kInf, -quarter}, {-kInf, -kInf, -three},
      {kInf, 1.0f, 0.0f},      {-kInf, -1.0f, -pi},     {1.0f, kInf, half},     {1e-45f, -kInf, -half},
      {1e-45f, 1e-45f, quarter}, {-3e38f, 1e-45f, pi},  {kNaN, 0.0f, kNaN},     {1.0f, kNaN, kNaN},
      {kInf, kNaN, kNaN},      {kNaN, kInf, kNaN},
  };
  unsigned const n = sizeof cases / sizeof cases[0];
  std::vector<float> src;
  for (Case const& c : cases) src.insert(src.end(), {c.re, c.im});
  ForEachVariant([&](int64_t) {
    std::vector<float> magnitude(n), phase(n);
    utility::CartToPolar(n, src.data(), magnitude.data(), phase.data());
    for (unsigned i = 0; i < n; ++i) {
      Case const& c = cases[i];
      SCOPED_TRACE(::testing::Message() << "atan2(" << c.im << ", " << c.re << ")");
      if (std::isnan(c.phase)) {
        EXPECT_TRUE(std::isnan(phase[i])) << phase[i];
      } else {
        EXPECT_FLOAT_EQ(phase[i], c.phase);
        // EXPECT_FLOAT_EQ treats 0 and -0 as equal, so the signed-zero rows depend on this check.
        EXPECT_EQ(std::signbit(phase[i]), std::signbit(c.phase));
      }
    }
  });
}

// Phases that test the reduction: small, up to 10^6, the floats nearest to multiples of pi/2,
// huge ones past the double reduction, subnormals and the special values.
void PhaseCases(std::vector<float>* magnitude, std::vector<float>* phase) {
  std::mt19937 rng(31);
  // Appending to both vectors together keeps them the same length, so that index i is one case in
  // both.
  auto add = [&](float m, float p) {
    magnitude->push_back(m);
    phase->push_back(p);
  };
  std::uniform_real_distribution<float> circle(-M_PI, M_PI), far(M_PI, 1e6), mag(-1e6, 1e6);
  for (int i = 0; i < 1024; ++i) add(mag(rng), circle(rng));
  for (int i = 0; i < 1024; ++i) add(mag(rng), (i & 1) ? far(rng) : -far(rng));
  std::uniform_int_distribution<int> quadrant(1, 1 << 29);
  for (int i = 0; i < 1024; ++i) {
    // The first half keeps k below 700000, for phases up to about 1.1e6. The second half lets k
    // reach 2^29, for phases up to about 8.4e8, still below 2^30.
    long double const k = i < 512 ? quadrant(rng) % 700000 : quadrant(rng);
    // Next to a multiple of pi/2 either the sine or the cosine is almost zero, so a small error in
    // the reduced angle is a large part of the result.
    float const p = static_cast<float>(k * kPiL / 2);
    add(1.0f, p);
    add(1.0f, std::nextafter(p, kInf));
  }
  for (int i = 0; i < 512; ++i) {
    float const p = RandomLogUniform(rng);
    add(mag(rng), p);
  }
  // The neighbours of 2^30 are 2^30 - 64 and 2^30 + 128, because the spacing of floats doubles at
  // that power of two.
  for (float p : {0x1p30f, std::nextafter(0x1p30f, 0.0f), std::nextafter(0x1p30f, kInf), -0x1p30f, 1e20f,
                  3.4e38f, -3.4e38f, 1e-45f, -1e-45f, 1e-38f, 0.0f, -0.0f}) {
    add(1.0f, p);
  }
  for (float m : testing::SpecialValues<float>()) {
    for (float p : testing::SpecialValues<float>()) add(m, p);
  }
}

TEST(PolarToCartAccuracy, WithinBoundForEveryPhaseInEveryVariant) {
  std::vector<float> magnitude, phase;
  PhaseCases(&magnitude, &phase);
  unsigned const n = static_cast<unsigned>(phase.size());
  ForEachVariant([&](int64_t target) {
    GuardedBuffer<float> dst(2 * n, 4);
    utility::PolarToCart(n, magnitude.data(), phase.data(), dst.data());
    EXPECT_TRUE(dst.GuardsIntact());
    Worst worst_re{"PolarToCart re"}, worst_im{"PolarToCart im"};
    for (unsigned i = 0; i < n; ++i) {
      long double const m = magnitude[i], p = phase[i];
      // Special values follow from the arithmetic: infinite m with p = 0 expects infinity here and
      // NaN for the imaginary part, as infinity times zero is NaN. Widening m and p is exact, so
      // the reference uses the very phase the library received.
      worst_re.Add(dst[2 * i], m * std::cos(p), magnitude[i], phase[i]);
      worst_im.Add(dst[2 * i + 1], m * std::sin(p), magnitude[i], phase[i]);
    }
    worst_re.Report(target);
    worst_im.Report(target);
  });
}

// A NaN in the last element reaches only the outputs of the last element.
TEST(Complex, NaNInTheLastElementStaysThere) {
  // A multiple of the power-of-two vector widths up to 1024, so the last element shares a whole
  // vector with its neighbours, where a NaN could spread.
  unsigned const n = 1024;
  std::vector<float> src = testing::RandomValues<float>(2 * n, 41, -1e6, 1e6);
  std::vector<float> magnitude = testing::RandomValues<float>(n, 42, -1e6, 1e6);
  std::vector<float> phase = testing::RandomValues<float>(n, 43, M_PI, 1e6);
  ForEachVariant([&](int64_t) {
    for (int part = 0; part < 2; ++part) {
      // Fresh copies for each part; otherwise the NaN of the first round would still be present in
      // the second.
      std::vector<float> s = src, m = magnitude, p = phase;
      // Part 0 spoils the last real part and the last phase, part 1 the last imaginary part and
      // the last magnitude. Either one must turn both outputs of that element into NaN.
      s[2 * n - 2 + part] = kNaN;
      (part ? m : p)[n - 1] = kNaN;
      std::vector<float> abs(n), mag(n), arg(n), cart(2 * n);
      utility::Magnitude(n, reinterpret_cast<Complex_Float const*>(s.data()), abs.data());
      utility::CartToPolar(n, s.data(), mag.data(), arg.data());
      utility::PolarToCart(n, m.data(), p.data(), cart.data());
      for (unsigned i = 0; i + 1 < n; ++i) {
        ASSERT_FALSE(std::isnan(abs[i]) || std::isnan(mag[i]) || std::isnan(arg[i])) << i;
        ASSERT_FALSE(std::isnan(cart[2 * i]) || std::isnan(cart[2 * i + 1])) << i;
      }
      EXPECT_TRUE(std::isnan(abs[n - 1]) && std::isnan(mag[n - 1]) && std::isnan(arg[n - 1]));
      EXPECT_TRUE(std::isnan(cart[2 * n - 2]) && std::isnan(cart[2 * n - 1]));
    }
  });
}

// ---- The library's own magnitude ---------------------------------------------------------------

TEST(CppMagnitude, InPlaceGivesTheSameBitsAsApart) {
  for (unsigned n : {1u, 2u, 3u, 4u, 5u, 8u, 31u, 64u}) {
    SCOPED_TRACE(n);
    // Squares of values near 1e200 overflow to infinity and those near 1e-160 drop into the
    // subnormals, so the in-place runs also cover the ends of the range.
    std::vector<double> const re = testing::RandomWithSpecials<double>(n, 50 + n, -1e200, 1e200);
    std::vector<double> const im = testing::RandomWithSpecials<double>(n, 60 + n, -1e-160, 1e-160);
    GuardedBuffer<double> apart(n);
    utility::cpp::Magnitude(n, re.data(), im.data(), apart.data());
    EXPECT_TRUE(apart.GuardsIntact());
    // Each in-place run overwrites its own copy, so the two runs cannot disturb each other or the
    // inputs used for expected.
    std::vector<double> over_re = re, over_im = im;
    utility::cpp::Magnitude(n, over_re.data(), im.data(), over_re.data());
    utility::cpp::Magnitude(n, re.data(), over_im.data(), over_im.data());
    for (unsigned i = 0; i < n; ++i) {
      // Starting with im does not change the bits, since floating-point addition is commutative;
      // only the payload of a NaN can depend on the order.
      double const expected = std::sqrt(im[i] * im[i] + re[i] * re[i]);
      ASSERT_TRUE(SameBits(apart[i], expected) || (std::isnan(expected) && std::isnan(apart[i]))) << i;
      ASSERT_TRUE(SameBits(over_re[i], apart[i]) || std::isnan(expected)) << i;
      ASSERT_TRUE(SameBits(over_im[i], apart[i]) || std::isnan(expected)) << i;
    }
  }
}

TEST(CppMagnitude, OverflowingSquaresGiveInfinity) {
  // The true moduli, about 1e200, 5e-200 and 1.4e155, all fit a double. The squares do not: 1e400
  // and 1e310 overflow, and 9e-400 and 16e-400 become zero.
  double const re[] = {1e200, 3e-200, -1e155};
  double const im[] = {1.0, 4e-200, 1e155};
  double dst[3];
  utility::cpp::Magnitude(3, re, im, dst);
  EXPECT_EQ(dst[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ(dst[1], 0.0);  // both squares underflow
  EXPECT_EQ(dst[2], std::numeric_limits<double>::infinity());
}

// ---- Hostile arguments -------------------------------------------------------------------------

// Each operation with its pointer arguments; CartToPolar's magnitude and phase passes run on
// their own, so only a null source refuses the whole call.
std::vector<testing::Refusal> Refusals() {
  using testing::As;
  // The number after each name is how many entries of p the lambda reads, so it must change
  // together with the indices used there.
  return {
      {"Magnitude(Complex_Float)", 2,
       [](unsigned n, void* const* p) { utility::Magnitude(n, As<Complex_Float>(p[0]), As<float>(p[1])); }},
      {"Magnitude(double)", 3,
       [](unsigned n, void* const* p) { utility::Magnitude(n, As<double>(p[0]), As<double>(p[1]), As<double>(p[2])); }},
      {"PowerSpectr", 2,
       [](unsigned n, void* const* p) { utility::PowerSpectr(n, As<Complex_Float>(p[0]), As<float>(p[1])); }},
      {"CartToPolar", 3,
       [](unsigned n, void* const* p) { utility::CartToPolar(n, As<float>(p[0]), As<float>(p[1]), As<float>(p[2])); },
       0.0, 1u},
      {"PolarToCart", 3,
       [](unsigned n, void* const* p) { utility::PolarToCart(n, As<float>(p[0]), As<float>(p[1]), As<float>(p[2])); }},
      {"Real", 2, [](unsigned n, void* const* p) { utility::Real(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Imag", 2, [](unsigned n, void* const* p) { utility::Imag(n, As<float>(p[0]), As<float>(p[1])); }},
      {"RealToComplex", 3,
       [](unsigned n, void* const* p) { utility::RealToComplex(n, As<float>(p[0]), As<float>(p[1]), As<float>(p[2])); }},
  };
}

TEST(ComplexHostile, RefusedCallsWriteNothing) { testing::ExpectRefusals(Refusals()); }

TEST(ComplexHostile, CartToPolarRunsEachPassWithItsOwnChecks) {
  unsigned const n = 9;
  std::vector<float> const src = testing::RandomValues<float>(2 * n, 70);
  GuardedBuffer<float> magnitude(n), phase(n);
  // Each call leaves out one destination, and the loop below proves that the other pass still
  // filled its own.
  utility::CartToPolar(n, src.data(), nullptr, phase.data());
  EXPECT_TRUE(phase.GuardsIntact());
  utility::CartToPolar(n, src.data(), magnitude.data(), nullptr);
  EXPECT_TRUE(magnitude.GuardsIntact());
  for (unsigned i = 0; i < n; ++i) {
    EXPECT_EQ(magnitude[i], Magnitude32(src[2 * i], src[2 * i + 1])) << i;
    // Both sides are single-precision results, so the tolerance leaves room for the rounding of
    // each; floats near pi are about 2.4e-7 apart.
    EXPECT_NEAR(phase[i], std::atan2(src[2 * i + 1], src[2 * i]), 1e-6) << i;
  }
}

TEST(ComplexHostile, CppMagnitudeOfNothingReadsNothing) {
  // With a count of zero, null pointers must be accepted; touching any of them would crash the
  // test. The second call repeats this with real buffers, where a stray write would show.
  utility::cpp::Magnitude(0, nullptr, nullptr, nullptr);
  GuardedBuffer<double> re(4), im(4), dst(4);
  utility::cpp::Magnitude(0, re.data(), im.data(), dst.data());
  EXPECT_TRUE(re.Untouched() && im.Untouched() && dst.Untouched());
}

}  // namespace
}  // namespace velsig
