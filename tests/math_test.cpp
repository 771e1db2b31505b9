// Element-wise functions: the documented special values, the accuracy of the logarithms and the
// exponential against a long double reference in every variant, bit-exact results of the exact
// operations in every variant, and refused calls that write nothing.
#include <velsig/utility.h>

#include "engine/math.h"
#include "support/bits.h"
#include "support/elementwise.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/streaming.h"
#include "support/refusals.h"
#include "support/variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace velsig {
namespace {

namespace u = utility;
using testing::BitsOf;
using testing::DoubleFromBits;
using testing::ExpectElementwise;
using testing::FloatFromBits;
using testing::ForEachVariant;
using testing::GuardedBuffer;
using testing::SameBits;

constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kInf = std::numeric_limits<double>::infinity();

template <typename T>
std::string Show(std::vector<T> const& v) {
  std::string s = "{";
  for (T x : v) s += " " + std::to_string(static_cast<double>(x));
  return s + " }";
}

// ---- Special values and documented results ----------------------------------------------------

TEST(Abs, ClearsTheSignBitOnly) {
  // The pattern is a sign bit, an all-ones exponent, the quiet bit and a payload of 0x15; clearing
  // the top bit alone gives 0x7FC00015. Results are compared as bits because a NaN never equals
  // itself and -0 equals 0.
  uint32_t const negative_nan_bits = 0xFFC00015u;
  std::vector<float> const in = {-0.0f, -2.5f, kInfF, -kInfF, FloatFromBits(negative_nan_bits), 3.0f};
  std::vector<uint32_t> const expected = {0, BitsOf(2.5f), BitsOf(kInfF), BitsOf(kInfF), 0x7FC00015u, BitsOf(3.0f)};
  ForEachVariant([&](int64_t) {
    std::vector<float> out(in.size());
    u::Abs(static_cast<unsigned>(in.size()), in.data(), out.data());
    std::vector<float> x = in;
    u::Abs_InPlace(static_cast<unsigned>(x.size()), x.data());
    for (std::size_t i = 0; i < in.size(); ++i) {
      EXPECT_EQ(BitsOf(out[i]), expected[i]) << i;
      EXPECT_EQ(BitsOf(x[i]), expected[i]) << i;
    }
    std::vector<double> d = {-0.0, -2.5, -kInf, DoubleFromBits(0xFFF8000000000015ull)};
    u::Abs_InPlace(static_cast<unsigned>(d.size()), d.data());
    EXPECT_TRUE(SameBits(d[0], 0.0));
    EXPECT_EQ(d[1], 2.5);
    EXPECT_EQ(d[2], kInf);
    uint64_t nan_bits;
    std::memcpy(&nan_bits, &d[3], sizeof nan_bits);
    EXPECT_EQ(nan_bits, 0x7FF8000000000015ull);
  });
}

// 1e20 squared is 1e40, beyond FLT_MAX (about 3.4e38), and must become infinity. The vector
// comparison treats -0 and 0 as equal, so the sign of the squared -0 needs its own check.
TEST(Sqr, SquaresWithOverflowAndNaN) {
  std::vector<float> const in = {-3.0f, 0.5f, 1e20f, -0.0f};
  std::vector<float> out(in.size());
  u::Sqr(static_cast<unsigned>(in.size()), in.data(), out.data());
  EXPECT_EQ(out, (std::vector<float>{9.0f, 0.25f, kInfF, 0.0f}));
  EXPECT_FALSE(std::signbit(out[3]));
}

// Each float logarithm, under the name of its export.
struct FloatLog {
  char const* name;
  void (*run)(unsigned int, float const*, float*);
  // With k = 11 the formula gives 2^12 = 4096, with k = 21 it gives 4. The accuracy test holds the
  // worst error of each sweep against this number.
  double bound_ulp;  // class k: 2^(23 - k) units in the last place
};
// The rows share the shape (count, source, destination), so a logarithm added here is picked up by
// both the special value test and the accuracy test.
FloatLog const kFloatLogs[] = {
    {"Ln", [](unsigned n, float const* a, float* d) { u::Ln(n, a, d); }, 4.0},
    {"Ln_InPlace",
     [](unsigned n, float const* a, float* d) {
       // Only the copy is overwritten, so the caller's const input survives for the next row.
       std::copy(a, a + n, d);
       u::Ln_InPlace(n, d);
     },
     4.0},
    {"Ln_Prec11", u::Ln_Prec11, 4096.0},
    {"Ln_Prec21", u::Ln_Prec21, 4.0},
    {"Ln_Prec24", u::Ln_Prec24, 1.0},
};

// Results are checked by index, so the inputs and the expectations must change together. SameBits
// on the first result demands +0 for log(1), which a plain comparison would not tell from -0. The
// tolerance at the smallest subnormal has to cover the coarsest row: 4096 ulp near 103, where
// floats lie 2^-17 apart, are 2^-5 = 0.03125, just inside 0.05.
TEST(Ln, SpecialValues) {
  float const nan = std::numeric_limits<float>::quiet_NaN();
  // -FLT_MIN is the negative normal closest to zero: it must give NaN and not be taken for a zero,
  // which would give -infinity.
  std::vector<float> const in = {1.0f, 0.0f, -0.0f, -1.0f, kInfF, -kInfF, nan, -FLT_MIN, std::numeric_limits<float>::denorm_min()};
  ForEachVariant([&](int64_t) {
    for (FloatLog const& f : kFloatLogs) {
      SCOPED_TRACE(f.name);
      std::vector<float> out(in.size());
      f.run(static_cast<unsigned>(in.size()), in.data(), out.data());
      EXPECT_TRUE(SameBits(out[0], 0.0f)) << out[0];
      EXPECT_EQ(out[1], -kInfF);
      EXPECT_EQ(out[2], -kInfF);  // the logarithm of -0 is that of +0
      EXPECT_TRUE(std::isnan(out[3]));
      EXPECT_EQ(out[4], kInfF);
      EXPECT_TRUE(std::isnan(out[5]));
      EXPECT_TRUE(std::isnan(out[6]));
      EXPECT_TRUE(std::isnan(out[7]));
      EXPECT_NEAR(out[8], -103.27893f, 0.05f);  // log(2^-149), a subnormal argument
    }
    std::vector<double> const din = {1.0, 0.0, -0.0, -1.0, kInf, -kInf, std::nan(""), 4.9406564584124654e-324};
    std::vector<double> dout(din.size());
    u::Ln(static_cast<unsigned>(din.size()), din.data(), dout.data());
    EXPECT_TRUE(SameBits(dout[0], 0.0));
    EXPECT_EQ(dout[1], -kInf);
    EXPECT_EQ(dout[2], -kInf);
    EXPECT_TRUE(std::isnan(dout[3]));
    EXPECT_EQ(dout[4], kInf);
    EXPECT_TRUE(std::isnan(dout[5]));
    EXPECT_TRUE(std::isnan(dout[6]));
    EXPECT_NEAR(dout[7], -744.44007192138126, 1e-12);
  });
}

// The engine functions return a status and take (source, destination, count), where the exports
// take the count first. In {0, -1, 0} zeros stand on both sides of the negative argument, so
// reporting just the first or the last problem would not pass.
TEST(Ln, WarningsStillWriteTheOutput) {
  struct Case {
    std::vector<float> in;
    engine::Status status;
  } const cases[] = {
      {{2.0f, 1.0f}, engine::kNoErr},
      {{2.0f, 0.0f, 3.0f}, engine::kLnZeroArg},
      {{-0.0f}, engine::kLnZeroArg},
      {{2.0f, -1.0f}, engine::kLnNegArg},
      {{0.0f, -1.0f, 0.0f}, engine::kLnNegArg},  // the negative argument wins
      {{std::nanf("")}, engine::kNoErr},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(Show(c.in));
    auto const n = static_cast<int32_t>(c.in.size());
    for (auto ln : {engine::LnBits11, engine::LnBits21, engine::LnBits24}) {
      // 42 marks an unwritten output. No case has it as its first result: log 2 is about 0.69, and
      // infinities and NaN differ from it too.
      std::vector<float> out(c.in.size(), 42.0f);
      EXPECT_EQ(ln(c.in.data(), out.data(), n), c.status);
      EXPECT_NE(out[0], 42.0f);
    }
    std::vector<double> din(c.in.begin(), c.in.end());
    std::vector<double> dout(din.size(), 42.0);
    EXPECT_EQ(engine::Ln(din.data(), dout.data(), n), c.status);
    EXPECT_NE(dout[0], 42.0);
  }
}

TEST(ExpPrec11, SpecialValuesAndRangeEnds) {
  // This float is about 88.7228317. The next one up is 88.7228394, above 128 * ln 2 = 88.7228391,
  // so its exponential passes 2^128 and must be infinity. At the argument itself the exact result
  // is only about 124 ulp below 2^128, so an approximation that much too high would overflow.
  float const largest_finite_argument = 88.72283f;  // e^x rounds to FLT_MAX
  // -104 lies below ln(2^-150), about -103.97, the logarithm of half the smallest subnormal, so
  // its result rounds to 0. -87.5 lies just below ln(2^-126), about -87.34, so its result is
  // subnormal.
  std::vector<float> const in = {0.0f,  -0.0f,    kInfF, -kInfF, std::nanf(""), 89.0f,
                                 largest_finite_argument, std::nextafter(largest_finite_argument, kInfF),
                                 -104.0f, -87.5f, 1.0f};
  ForEachVariant([&](int64_t) {
    std::vector<float> out(in.size());
    u::Exp_Prec11(static_cast<unsigned>(in.size()), in.data(), out.data());
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], kInfF);
    EXPECT_TRUE(SameBits(out[3], 0.0f));
    EXPECT_TRUE(std::isnan(out[4]));
    EXPECT_EQ(out[5], kInfF);
    EXPECT_TRUE(std::isfinite(out[6]));
    EXPECT_GT(out[6], 3.39e38f);
    EXPECT_EQ(out[7], kInfF);
    EXPECT_EQ(out[8], 0.0f);
    EXPECT_GT(out[9], 0.0f);  // a subnormal result, not flushed
    EXPECT_LT(out[9], FLT_MIN);
    EXPECT_NEAR(out[10], 2.7182817f, 2.7182817f / 2048);
  });
}

// ---- Accuracy against long double ------------------------------------------------------------

// Error in units in the last place of the float nearest to y (subnormal spacing below FLT_MIN);
// exact results beyond the float range count as infinities.
double UlpError(float r, long double y) {
  // The constant is 2^128 - 2^103, halfway between FLT_MAX and 2^128. Rounding to nearest sends
  // that tie to the even side, which is infinity, so the comparison includes equality.
  if (std::fabs(y) >= 0x1.ffffffp127L) y = y > 0 ? INFINITY : -INFINITY;
  if (std::isnan(y) || std::isinf(y)) {
    bool const same = std::isnan(y) ? std::isnan(r) : r == static_cast<float>(y);
    return same ? 0.0 : INFINITY;
  }
  if (!std::isfinite(r)) return INFINITY;
  // For y = 0 frexp is skipped and the start value leads to the subnormal spacing 2^-149.
  // Otherwise a float in [2^(e-1), 2^e) has spacing 2^(e-24): y = 1 gives e = 1 and 2^-23. Below
  // FLT_MIN the spacing stops shrinking, so y = 2^-130 gives e = -129, and -153 is raised to -149.
  int e = -149;
  if (y != 0) std::frexp(std::fabs(y), &e);  // |y| in [2^(e-1), 2^e)
  long double const ulp = std::ldexp(1.0L, std::max(e - 24, -149));
  return static_cast<double>(std::fabs(static_cast<long double>(r) - y) / ulp);
}

// A sparse but broad sample of every float, the values around 1, the subnormals, the ends of the
// range and the special values.
std::vector<float> FloatSweep() {
  std::vector<float> v;
  // The counter is 64 bits wide because a 32-bit one would wrap before 2^32 and never end the
  // loop. The stride is 15 less than 2^16, so the low half of the pattern moves with each step; a
  // stride of 65536 would leave it zero.
  for (uint64_t bits = 0; bits < (uint64_t{1} << 32); bits += 65521) v.push_back(FloatFromBits(static_cast<uint32_t>(bits)));
  for (int i = -3000; i <= 3000; ++i) v.push_back(FloatFromBits(static_cast<uint32_t>(0x3F800000 + i)));
  for (uint32_t bits = 1; bits < 0x00800000u; bits += 4099) v.push_back(FloatFromBits(bits));
  for (uint32_t i = 0; i < 2000; ++i) {
    v.push_back(FloatFromBits(0x7F7FFFFFu - i));  // up to FLT_MAX
    v.push_back(FloatFromBits(0x00800000u + i));  // from FLT_MIN
    v.push_back(FloatFromBits(0x3F3504F3u - 1000 + i));  // around sqrt(1/2), where the reduction switches
  }
  for (float s : testing::SpecialValues<float>()) v.push_back(s);
  return v;
}

// Arguments of the exponential: the bit patterns of the interesting range [-110, 110], the values
// near 0 and around the ends of the range.
std::vector<float> ExpSweep() {
  std::vector<float> v;
  for (uint64_t bits = 0; bits < (uint64_t{1} << 32); bits += 16411) {
    float const x = FloatFromBits(static_cast<uint32_t>(bits));
    // The first test is negated so that NaN, for which every ordered comparison is false, is
    // dropped as well. Arguments below 1e-30 in size, zero among them, are dropped too, since e^x
    // rounds to 1 for all of them.
    if (!(std::fabs(x) < 110.0f) || std::fabs(x) < 1e-30f) continue;
    v.push_back(x);
  }
  // 88.72283 is where results overflow, -87.33655 is ln(2^-126), where they turn subnormal, and
  // -103.97208 is ln(2^-150), below which they round to 0.
  for (float end : {88.72283f, -87.33655f, -103.97208f, -86.0f, 86.0f, 1e-7f, -1e-7f}) {
    uint32_t const bits = BitsOf(end);
    for (uint32_t i = 0; i < 400; ++i) v.push_back(FloatFromBits(bits - 200 + i));
  }
  for (float s : testing::SpecialValues<float>()) v.push_back(s);
  return v;
}

struct Worst {
  double error = 0;
  double at = 0;
};

// Applies the error function to each output and its reference by index, so both vectors must be as
// long as the inputs. Equal errors keep the earlier input.
template <typename T, class Error>
Worst WorstError(std::vector<T> const& in, std::vector<T> const& out, std::vector<long double> const& ref, Error error) {
  Worst w;
  for (std::size_t i = 0; i < in.size(); ++i) {
    double const e = error(out[i], ref[i]);
    if (!(e <= w.error)) w = {e, static_cast<double>(in[i])};
  }
  return w;
}

void Report(char const* name, int64_t target, Worst w, double bound, char const* unit) {
  std::printf("[accuracy] %-12s %-7s worst %.4g %s at %.9g (bound %g)\n", name, engine::VariantName(target), w.error,
              unit, w.at, bound);
}

long double LogReference(float x) { return x == 0 ? -INFINITY : std::log(static_cast<long double>(x)); }

TEST(Accuracy, FloatLogarithms) {
  std::vector<float> const in = FloatSweep();
  std::vector<long double> ref(in.size());
  std::transform(in.begin(), in.end(), ref.begin(), LogReference);
  ForEachVariant([&](int64_t target) {
    for (FloatLog const& f : kFloatLogs) {
      std::vector<float> out(in.size());
      f.run(static_cast<unsigned>(in.size()), in.data(), out.data());
      Worst const w = WorstError(in, out, ref, UlpError);
      Report(f.name, target, w, f.bound_ulp, "ulp");
      EXPECT_LE(w.error, f.bound_ulp) << f.name << " at " << w.at;
    }
  });
}

// For a normal result 4096 ulp are a relative error of 2^-11 at most. For subnormal results the
// spacing is fixed at 2^-149, so the bound becomes an absolute 2^-137, and flushing a larger
// subnormal result to 0 fails.
TEST(Accuracy, ExpPrec11) {
  std::vector<float> const in = ExpSweep();
  std::vector<long double> ref(in.size());
  std::transform(in.begin(), in.end(), ref.begin(), [](float x) { return std::exp(static_cast<long double>(x)); });
  ForEachVariant([&](int64_t target) {
    std::vector<float> out(in.size());
    u::Exp_Prec11(static_cast<unsigned>(in.size()), in.data(), out.data());
    Worst const w = WorstError(in, out, ref, UlpError);
    Report("Exp_Prec11", target, w, 4096, "ulp");
    EXPECT_LE(w.error, 4096.0) << "at " << w.at;
  });
}

// Relative error in units of 2^-52; special values must match exactly.
double RelativeError52(double r, long double y) {
  if (std::isnan(y) || std::isinf(y)) {
    bool const same = std::isnan(y) ? std::isnan(r) : r == static_cast<double>(y);
    return same ? 0.0 : INFINITY;
  }
  // log(1) is exactly 0, where a relative error would divide by zero, so only a zero of either
  // sign passes.
  if (y == 0) return r == 0 ? 0.0 : INFINITY;
  return static_cast<double>(std::fabs((static_cast<long double>(r) - y) / y) * 0x1p52L);
}

TEST(Accuracy, DoubleLogarithm) {
  std::vector<double> in;
  // The step of 2^48 puts i into the top 16 bits, so the samples take every sign, every exponent
  // and every setting of the four leading fraction bits. The rest of the product, at most 65535 *
  // 0xF01, and i >> 3 stay far below 2^48 and only vary the low bits.
  for (uint64_t i = 0; i < 65536; ++i) in.push_back(DoubleFromBits(i * 0x0001000000000F01ull + (i >> 3)));
  for (int i = -3000; i <= 3000; ++i) in.push_back(DoubleFromBits(static_cast<uint64_t>(0x3FF0000000000000ll + i)));
  for (int i = 0; i < 3000; ++i) in.push_back(std::nextafter(1.0, 2.0) + i * 1e-6);  // near 1, not adjacent
  // The step is just under 2^52 / 800. So i up to 800 gives subnormals, and the larger values go
  // on into the smallest normal numbers, up to a pattern of about 3.75 * 2^52.
  for (uint64_t i = 1; i < 3000; ++i) in.push_back(DoubleFromBits(i * 0x0000051EB851EB85ull));  // subnormals
  for (uint64_t i = 0; i < 2000; ++i) {
    in.push_back(DoubleFromBits(0x7FEFFFFFFFFFFFFFull - i * 977));
    in.push_back(DoubleFromBits(0x3FE6A09E667F3BCDull - 1000 * 4099 + i * 4099));
  }
  for (double s : testing::SpecialValues<double>()) in.push_back(s);
  std::vector<long double> ref(in.size());
  std::transform(in.begin(), in.end(), ref.begin(),
                 [](double x) { return x == 0 ? -INFINITY : std::log(static_cast<long double>(x)); });
  ForEachVariant([&](int64_t target) {
    std::vector<double> out(in.size());
    u::Ln(static_cast<unsigned>(in.size()), in.data(), out.data());
    Worst const w = WorstError(in, out, ref, RelativeError52);
    Report("Ln (double)", target, w, 100, "x 2^-52");
    EXPECT_LE(w.error, 100.0) << "at " << w.at;
  });
}

// ---- Reversal ---------------------------------------------------------------------------------

TEST(Flip, DocumentedCases) {
  std::vector<float> x = {1, 2, 3, 4, 5};
  u::Flip_InPlace(5, x.data());
  EXPECT_EQ(x, (std::vector<float>{5, 4, 3, 2, 1}));
  std::vector<double> one = {7.5};
  u::Flip_InPlace(1, one.data());
  EXPECT_EQ(one[0], 7.5);
}

template <typename T>
void ExpectFlipEverywhere() {
  ForEachVariant([&](int64_t) {
    // Takes each length from 1 to 40 and then 69: at 40 the step becomes 29, and 98 ends the loop.
    for (std::size_t n = 1; n <= 70; n += (n < 40 ? 1 : 29)) {
      SCOPED_TRACE(n);
      std::vector<T> const in = testing::RandomWithSpecials<T>(n, static_cast<uint32_t>(n));
      std::vector<T> expected(in.rbegin(), in.rend());
      GuardedBuffer<T> src(n, sizeof(T)), dst(n, 2 * sizeof(T)), both(n, 3 * sizeof(T));  // off the vector alignment
      std::copy(in.begin(), in.end(), src.data());
      std::copy(in.begin(), in.end(), both.data());
      u::Flip(static_cast<unsigned>(n), src.data(), dst.data());
      u::Flip_InPlace(static_cast<unsigned>(n), both.data());
      EXPECT_TRUE(dst.GuardsIntact() && both.GuardsIntact());
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(SameBits(dst[i], expected[i])) << i;
        ASSERT_TRUE(SameBits(both[i], expected[i])) << i;
        ASSERT_TRUE(SameBits(src[i], in[i])) << i;
      }
      // The out-of-place form given one buffer twice reverses in place too.
      u::Flip(static_cast<unsigned>(n), src.data(), src.data());
      // The source now holds the reversed values, so its check against the input had to come
      // before that call. An ASSERT returns from the lambda only, so a failure ends this pass and
      // not the whole test.
      for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(SameBits(src[i], expected[i])) << i;
    }
  });
}

TEST(Flip, EveryLengthInEveryVariant) {
  ExpectFlipEverywhere<float>();
  ExpectFlipEverywhere<double>();
}


// ---- Shift and scale --------------------------------------------------------------------------

TEST(Normalize, DocumentedCases) {
  std::vector<float> const a = {3, 5};
  std::vector<float> dst = {9, 9};
  u::Normalize(2, a.data(), dst.data(), 1.0f, 2.0f);
  EXPECT_EQ(dst, (std::vector<float>{1, 2}));
  // Zero and subnormals of either sign are refused without a write. nextafter gives the largest
  // subnormal, one step under the smallest accepted divisor.
  for (float divisor : {0.0f, -0.0f, 1e-40f, -1e-40f, std::nextafter(FLT_MIN, 0.0f)}) {
    std::vector<float> untouched = {9, 9};
    u::Normalize(2, a.data(), untouched.data(), 1.0f, divisor);
    EXPECT_EQ(untouched, (std::vector<float>{9, 9})) << divisor;
  }
  // The smallest normal divisor is accepted; its reciprocal 2^126 is finite.
  u::Normalize(2, a.data(), dst.data(), 3.0f, FLT_MIN);
  EXPECT_EQ(dst, (std::vector<float>{0.0f, 0x1p127f}));
  // The reciprocal is rounded once, then the product: 5 * fl(1/3) is one ulp above fl(5/3).
  std::vector<float> const five = {5};
  u::Normalize(1, five.data(), dst.data(), 0.0f, 3.0f);
  EXPECT_EQ(dst[0], std::nextafter(5.0f / 3.0f, 2.0f));
  // A NaN divisor is not refused like a small one; it is used and the output becomes NaN.
  u::Normalize(1, five.data(), dst.data(), 0.0f, std::nanf(""));
  EXPECT_TRUE(std::isnan(dst[0]));

  std::vector<double> const da = {3, 5};
  std::vector<double> ddst = {9, 9};
  u::Normalize(2, da.data(), ddst.data(), 1.0, 0x1p-1023);  // subnormal divisor: refused
  EXPECT_EQ(ddst, (std::vector<double>{9, 9}));
  u::Normalize(2, da.data(), ddst.data(), 1.0, 2.0);
  EXPECT_EQ(ddst, (std::vector<double>{1, 2}));
}

// ---- Exact operations: every variant gives the plainly computed result ------------------------

template <typename T>
void ExpectExactOperations() {
  std::vector<T> const pool = testing::Pool<T>({T(0), T(0.5), T(2.5), std::numeric_limits<T>::min()});
  ExpectElementwise<T>("Abs", pool, [](unsigned n, T const* a, T* d) { u::Abs(n, a, d); },
                       [](T x) { return std::copysign(x, T(1)); }, true);
  ExpectElementwise<T>("Abs_InPlace", pool, testing::InPlace([](unsigned n, T* x) { u::Abs_InPlace(n, x); }),
                       [](T x) { return std::copysign(x, T(1)); }, true);
  // The smallest normal divisor is the edge of the accepted range and has a finite reciprocal. An
  // infinite divisor has the reciprocal 0, so finite elements give a signed zero and infinite ones
  // NaN.
  for (T divisor : {T(3), T(-0.7), std::numeric_limits<T>::min(), std::numeric_limits<T>::infinity()}) {
    T const offset = T(0.25);
    // The reference must multiply by the rounded reciprocal. With (x - offset) / divisor it would
    // differ in the last bit for some elements, such as 5 with divisor 3 and no offset.
    T const r = T(1) / divisor;
    ExpectElementwise<T>("Normalize", pool, [=](unsigned n, T const* a, T* d) { u::Normalize(n, a, d, offset, divisor); },
                         [=](T x) { return (x - offset) * r; });
  }
}

// Destinations apart from their source are written with streaming stores from this size on.
TEST(MathExact, SameResultWhenStreamed) {
  testing::StreamingFrom const streaming(256);
  ExpectExactOperations<float>();
  ExpectExactOperations<double>();
}

TEST(MathExact, SameResultInEveryVariant) {
  ExpectExactOperations<float>();
  ExpectExactOperations<double>();
  // The largest float whose square is finite is about 1.84e19, so 1e19 gives 1e38 and 2e19 gives
  // infinity.
  std::vector<float> const pool = testing::Pool<float>({1.0f, 0.5f, 1e19f, 2e19f});
  ExpectElementwise<float>("Sqr", pool, [](unsigned n, float const* a, float* d) { u::Sqr(n, a, d); },
                           [](float x) { return x * x; });
}

// ---- Statuses of the engine operations --------------------------------------------------------

TEST(MathStatus, Refusals) {
  float x[2] = {0.0f, 2.0f};
  double dx[2] = {0.0, 2.0};
  EXPECT_EQ(engine::Normalize(x, x, 2, 0.0f, 1e-39f), engine::kDivByZeroErr);
  EXPECT_EQ(engine::Normalize(dx, dx, 2, 0.0, -0.0), engine::kDivByZeroErr);
  EXPECT_EQ(engine::LnBits24(x, static_cast<float*>(nullptr), 2), engine::kNullPtrErr);
  EXPECT_EQ(engine::ExpBits11(x, x, 0), engine::kSizeErr);
  EXPECT_EQ(engine::Flip(dx, dx, -1), engine::kSizeErr);
}

// ---- Refused calls write nothing ----------------------------------------------------------------

// Every export: the out-of-place forms take a source and a destination, the in-place forms only
// the buffer they work on.
std::vector<testing::Refusal> Refusals() {
  using testing::As;
  // Each row gives a name, the number of pointers the call reads from p, and the call itself.
  // Offset and divisor of the Normalize rows are valid, so only the count or a null pointer can
  // cause a refusal.
  return {
      {"Abs f32", 2, [](unsigned n, void* const* p) { u::Abs(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Abs f64", 2, [](unsigned n, void* const* p) { u::Abs(n, As<double>(p[0]), As<double>(p[1])); }},
      {"Abs_InPlace f32", 1, [](unsigned n, void* const* p) { u::Abs_InPlace(n, As<float>(p[0])); }},
      {"Abs_InPlace f64", 1, [](unsigned n, void* const* p) { u::Abs_InPlace(n, As<double>(p[0])); }},
      {"Sqr", 2, [](unsigned n, void* const* p) { u::Sqr(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Ln f32", 2, [](unsigned n, void* const* p) { u::Ln(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Ln f64", 2, [](unsigned n, void* const* p) { u::Ln(n, As<double>(p[0]), As<double>(p[1])); }},
      {"Ln_InPlace", 1, [](unsigned n, void* const* p) { u::Ln_InPlace(n, As<float>(p[0])); }},
      {"Ln_Prec11", 2, [](unsigned n, void* const* p) { u::Ln_Prec11(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Ln_Prec21", 2, [](unsigned n, void* const* p) { u::Ln_Prec21(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Ln_Prec24", 2, [](unsigned n, void* const* p) { u::Ln_Prec24(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Exp_Prec11", 2, [](unsigned n, void* const* p) { u::Exp_Prec11(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Flip f32", 2, [](unsigned n, void* const* p) { u::Flip(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Flip f64", 2, [](unsigned n, void* const* p) { u::Flip(n, As<double>(p[0]), As<double>(p[1])); }},
      {"Flip_InPlace f32", 1, [](unsigned n, void* const* p) { u::Flip_InPlace(n, As<float>(p[0])); }},
      {"Flip_InPlace f64", 1, [](unsigned n, void* const* p) { u::Flip_InPlace(n, As<double>(p[0])); }},
      {"Normalize f32", 2, [](unsigned n, void* const* p) { u::Normalize(n, As<float>(p[0]), As<float>(p[1]), 1.0f, 2.0f); }},
      {"Normalize f64", 2,
       [](unsigned n, void* const* p) { u::Normalize(n, As<double>(p[0]), As<double>(p[1]), 1.0, 2.0); }},
  };
}

TEST(MathRefusals, HostileCountsAndNullPointersWriteNothing) { testing::ExpectRefusals(Refusals()); }

TEST(MathRefusals, DivisorsBelowTheNormalRangeWriteNothing) {
  using testing::As;
  // 32 doubles are 256 bytes, room for 16 floats or 16 doubles, so the count and pointers are
  // valid and only the divisor is refused. 1e-310 lies below the smallest normal double, about
  // 2.2e-308.
  GuardedBuffer<double> src(32), dst(32);
  u::Normalize(16, As<float>(src.data()), As<float>(dst.data()), 0.0f, 0.0f);
  u::Normalize(16, As<float>(src.data()), As<float>(dst.data()), 0.0f, -1e-40f);
  u::Normalize(16, As<double>(src.data()), As<double>(dst.data()), 0.0, 1e-310);
  EXPECT_TRUE(src.Untouched() && dst.Untouched());
}

}  // namespace
}  // namespace velsig
