// Thresholds, clamps and limited reciprocals: the documented cases, bit-exact results in every
// variant, and refused calls that write nothing.
#include <velsig/utility.h>

#include "engine/threshold.h"
#include "support/bits.h"
#include "support/elementwise.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/refusals.h"
#include "support/streaming.h"
#include "support/variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace velsig {
namespace {

namespace u = utility;
using testing::ExpectElementwise;
using testing::ForEachVariant;
using testing::GuardedBuffer;
using testing::SameBits;
using testing::SameValue;

constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- Documented cases -------------------------------------------------------------------------

template <typename T>
std::vector<T> Applied(std::vector<T> x, std::function<void(unsigned, T*)> const& op) {
  op(static_cast<unsigned>(x.size()), x.data());
  return x;
}

// T is deduced from got alone, since a braced list takes no part in deduction; that lets callers
// write the expected values as plain lists.
template <typename T>
void ExpectValues(std::vector<T> const& got, std::vector<T> const& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(SameValue(got[i], expected[i])) << i << ": " << got[i] << " vs " << expected[i];
}

// Each list ends in a NaN, which fails both x > level and x < level and so becomes the level: for
// LT with level 0, {-1, 0, 2, NaN} gives {0, 0, 2, 0}.
TEST(Threshold, DocumentedCases) {
  float const nan = std::nanf("");
  ExpectValues(Applied<float>({-1, 0, 2, nan}, [](unsigned n, float* x) { u::Threshold_LT_InPlace(n, x, 0.0f); }),
               {0, 0, 2, 0});
  ExpectValues(Applied<float>({-1, 1, 2, nan}, [](unsigned n, float* x) { u::Threshold_GT_InPlace(n, x, 1.0f); }),
               {-1, 1, 1, 1});
  ExpectValues(Applied<double>({-1, 0, 2, std::nan("")}, [](unsigned n, double* x) { u::Threshold_LT_InPlace(n, x, 0.0); }),
               {0, 0, 2, 0});
  ExpectValues(Applied<double>({-1, 1, 2, std::nan("")}, [](unsigned n, double* x) { u::Threshold_GT_InPlace(n, x, 1.0); }),
               {-1, 1, 1, 1});
}

TEST(InvertThreshold, RealDocumentedCases) {
  ExpectValues(Applied<double>({4, 1, -1, 0, -4}, [](unsigned n, double* x) { u::Invert_Threshold_InPlace(n, x, 2.0); }),
               {0.25, 0.5, -0.5, 0.5, -0.25});
  // With level 0 both zeros must give +inf; a bare 1 / x would give -inf for -0.0.
  ExpectValues(Applied<double>({0, -0.0, 4}, [](unsigned n, double* x) { u::Invert_Threshold_InPlace(n, x, 0.0); }),
               {kInf, kInf, 0.25});
  std::vector<double> const refused = {4, 0, -3};
  ExpectValues(Applied<double>(refused, [](unsigned n, double* x) { u::Invert_Threshold_InPlace(n, x, -1.0); }), refused);
  // A negative zero below the level counts as positive.
  ExpectValues(Applied<float>({-0.0f, 0.0f, 0.1f, -0.1f}, [](unsigned n, float* x) { u::Invert_Threshold_InPlace(n, x, 0.5f); }),
               {2.0f, 2.0f, 2.0f, -2.0f});
  std::vector<float> third = {3.0f};
  u::Invert_Threshold_InPlace(1, third.data(), 0.0f);
  EXPECT_NEAR(third[0], 1.0 / 3.0, 0x1p-23 / 3.0);
}

TEST(InvertThreshold, ComplexDocumentedCases) {
  // 1 / z is (re, -im) / |z|^2. With level 2 the squares are compared with 4: (4, 0) has 16 and
  // gives (4/16, -0/16); (0, 1) has 1 and is scaled by 1 / (1 * 2) to (0, -0.5). Zero parts go
  // through SameBits because == takes -0.0 and 0.0 as equal.
  std::vector<Complex_Double> z = {{4, 0}, {0, 1}, {0, 0}};
  u::Invert_Threshold_InPlace(3, z.data(), 2.0);
  EXPECT_EQ(z[0].re, 0.25);
  EXPECT_TRUE(SameBits(z[0].im, -0.0));
  EXPECT_TRUE(SameBits(z[1].re, 0.0));
  EXPECT_EQ(z[1].im, -0.5);
  EXPECT_EQ(z[2].re, 0.5);
  EXPECT_TRUE(SameBits(z[2].im, 0.0));

  std::vector<Complex_Double> w = {{0, 2}, {0, 0}};
  u::Invert_Threshold_InPlace(2, w.data(), 0.0);
  EXPECT_TRUE(SameBits(w[0].re, 0.0));
  EXPECT_EQ(w[0].im, -0.5);
  EXPECT_EQ(w[1].re, kInf);
  EXPECT_TRUE(SameBits(w[1].im, 0.0));

  // A level whose square underflows counts as 0: z = 0 becomes (+inf, 0), not (1 / level, 0).
  std::vector<Complex_Float> tiny = {{0, 0}, {3, 4}};
  // 1e-30 squared is 1e-60, below the smallest float denormal of about 1.4e-45. (3, 4) gives
  // (3/25, -4/25).
  u::Invert_Threshold_InPlace(2, tiny.data(), 1e-30f);
  EXPECT_EQ(tiny[0].re, kInfF);
  EXPECT_NEAR(tiny[1].re, 0.12f, 1e-7f);
  EXPECT_NEAR(tiny[1].im, -0.16f, 1e-7f);
  // A z that is not 0 becomes 1 / z also where its squared magnitude underflows to 0, as dividing
  // by that 0 gives.
  for (float level : {0.0f, 1e-30f}) {
    std::vector<Complex_Float> underflow = {{-1e-30f, 0}, {0, 1e-30f}, {1e-30f, -1e-30f}};
    // Each squared magnitude is 0 in float, so the scale is 1 / 0 = +inf: a nonzero part becomes
    // an infinity of its sign, with im negated, and a zero part becomes 0 * inf = NaN. (1e-30,
    // -1e-30) thus gives (+inf, +inf).
    u::Invert_Threshold_InPlace(3, underflow.data(), level);
    EXPECT_EQ(underflow[0].re, -kInfF);
    EXPECT_TRUE(std::isnan(underflow[0].im));
    EXPECT_TRUE(std::isnan(underflow[1].re));
    EXPECT_EQ(underflow[1].im, -kInfF);
    EXPECT_EQ(underflow[2].re, kInfF);
    EXPECT_EQ(underflow[2].im, kInfF);
  }
  std::vector<Complex_Double> tiny_double = {{-1e-200, 0}};
  u::Invert_Threshold_InPlace(1, tiny_double.data(), 0.0);
  EXPECT_EQ(tiny_double[0].re, -kInf);
  EXPECT_TRUE(std::isnan(tiny_double[0].im));
  // Below the level the magnitude becomes 1 / level, the phase that of 1 / z.
  std::vector<Complex_Float> small = {{0.3f, 0.4f}};
  // |z| is 0.5, so 1 / (0.5 * 2) = 1 scales the conjugate, and the result (0.3, -0.4) has
  // magnitude 0.5 = 1 / level.
  u::Invert_Threshold_InPlace(1, small.data(), 2.0f);
  EXPECT_NEAR(small[0].re, 0.3f, 1e-7f);
  EXPECT_NEAR(small[0].im, -0.4f, 1e-7f);

  std::vector<Complex_Double> refused = {{1, 2}};
  u::Invert_Threshold_InPlace(1, refused.data(), -1.0);
  EXPECT_EQ(refused[0].re, 1.0);
  EXPECT_EQ(refused[0].im, 2.0);
}

TEST(Trim, DocumentedCases) {
  // NaN is neither below the low limit nor at or below the high one, so it ends as the high limit.
  // Crossed limits, 1 and -1, leave the data alone; equal limits turn every element into that
  // value.
  std::vector<float> const in = {-3, -1, 0.5f, 1, 3, std::nanf("")};
  ExpectValues(Applied<float>(in, [](unsigned n, float* x) { u::Trim(n, x, -1.0f, 1.0f); }), {-1, -1, 0.5f, 1, 1, 1});
  ExpectValues(Applied<float>(in, [](unsigned n, float* x) { u::Trim(n, x, 1.0f, -1.0f); }), in);
  ExpectValues(Applied<float>(in, [](unsigned n, float* x) { u::Trim(n, x, 2.0f, 2.0f); }), {2, 2, 2, 2, 2, 2});
}

// ---- Exact operations: every variant gives the plainly computed result ------------------------

template <typename T>
T PlainInverse(T x, T level) {
  // Needed for level 0: fabs(0) < 0 is false, so -0.0 would fall through to 1 / x and give -inf
  // where +inf is expected.
  if (x == 0) return T(1) / level;
  if (std::fabs(x) < level) return x < 0 ? -T(1) / level : T(1) / level;
  return T(1) / x;
}

template <typename T>
void ExpectExactOperations() {
  std::vector<T> const pool = testing::Pool<T>({T(0), T(0.5), T(2.5), std::numeric_limits<T>::min()});
  // The -0 and NaN levels pin down which operand wins when the comparison fails: x = +0 with level
  // -0 gives -0, and a NaN level makes every expected value NaN, where std::fmax would return a
  // numeric x.
  for (T level : {T(0), -T(0), T(2.5), -std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN()}) {
    ExpectElementwise<T>("Threshold_LT_InPlace", pool,
                         testing::InPlace([level](unsigned n, T* x) { u::Threshold_LT_InPlace(n, x, level); }),
                         [level](T x) { return x > level ? x : level; }, true);
    ExpectElementwise<T>("Threshold_GT_InPlace", pool,
                         testing::InPlace([level](unsigned n, T* x) { u::Threshold_GT_InPlace(n, x, level); }),
                         [level](T x) { return x < level ? x : level; }, true);
  }
  // Levels stay at or above 0, as a negative one is refused. The reciprocal of the denormal level
  // overflows, so zeros are expected to become +inf although that level is positive.
  for (T level : {T(0), T(0.5), T(2.5), std::numeric_limits<T>::denorm_min()}) {
    ExpectElementwise<T>("Invert_Threshold_InPlace", pool,
                         testing::InPlace([level](unsigned n, T* x) { u::Invert_Threshold_InPlace(n, x, level); }),
                         [level](T x) { return PlainInverse(x, level); });
  }
}

TEST(ThresholdExact, SameResultInEveryVariant) {
  ExpectExactOperations<float>();
  ExpectExactOperations<double>();
  std::vector<float> const pool = testing::Pool<float>({1.0f, 0.5f, 1e19f, 2e19f});
  for (auto [low, high] : std::initializer_list<std::pair<float, float>>{{-1.0f, 1.0f}, {0.5f, 0.5f}, {-kInfF, 0.0f}, {0.0f, 0.0f}}) {
    // The lambdas copy low and high by init-capture because C++17 does not let a lambda capture
    // structured bindings directly. The expected form sends NaN to high and, for the limits {0,
    // 0}, keeps -0.0 as it is.
    ExpectElementwise<float>(
        "Trim", pool, testing::InPlace([low = low, high = high](unsigned n, float* x) { u::Trim(n, x, low, high); }),
        [low = low, high = high](float x) { return x < low ? low : (x <= high ? x : high); }, true);
  }
}

template <typename C, typename T>
void ExpectComplexInverse() {
  std::vector<T> parts = testing::RandomWithSpecials<T>(401, 5, -3, 3);
  parts.insert(parts.end(), {T(0), T(0), T(1e-30), T(0), T(0.3), T(0.4), T(2), T(0)});
  for (T level : {T(0), T(0.5), T(2), T(1e-30)}) {
    SCOPED_TRACE(static_cast<double>(level));
    // Squared in T itself, so 1e-30 takes a different path by type: in float the square is 0 and z
    // = 0 is expected to give +inf, in double it is 1e-60 and z = 0 gives 1e30.
    T const level2 = level * level;
    T const zero_value = level2 == 0 ? std::numeric_limits<T>::infinity() : T(1) / level;
    ForEachVariant([&](int64_t) {
      for (std::size_t n : testing::kElementwiseLengths) {
        GuardedBuffer<C> x(n, 8);
        std::vector<C> in(n);
        // The starting part moves with the length: at n = 4 the first value is parts 4 and 5, at n
        // = 5 parts 5 and 6, which pairs the same numbers differently. The inputs are kept in
        // `in`, as x is overwritten in place.
        for (std::size_t i = 0; i < n; ++i) in[i] = x[i] = C{parts[(2 * i + n) % parts.size()], parts[(2 * i + n + 1) % parts.size()]};
        u::Invert_Threshold_InPlace(static_cast<unsigned>(n), x.data(), level);
        ASSERT_TRUE(x.GuardsIntact());
        for (std::size_t i = 0; i < n; ++i) {
          T const re = in[i].re, im = in[i].im;
          T const m = re * re + im * im;
          C expected;
          // With a level whose square is 0 only z = 0 itself is the zero case.
          if (level2 == 0 ? re == 0 && im == 0 : m == 0) {
            expected = {zero_value, T(0)};
          } else {
            // Below the level r is 1 / (|z| * level), which brings the magnitude to 1 / level;
            // otherwise it is 1 / |z|^2. Multiplying by r rounds twice, so writing re / m here
            // could change the last bit of the expected value.
            T const r = T(1) / (level2 > m ? std::sqrt(m) * level : m);
            expected = {re * r, -im * r};
          }
          ASSERT_TRUE(SameValue(x[i].re, expected.re) && SameValue(x[i].im, expected.im))
              << "(" << re << ", " << im << ") gave (" << x[i].re << ", " << x[i].im << ")";
        }
      }
    });
  }
}

TEST(ThresholdExact, ComplexInverseInEveryVariant) {
  ExpectComplexInverse<Complex_Float, float>();
  ExpectComplexInverse<Complex_Double, double>();
}

// ---- Statuses of the engine operations --------------------------------------------------------

TEST(ThresholdStatus, RefusalsAndWarnings) {
  float x[2] = {0.0f, 2.0f};
  double dx[2] = {0.0, 2.0};
  float z[4] = {0, 0, 1, 1};
  double dz[4] = {0, 0, 1, 1};
  EXPECT_EQ(engine::InvertThreshold(x, 2, -1.0f), engine::kThreshNegLevelErr);
  EXPECT_EQ(engine::InvertThreshold(dx, 2, -1e-300), engine::kThreshNegLevelErr);
  EXPECT_EQ(engine::InvertThresholdComplex(z, 2, -1.0f), engine::kThreshNegLevelErr);
  EXPECT_EQ(engine::InvertThresholdComplex(dz, 2, -1.0), engine::kThreshNegLevelErr);
  EXPECT_EQ(engine::InvertThreshold(x, 2, 1.0f), engine::kNoErr);  // a zero below a positive level: no warning
  // A fresh zero is needed: the accepted call above has turned x into {1, 0.5}. dz still starts
  // with (0, 0), since its only earlier call was refused.
  float y[2] = {0.0f, 2.0f};
  EXPECT_EQ(engine::InvertThreshold(y, 2, 0.0f), engine::kInvZero);
  EXPECT_EQ(engine::InvertThresholdComplex(dz, 2, 0.0), engine::kInvZero);
  EXPECT_EQ(engine::ThresholdLTValGTVal(x, 2, 1.0f, 1.0f, 0.5f, 0.5f), engine::kThresholdErr);
  // Both the pointer and the length are bad here; the expected status fixes that the pointer is
  // reported first.
  EXPECT_EQ(engine::ThresholdLT(static_cast<double*>(nullptr), -5, 0.0), engine::kNullPtrErr);
}

// ---- Refused calls write nothing ----------------------------------------------------------------

// Every export works in place on its one buffer.
std::vector<testing::Refusal> Refusals() {
  using testing::As;
  // The second field is the number of buffers a call uses. The levels and limits are valid ones,
  // so a refusal can come only from the count or the pointer.
  return {
      {"Threshold_GT_InPlace f32", 1, [](unsigned n, void* const* p) { u::Threshold_GT_InPlace(n, As<float>(p[0]), 0.0f); }},
      {"Threshold_GT_InPlace f64", 1, [](unsigned n, void* const* p) { u::Threshold_GT_InPlace(n, As<double>(p[0]), 0.0); }},
      {"Threshold_LT_InPlace f32", 1, [](unsigned n, void* const* p) { u::Threshold_LT_InPlace(n, As<float>(p[0]), 0.0f); }},
      {"Threshold_LT_InPlace f64", 1, [](unsigned n, void* const* p) { u::Threshold_LT_InPlace(n, As<double>(p[0]), 0.0); }},
      {"Invert_Threshold_InPlace f32", 1,
       [](unsigned n, void* const* p) { u::Invert_Threshold_InPlace(n, As<float>(p[0]), 1.0f); }},
      {"Invert_Threshold_InPlace f64", 1,
       [](unsigned n, void* const* p) { u::Invert_Threshold_InPlace(n, As<double>(p[0]), 1.0); }},
      {"Invert_Threshold_InPlace c32", 1,
       [](unsigned n, void* const* p) { u::Invert_Threshold_InPlace(n, As<Complex_Float>(p[0]), 1.0f); }},
      {"Invert_Threshold_InPlace c64", 1,
       [](unsigned n, void* const* p) { u::Invert_Threshold_InPlace(n, As<Complex_Double>(p[0]), 1.0); }},
      {"Trim", 1, [](unsigned n, void* const* p) { u::Trim(n, As<float>(p[0]), -1.0f, 1.0f); }},
  };
}

TEST(ThresholdRefusals, HostileCountsAndNullPointersWriteNothing) { testing::ExpectRefusals(Refusals()); }

TEST(ThresholdRefusals, InvalidLevelsWriteNothing) {
  using testing::As;
  // One buffer of 32 doubles, 256 bytes, serves all the calls, the largest of which would cover
  // 128 bytes. It is checked once at the end, so a failure does not tell which call wrote.
  GuardedBuffer<double> dst(32);
  u::Invert_Threshold_InPlace(16, As<float>(dst.data()), -1.0f);
  u::Invert_Threshold_InPlace(16, As<double>(dst.data()), -0.5);
  u::Invert_Threshold_InPlace(8, As<Complex_Float>(dst.data()), -kInfF);
  u::Invert_Threshold_InPlace(8, As<Complex_Double>(dst.data()), -1e-300);
  u::Trim(16, As<float>(dst.data()), 1.0f, -1.0f);
  EXPECT_TRUE(dst.Untouched());
}

}  // namespace
}  // namespace velsig
