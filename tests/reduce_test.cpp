#include <velsig/utility.h>

#include "engine/dispatch.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/refusals.h"
#include "support/variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace velsig {
namespace {

using testing::ForEachVariant;
using testing::GuardedBuffer;
using testing::SameBits;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Lengths around every vector width, the partial-sum grouping and the extremum blocks.
std::vector<unsigned> Lengths() {
  std::vector<unsigned> n;
  for (unsigned i = 1; i <= 70; ++i) n.push_back(i);
  for (unsigned i : {127u, 1000u, 1023u, 1024u, 1025u, 2049u, 5003u}) n.push_back(i);
  return n;
}

// Error in units of 2^-23, absolutely below 1 and relative to the larger of the two above.
double Units(float got, long double ref) {
  if (std::isnan(got) || std::isnan(ref)) return std::isnan(got) && std::isnan(ref) ? 0 : INFINITY;
  if (std::isinf(got) || std::isinf(ref)) return static_cast<long double>(got) == ref ? 0 : INFINITY;
  long double const scale = std::max({1.0L, std::fabs(ref), std::fabs(static_cast<long double>(got))});
  return static_cast<double>(std::fabs(got - ref) / scale * 0x1p23L);
}

// ---- Sum and NormL2 ----------------------------------------------------------------------------

TEST(Sum, AgreesWithAPlainFloatSumAndNaNPropagates) {
  std::vector<float> v = testing::RandomValues<float>(1024, 1, -1e6, 1e6);
  float running = 0;
  for (float x : v) running += x;
  EXPECT_LE(Units(utility::Sum(1024, v.data()), running), 100.0);
  v.back() = kNaN;
  EXPECT_TRUE(std::isnan(utility::Sum(1024, v.data())));
}

// 2^24 + 1 is lost in float but not in double: a float accumulator gives 0 here.
TEST(Sum, AccumulatesInDouble) {
  ForEachVariant([](int64_t) {
    for (unsigned n : {3u, 40u, 1001u}) {
      std::vector<float> v(n, 1.0f);
      v.front() = 0x1p24f;
      v.back() = -0x1p24f;
      EXPECT_EQ(utility::Sum(n, v.data()), static_cast<float>(n - 2)) << n;
    }
    float const mixed[] = {kInf, 1.0f, -kInf};
    EXPECT_TRUE(std::isnan(utility::Sum(3, mixed)));
    EXPECT_EQ(utility::Sum(2, mixed), kInf);
  });
}

TEST(NormL2, SquaresAndRootInDouble) {
  float const small[] = {3, 4};
  EXPECT_EQ(utility::NormL2(2, small), 5.0f);
  // The squares overflow float and underflow it to zero: double holds them.
  float const huge[] = {3e30f, 4e30f};
  EXPECT_FLOAT_EQ(utility::NormL2(2, huge), 5e30f);
  float const tiny[] = {3e-40f, -4e-40f};
  EXPECT_FLOAT_EQ(utility::NormL2(2, tiny), 5e-40f);
  float const infinite[] = {1.0f, -kInf};
  EXPECT_EQ(utility::NormL2(2, infinite), kInf);
}

// Sum and NormL2 group their partial sums the same way in every variant, so the bits agree; the
// error against a long-double reference is printed for the record.
TEST(Sum, SameBitsInEveryVariantAndAccurate) {
  std::mt19937 rng(3);
  std::vector<std::vector<float>> inputs;
  for (unsigned n : Lengths()) inputs.push_back(testing::RandomValues<float>(n, n, -1e6, 1e6));
  std::vector<float> wide(4096);
  std::uniform_int_distribution<int> exponent(-149, 60);
  for (float& x : wide) x = std::ldexp((rng() & 1) ? 1.5f : -1.25f, exponent(rng));
  inputs.push_back(wide);
  testing::ExpectSameAsPortable([&](int64_t target) {
    std::vector<float> results;
    double worst_sum = 0, worst_norm = 0;
    for (auto const& v : inputs) {
      unsigned const n = static_cast<unsigned>(v.size());
      float const sum = utility::Sum(n, v.data());
      float const norm = utility::NormL2(n, v.data());
      results.insert(results.end(), {sum, norm});
      long double s = 0, q = 0;
      for (float x : v) {
        s += x;
        q += static_cast<long double>(x) * x;
      }
      worst_sum = std::max(worst_sum, Units(sum, s));
      worst_norm = std::max(worst_norm, Units(norm, std::sqrt(q)));
    }
    std::printf("[ accuracy ] %-22s %-8s worst %8.4f x 2^-23\n", "Sum", engine::VariantName(target), worst_sum);
    std::printf("[ accuracy ] %-22s %-8s worst %8.4f x 2^-23\n", "NormL2", engine::VariantName(target), worst_norm);
    EXPECT_LE(worst_sum, 1.0);  // one rounding to float, and the double sum's own few ulps
    EXPECT_LE(worst_norm, 1.0);
    return results;
  });
}

// ---- Extremes ---------------------------------------------------------------------------------

// The scan every extremum is defined by: replace only on strictly greater (smaller).
template <typename T>
std::size_t ScanIndex(std::vector<T> const& v, bool max) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (max ? v[i] > v[best] : v[i] < v[best]) best = i;
  }
  return best;
}

// Inputs with many ties, both zeros and NaNs, so that first positions and signs of zero matter,
// and plain random values with the special values.
template <typename T>
std::vector<std::vector<T>> ExtremeInputs() {
  std::vector<std::vector<T>> inputs;
  std::mt19937 rng(9);
  T const few[] = {T(-1), T(-0.0), T(0), T(1), T(2), T(-2), std::numeric_limits<T>::quiet_NaN()};
  for (unsigned n : Lengths()) {
    std::vector<T> ties(n);
    for (T& x : ties) x = few[rng() % 7];
    inputs.push_back(ties);
    std::vector<T> zeros(n);
    for (T& x : zeros) x = (rng() % 3 == 0) ? T(-1) : ((rng() & 1) ? T(0) : T(-0.0));
    inputs.push_back(zeros);
    inputs.push_back(testing::RandomWithSpecials<T>(n, n + 100));
    inputs.push_back(testing::RandomValues<T>(n, n + 200));
  }
  return inputs;
}

TEST(Extremes, AsTheScanFindsThemInEveryVariant) {
  auto const floats = ExtremeInputs<float>();
  auto const doubles = ExtremeInputs<double>();
  ForEachVariant([&](int64_t) {
    for (auto const& v : floats) {
      unsigned const n = static_cast<unsigned>(v.size());
      std::size_t const imax = ScanIndex(v, true), imin = ScanIndex(v, false);
      ASSERT_TRUE(SameBits(utility::Max(n, v.data()), v[imax])) << n;
      ASSERT_TRUE(SameBits(utility::Min(n, v.data()), v[imin])) << n;
      float value = 7;
      ASSERT_EQ(utility::MaxIndex(n, v.data(), &value), imax) << n;
      ASSERT_TRUE(SameBits(value, v[imax])) << n;
      ASSERT_EQ(utility::MinIndex(n, v.data(), &value), imin) << n;
      ASSERT_TRUE(SameBits(value, v[imin])) << n;
      float lo = 7, hi = 7;
      utility::MinMax(n, v.data(), &lo, &hi);
      ASSERT_TRUE(SameBits(lo, v[imin]) && SameBits(hi, v[imax])) << n;
    }
    for (auto const& v : doubles) {
      unsigned const n = static_cast<unsigned>(v.size());
      ASSERT_TRUE(SameBits(utility::Max(n, v.data()), v[ScanIndex(v, true)])) << n;
      ASSERT_TRUE(SameBits(utility::Min(n, v.data()), v[ScanIndex(v, false)])) << n;
    }
  });
}

TEST(Extremes, SmallKnownCases) {
  float const a[] = {3, 5, 5, 1};
  float value = 0;
  EXPECT_EQ(utility::MaxIndex(4, a, &value), 1u);
  EXPECT_EQ(value, 5.0f);
  EXPECT_EQ(utility::MaxIndex(4, a, nullptr), 1u);
  float const b[] = {2, 1, 1};
  EXPECT_EQ(utility::MinIndex(3, b, &value), 1u);
  EXPECT_EQ(value, 1.0f);
  float const c[] = {4, -2, 9};
  float lo = 0, hi = 0;
  utility::MinMax(3, c, &lo, &hi);
  EXPECT_EQ(lo, -2.0f);
  EXPECT_EQ(hi, 9.0f);
  EXPECT_EQ(utility::Max(3, c), 9.0f);
  EXPECT_EQ(utility::Min(3, c), -2.0f);
  double const d[] = {-1e300, 4e-320, -0.5};
  EXPECT_EQ(utility::Max(3, d), 4e-320);
  EXPECT_EQ(utility::Min(3, d), -1e300);
}

// The extreme sits at every position of a long vector, once alone and once with an equal value
// later on: the first position wins.
TEST(Extremes, FirstPositionOfEqualExtremes) {
  unsigned const n = 3000;
  std::vector<float> v = testing::RandomValues<float>(n, 12, -1, 1);
  ForEachVariant([&](int64_t) {
    for (unsigned at = 0; at < n; at += 37) {
      std::vector<float> w = v, u = v;
      w[at] = w[at + (n - at) / 2] = 5;
      u[at] = u[at + (n - at) / 2] = -5;
      ASSERT_EQ(utility::MaxIndex(n, w.data(), nullptr), at);
      ASSERT_EQ(utility::MinIndex(n, u.data(), nullptr), at);
    }
  });
}

// ---- The largest magnitude ---------------------------------------------------------------------

float LargestMagnitude(float const* v, unsigned n) {
  float max = v[0], min = v[0];
  for (unsigned i = 1; i < n; ++i) {
    if (v[i] > max) max = v[i];
    if (v[i] < min) min = v[i];
  }
  return -min > max ? -min : max;
}

TEST(LargestMagnitude, KnownCases) {
  struct Case {
    std::vector<float> v;
    float expected;
  } const cases[] = {{{-7, 3}, 7}, {{2, 5}, 5}, {{-1, -2}, 2}, {{-0.5f}, 0.5f}, {{0, -kInf, 1}, kInf}};
  for (Case const& c : cases) EXPECT_EQ(utility::MinMax(c.v.data(), static_cast<unsigned>(c.v.size())), c.expected);
  EXPECT_EQ(utility::MinMax(nullptr, 0), 0.0f);  // reads nothing
}

// Every start offset against the 16-byte boundary and every length around the groups of four.
TEST(LargestMagnitude, EveryAlignmentAndLength) {
  std::vector<float> const data = testing::RandomValues<float>(80, 13, -1e3, 1e3);
  alignas(16) float buffer[80];
  std::copy(data.begin(), data.end(), buffer);
  for (unsigned offset = 0; offset < 4; ++offset) {
    for (unsigned n = 1; n + offset <= 80; ++n) {
      ASSERT_EQ(utility::MinMax(buffer + offset, n), LargestMagnitude(buffer + offset, n)) << offset << " " << n;
    }
  }
}

// ---- Element-wise extremes ---------------------------------------------------------------------

TEST(EveryExtreme, ReplacesOnlyOnStrictlyBetter) {
  float const src[] = {1, 5};
  float max[] = {3, 3}, min[] = {3, 3};
  utility::MaxEvery(2, src, max);
  utility::MinEvery(2, src, min);
  EXPECT_EQ(max[0], 3.0f);
  EXPECT_EQ(max[1], 5.0f);
  EXPECT_EQ(min[0], 1.0f);
  EXPECT_EQ(min[1], 3.0f);

  for (unsigned n : {1u, 7u, 16u, 33u, 1001u}) {
    SCOPED_TRACE(n);
    std::vector<float> const a = testing::RandomWithSpecials<float>(n, 20 + n);
    std::vector<float> const b = testing::RandomWithSpecials<float>(n, 40 + n);
    ForEachVariant([&](int64_t) {
      GuardedBuffer<float> hi(n, 4), lo(n, 8);
      for (unsigned i = 0; i < n; ++i) hi[i] = lo[i] = b[i];
      utility::MaxEvery(n, a.data(), hi.data());
      utility::MinEvery(n, a.data(), lo.data());
      EXPECT_TRUE(hi.GuardsIntact() && lo.GuardsIntact());
      for (unsigned i = 0; i < n; ++i) {
        ASSERT_TRUE(SameBits(hi[i], a[i] > b[i] ? a[i] : b[i])) << i;
        ASSERT_TRUE(SameBits(lo[i], a[i] < b[i] ? a[i] : b[i])) << i;
      }
    });
  }
}

// ---- Hostile arguments -------------------------------------------------------------------------

// Calls that must return their fixed result and write nothing. MaxIndex and MinIndex store 0 in
// their value slot when refused, which may be null; MaxEvery and MinEvery take the count as
// unsigned and refuse only 0.
std::vector<testing::Refusal> Refusals() {
  using testing::As;
  testing::Refusal const max_index{
      "MaxIndex", 2, [](unsigned n, void* const* p) { return utility::MaxIndex(n, As<float>(p[0]), As<float>(p[1])); },
      0.0, 1u, testing::HostileCounts(), {testing::kAcceptedCount}, 1, sizeof(float)};
  testing::Refusal min_index = max_index;
  min_index.name = "MinIndex";
  min_index.call = [](unsigned n, void* const* p) { return utility::MinIndex(n, As<float>(p[0]), As<float>(p[1])); };
  return {
      {"Sum", 1, [](unsigned n, void* const* p) { return utility::Sum(n, As<float>(p[0])); }},
      {"NormL2", 1, [](unsigned n, void* const* p) { return utility::NormL2(n, As<float>(p[0])); }},
      {"Max(float)", 1, [](unsigned n, void* const* p) { return utility::Max(n, As<float>(p[0])); }},
      {"Max(double)", 1, [](unsigned n, void* const* p) { return utility::Max(n, As<double>(p[0])); }},
      {"Min(float)", 1, [](unsigned n, void* const* p) { return utility::Min(n, As<float>(p[0])); }},
      {"Min(double)", 1, [](unsigned n, void* const* p) { return utility::Min(n, As<double>(p[0])); }},
      max_index,
      min_index,
      {"MinMax", 3, [](unsigned n, void* const* p) { utility::MinMax(n, As<float>(p[0]), As<float>(p[1]), As<float>(p[2])); }},
      {"MaxEvery", 2, [](unsigned n, void* const* p) { utility::MaxEvery(n, As<float>(p[0]), As<float>(p[1])); }, 0.0,
       ~0u, {0u}},
      {"MinEvery", 2, [](unsigned n, void* const* p) { utility::MinEvery(n, As<float>(p[0]), As<float>(p[1])); }, 0.0,
       ~0u, {0u}},
  };
}

TEST(ReduceHostile, RefusedCallsWriteNothingAndGiveTheFixedResult) { testing::ExpectRefusals(Refusals()); }

// The fixed result 0 cannot be mistaken for an accepted call's: nonzero elements give theirs.
TEST(ReduceHostile, AcceptedCallsGiveTheirResult) {
  float const floats[] = {3, 3, 3, 3, 3, 3, 3, 3};
  double const doubles[] = {3, 3, 3, 3, 3, 3, 3, 3};
  EXPECT_EQ(utility::Sum(8, floats), 24.0f);
  EXPECT_FLOAT_EQ(utility::NormL2(8, floats), std::sqrt(72.0f));
  EXPECT_EQ(utility::Max(8, floats), 3.0f);
  EXPECT_EQ(utility::Max(8, doubles), 3.0);
  EXPECT_EQ(utility::Min(8, floats), 3.0f);
  EXPECT_EQ(utility::Min(8, doubles), 3.0);
}

}  // namespace
}  // namespace velsig
