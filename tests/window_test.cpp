/*
 * Holds the Bartlett, Hann, Hamming, Blackman and Kaiser windows to weights recomputed here from
 * their formulas. Apply sends one case to the matching export in float or double; DoubleWeight and
 * KaiserWeight give the expected weights, both taking the Kaiser ratio from the BesselI0 series.
 * Float results may be one float step off and the double Kaiser four units in the last place,
 * while the other double windows must equal the float result exactly. Further tests compare the
 * processor variants bit for bit and cover in-place calls, special values, the Kaiser size limits
 * and refused calls.
 */
#include <velsig/utility.h>

#include "support/bits.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/refusals.h"
#include "support/variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace velsig {
namespace {

using testing::ForEachVariant;
using testing::GuardedBuffer;
using testing::SameBits;

constexpr double kPi = 3.141592653589793;

enum class Kind { kBartlett, kHann, kHamming, kBlackman, kKaiser };

struct WindowCase {
  std::string name;
  Kind kind;
  float alpha;
};

// Blackman with alpha -0.16 has the coefficients 0.42, 0.5 and 0.08. Kaiser with alpha 0 has
// weight 1 everywhere, so the tests that loop over this list supply a nonzero alpha for it
// themselves.
std::vector<WindowCase> Windows() {
  return {{"Bartlett", Kind::kBartlett, 0}, {"Hann", Kind::kHann, 0},          {"Hamming", Kind::kHamming, 0},
          {"Blackman", Kind::kBlackman, -0.16f}, {"Blackman(1.5)", Kind::kBlackman, 1.5f},
          {"Kaiser", Kind::kKaiser, 0.0f}};
}

// The alpha passed in is the one used, not w.alpha, so a caller can vary it; Bartlett, Hann and
// Hamming ignore it.
template <typename T>
void Apply(WindowCase const& w, unsigned n, T const* src, T* dst, float alpha) {
  switch (w.kind) {
    case Kind::kBartlett: utility::WindowBartlett(n, src, dst); break;
    case Kind::kHann: utility::WindowHann(n, src, dst); break;
    case Kind::kHamming: utility::WindowHamming(n, src, dst); break;
    case Kind::kBlackman: utility::WindowBlackman(n, src, dst, alpha); break;
    case Kind::kKaiser: utility::WindowKaiser(n, src, dst, alpha); break;
  }
}

// I0 by its power series in long double.
long double BesselI0(long double x) {
  // Term j is q^j / (j!)^2, made from the one before by a factor q / j^2. For x = 1.5, q is 0.5625
  // and the sum runs 1 + 0.5625 + 0.0791 + ... to about 1.6467.
  long double const q = x * x / 4;
  long double term = 1, sum = 1;
  for (int j = 1; j < 4000; ++j) {
    term *= q / (static_cast<long double>(j) * j);
    // Terms grow while j^2 < q and shrink after that, so the sum stops changing only past the
    // peak. At the largest argument used here, 308, q is 23716 and the peak lies near j = 154, far
    // below the cap of 4000.
    if (sum + term == sum) break;
    sum += term;
  }
  return sum;
}

// The weights as written in their definitions, in double with the C library's cosine: what the
// float windows are held to.
double DoubleWeight(Kind kind, double alpha, unsigned n, unsigned size) {
  // The size must be at least 2, as size 1 makes t 0 / 0; the sizes this is called with start at
  // 3.
  double const span = size - 1.0;
  double const t = 2 * kPi * n / span;
  switch (kind) {
    // For size 5 the rising side covers n = 0 to 2 with 0, 0.5, 1 and the falling side gives 0.5,
    // 0; for size 4 both middle weights are 2/3.
    case Kind::kBartlett: return n <= (size - 1) / 2 ? 2.0 * n / span : 2.0 - 2.0 * n / span;
    case Kind::kHann: return 0.5 - 0.5 * std::cos(t);
    case Kind::kHamming: return 0.54 - 0.46 * std::cos(t);
    case Kind::kBlackman: return (alpha + 1) / 2 - 0.5 * std::cos(t) - alpha / 2 * std::cos(2 * t);
    case Kind::kKaiser: {
      // The root is 0 at both ends, where the weight is 1 / I0(a * span / 2), and span / 2 at the
      // centre, where it is 1: for size 5, sqrt(2 * 2) = 2 = 4 / 2.
      long double const a = std::fabs(alpha);
      return static_cast<double>(BesselI0(a * std::sqrt(static_cast<long double>(n) * (size - 1 - n))) /
                                 BesselI0(a * span / 2));
    }
  }
  return 0;
}

// The Kaiser weight in long double, what the double Kaiser window is held to.
long double KaiserWeight(long double alpha, unsigned n, unsigned size) {
  long double const a = std::fabs(alpha);
  // n is widened before the multiplication because the unsigned product would wrap from size
  // 131073 on, where 65536 * 65536 is 2^32.
  return BesselI0(a * std::sqrt(static_cast<long double>(n) * (size - 1 - n))) / BesselI0(a * (size - 1.0L) / 2);
}

int64_t UlpDistance(float a, float b) {
  int32_t ia, ib;
  std::memcpy(&ia, &a, 4);
  std::memcpy(&ib, &b, 4);
  // Negative floats order backwards as integers, so they are reflected: -0.0, whose bits are
  // INT32_MIN, maps to 0 and the smallest negative denormal to -1. Neighbours then differ by 1
  // even across zero, and +0 and -0 have distance 0. The subtraction is done in 64 bits, as values
  // of opposite sign could overflow 32.
  if (ia < 0) ia = INT32_MIN - ia;
  if (ib < 0) ib = INT32_MIN - ib;
  return std::llabs(int64_t{ia} - ib);
}

// Distance from a long-double value, in units of the double's last place at that value.
double UlpsFrom(double got, long double want) {
  // Where 0 is wanted there is no last place to measure by, so anything but a zero gets a distance
  // that fails every bound.
  if (want == 0) return got == 0 ? 0 : 1e300;
  int exponent;
  std::frexp(static_cast<double>(want), &exponent);
  // frexp puts the mantissa in [0.5, 1), so 1.0 has exponent 1 and the unit is 2^-52, the spacing
  // of doubles just above 1.
  long double const ulp = std::ldexp(1.0L, exponent - 53);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / ulp);
}

std::vector<unsigned> Sizes() {
  return {3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 127, 1000, 1023, 1024, 1025, 4097, 65535, 100000};
}

// Every float window within one float step of the double evaluation of its definition, at many
// sizes, in place and out of place; the double Bartlett, Hann, Hamming and Blackman give exactly
// the float window of the block rounded to float.
TEST(Windows, FloatWindowsFollowTheirDefinitions) {
  for (WindowCase const& w : Windows()) {
    for (float alpha : {w.alpha, w.kind == Kind::kKaiser ? 0.05f : w.alpha}) {
      for (unsigned n : Sizes()) {
        // Shapes above 38 are refused in single precision. With alpha 0.05, N = 1025 gives 25.6
        // and runs, while N = 4097 gives 102.4 and is skipped.
        if (w.kind == Kind::kKaiser && alpha * (n - 1) / 2 > 38) continue;
        SCOPED_TRACE(w.name + " alpha " + std::to_string(alpha) + " N " + std::to_string(n));
        std::vector<float> const src = testing::RandomValues<float>(n, n);
        std::vector<float> dst(n), in_place = src;
        Apply(w, n, src.data(), dst.data(), alpha);
        Apply(w, n, in_place.data(), in_place.data(), alpha);
        ASSERT_TRUE(SameBits(dst, in_place));
        int64_t worst = 0;
        for (unsigned i = 0; i < n; ++i) {
          float want = static_cast<float>(src[i] * DoubleWeight(w.kind, alpha, i, n));
          // UlpDistance takes -0 and +0 as equal, so the sign of these zeros is left to EdgeCases.
          if (w.kind == Kind::kBartlett && (i == 0 || i == n - 1)) want = 0.0f;
          // The centre of an odd block is expected to be the sample itself, whatever rounding the
          // cosine formulas would bring to a weight of 1.
          if (n % 2 == 1 && i == n / 2) want = src[i];
          worst = std::max(worst, UlpDistance(dst[i], want));
        }
        EXPECT_LE(worst, 1);
        if (w.kind != Kind::kKaiser) {
          std::vector<double> wide(n), wide_dst(n);
          // The relative shift of 1e-9 is well under half a float step, at least about 3e-8, so
          // only a window that rounds its input to float first can match dst in every bit below.
          for (unsigned i = 0; i < n; ++i) wide[i] = src[i] + 1e-9 * src[i];  // rounds back to src[i]
          Apply(w, n, wide.data(), wide_dst.data(), alpha);
          for (unsigned i = 0; i < n; ++i) ASSERT_TRUE(SameBits(wide_dst[i], static_cast<double>(dst[i]))) << i;
          Apply(w, n, wide.data(), wide.data(), alpha);
          ASSERT_TRUE(SameBits(wide, wide_dst));
        }
      }
    }
  }
}

TEST(Windows, DoubleKaiserWithinFourUlpsOfLongDouble) {
  for (float alpha : {0.0f, 0.001f, 0.02f, -0.3f, 1.0f, 4.0f}) {
    for (unsigned n : {1u, 2u, 3u, 4u, 5u, 64u, 65u, 200u, 1001u, 4096u, 100000u}) {
      // The limit in double is 308: alpha 1 runs at N = 200 with shape 99.5 and is skipped at N =
      // 1001 with 500.
      if (std::fabs(alpha) * (n - 1) / 2 > 308) continue;
      SCOPED_TRACE("alpha " + std::to_string(alpha) + " N " + std::to_string(n));
      std::vector<double> const src = testing::RandomValues<double>(n, n + 7);
      std::vector<double> dst(n), in_place = src;
      utility::WindowKaiser(n, src.data(), dst.data(), alpha);
      utility::WindowKaiser(n, in_place.data(), in_place.data(), alpha);
      ASSERT_TRUE(SameBits(dst, in_place));
      double worst = 0;
      for (unsigned i = 0; i < n; ++i) worst = std::max(worst, UlpsFrom(dst[i], src[i] * KaiserWeight(alpha, i, n)));
      EXPECT_LE(worst, 4.0);
    }
  }
}

// Sizes around every vector width and the pair tails, with special values among the samples.
TEST(Windows, EveryVariantGivesThePortableBits) {
  std::vector<float> values = testing::SpecialValues<float>();
  for (WindowCase const& w : Windows()) {
    for (unsigned n : {3u, 4u, 5u, 7u, 9u, 17u, 33u, 34u, 35u, 67u, 130u, 1025u}) {
      SCOPED_TRACE(w.name + " N " + std::to_string(n));
      // 0.07 keeps the largest size, 1025, at shape 35.84, under the limit of 38, so the float
      // calls are accepted.
      float const alpha = w.kind == Kind::kKaiser ? 0.07f : w.alpha;
      std::vector<float> src = testing::RandomValues<float>(n, 3 * n);
      for (unsigned i = 0; i < n; i += 5) src[i] = values[i % values.size()];
      std::vector<double> wide(src.begin(), src.end());
      // Beyond the range of float, so the double windows that work in float must also agree
      // between variants on converting it.
      wide[n / 3] = 1e300;
      testing::ExpectSameAsPortable([&](int64_t) {
        std::vector<float> dst(n);
        Apply(w, n, src.data(), dst.data(), alpha);
        return dst;
      });
      testing::ExpectSameAsPortable([&](int64_t) {
        std::vector<double> dst(n);
        Apply(w, n, wide.data(), dst.data(), alpha);
        return dst;
      });
    }
  }
}

// The listed values, the ends and the centre, under every variant.
TEST(Windows, EdgeCases) {
  float const nan = std::numeric_limits<float>::quiet_NaN();
  ForEachVariant([&](int64_t) {
    std::vector<float> ones(5, 1.0f), out(5, -1.0f);
    utility::WindowBartlett(5, ones.data(), out.data());
    EXPECT_EQ(out, (std::vector<float>{0, 0.5f, 1, 0.5f, 0}));
    utility::WindowBartlett(4, ones.data(), out.data());
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], static_cast<float>(2.0 / 3));
    EXPECT_EQ(out[2], static_cast<float>(2.0 / 3));
    EXPECT_EQ(out[3], 0.0f);
    utility::WindowHamming(3, ones.data(), out.data());
    EXPECT_EQ(out[0], 0.08f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 0.08f);

    // N = 3: the ends are +0 without reading the source, the centre is the source's.
    float const three[] = {nan, -7.5f, -std::numeric_limits<float>::infinity()};
    // Hamming and Kaiser are left out because their end weights are not 0. Blackman's ends are 0
    // for any alpha: (alpha + 1) / 2 - 0.5 - alpha / 2. The NaN and infinity at the ends would
    // give NaN if multiplied by 0.
    for (Kind kind : {Kind::kBartlett, Kind::kHann, Kind::kBlackman}) {
      float got[3] = {1, 1, 1};
      Apply(WindowCase{"", kind, 0}, 3, three, got, 3.0f);
      EXPECT_TRUE(SameBits(got[0], 0.0f));
      EXPECT_TRUE(SameBits(got[1], -7.5f));
      EXPECT_TRUE(SameBits(got[2], 0.0f));
    }

    // The last element NaN: NaN for Hann, Hamming and Blackman, +0 for Bartlett. A NaN centre
    // is copied bit for bit.
    std::vector<float> src = testing::RandomValues<float>(9, 1);
    src[8] = nan;
    float payload;
    // A quiet NaN with low payload bits set, so that SameBits can tell a copy from a newly made
    // NaN.
    uint32_t bits = 0x7FC00015;
    std::memcpy(&payload, &bits, 4);
    src[4] = payload;
    for (WindowCase const& w : Windows()) {
      if (w.kind == Kind::kKaiser) continue;
      std::vector<float> got(9);
      Apply(w, 9, src.data(), got.data(), w.alpha);
      if (w.kind == Kind::kBartlett) {
        EXPECT_TRUE(SameBits(got[8], 0.0f)) << w.name;
      } else {
        EXPECT_TRUE(std::isnan(got[8])) << w.name;
      }
      EXPECT_TRUE(SameBits(got[4], payload)) << w.name;
    }

    // Double Hann: 1e300 enters as the largest float.
    std::vector<double> big = {1, 2, 1e300, 2, 1};
    std::vector<double> got(5);
    utility::WindowHann(5, big.data(), got.data());
    // The centre weight of 5 samples is 1, so this element shows the conversion alone, which gives
    // the largest float and not infinity.
    EXPECT_EQ(got[2], static_cast<double>(std::numeric_limits<float>::max()));
  });
}

TEST(Windows, ShortBlocksAreRefusedByBothPrecisions) {
  for (WindowCase const& w : Windows()) {
    if (w.kind == Kind::kKaiser) continue;
    for (unsigned n : {1u, 2u}) {
      GuardedBuffer<float> f(n);
      GuardedBuffer<double> d(n);
      float const fs[2] = {0.3f, 0.7f};
      double const ds[2] = {0.3, 0.7};
      Apply(w, n, fs, f.data(), w.alpha);
      Apply(w, n, ds, d.data(), w.alpha);
      EXPECT_TRUE(f.Untouched()) << w.name << " N " << n;
      EXPECT_TRUE(d.Untouched()) << w.name << " N " << n;
    }
  }
}

TEST(Windows, KaiserLimitsAndSmallSizes) {
  ForEachVariant([&](int64_t) {
    // Single precision: shape 38 accepted, above refused; double: 308.
    for (float alpha : {1.0f, -1.0f}) {
      // The shape is |alpha| * (N - 1) / 2: 77 samples give exactly 38 and 78 give 38.5. In
      // double, 617 and 618 give 308 and 308.5.
      std::vector<float> const src = testing::RandomValues<float>(78, 9);
      GuardedBuffer<float> accepted(77), refused(78);
      utility::WindowKaiser(77, src.data(), accepted.data(), alpha);
      EXPECT_FALSE(accepted.Untouched());
      EXPECT_TRUE(accepted.GuardsIntact());
      utility::WindowKaiser(78, src.data(), refused.data(), alpha);
      EXPECT_TRUE(refused.Untouched());

      std::vector<double> const wide = testing::RandomValues<double>(618, 9);
      GuardedBuffer<double> wide_accepted(617), wide_refused(618);
      utility::WindowKaiser(617, wide.data(), wide_accepted.data(), alpha);
      EXPECT_FALSE(wide_accepted.Untouched());
      // The first sample has the smallest weight, 1 / I0(308), so it is where an overflow of I0 or
      // an underflow would show.
      EXPECT_TRUE(std::isfinite(wide_accepted[0]) && wide_accepted[0] != 0);
      utility::WindowKaiser(618, wide.data(), wide_refused.data(), alpha);
      EXPECT_TRUE(wide_refused.Untouched());
    }
    // N = 1 is a copy; N = 2 multiplies both by 1 / I0(|alpha| / 2); alpha 0 changes nothing; the
    // sign of alpha has no effect.
    float const one = -3.25f;
    float got1 = 0;
    utility::WindowKaiser(1, &one, &got1, 5.0f);
    EXPECT_TRUE(SameBits(got1, one));
    float const two[2] = {1.5f, -2.0f};
    float got2[2];
    utility::WindowKaiser(2, two, got2, 3.0f);
    // With N = 2 both samples are ends, and alpha 3 gives the shape 1.5: 1.5 becomes 1.5 / 1.6467,
    // about 0.911.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(got2[i], static_cast<float>(two[i] / static_cast<double>(BesselI0(1.5L))));
    }
    std::vector<float> const src = testing::RandomValues<float>(101, 4);
    std::vector<float> zero(101), plus(101), minus(101);
    utility::WindowKaiser(101, src.data(), zero.data(), 0.0f);
    EXPECT_TRUE(SameBits(zero, src));
    utility::WindowKaiser(101, src.data(), plus.data(), 0.3f);
    utility::WindowKaiser(101, src.data(), minus.data(), -0.3f);
    EXPECT_TRUE(SameBits(plus, minus));
  });
}

std::vector<testing::Refusal> Refusals() {
  using testing::As;
  // The 2 stands for the source and the destination, p[0] and p[1] in the calls below.
  auto row = [](std::string name, std::function<void(unsigned, void* const*)> f) {
    return testing::Refusal{name, 2, [f](unsigned n, void* const* p) { f(n, p); }};
  };
  return {
      row("WindowBartlett(float)", [](unsigned n, void* const* p) { utility::WindowBartlett(n, As<float>(p[0]), As<float>(p[1])); }),
      row("WindowBartlett(double)", [](unsigned n, void* const* p) { utility::WindowBartlett(n, As<double>(p[0]), As<double>(p[1])); }),
      row("WindowHann(float)", [](unsigned n, void* const* p) { utility::WindowHann(n, As<float>(p[0]), As<float>(p[1])); }),
      row("WindowHann(double)", [](unsigned n, void* const* p) { utility::WindowHann(n, As<double>(p[0]), As<double>(p[1])); }),
      row("WindowHamming(float)", [](unsigned n, void* const* p) { utility::WindowHamming(n, As<float>(p[0]), As<float>(p[1])); }),
      row("WindowHamming(double)", [](unsigned n, void* const* p) { utility::WindowHamming(n, As<double>(p[0]), As<double>(p[1])); }),
      row("WindowBlackman(float)",
          [](unsigned n, void* const* p) { utility::WindowBlackman(n, As<float>(p[0]), As<float>(p[1]), -0.16f); }),
      row("WindowBlackman(double)",
          [](unsigned n, void* const* p) { utility::WindowBlackman(n, As<double>(p[0]), As<double>(p[1]), -0.16f); }),
      row("WindowKaiser(float)", [](unsigned n, void* const* p) { utility::WindowKaiser(n, As<float>(p[0]), As<float>(p[1]), 0.5f); }),
      row("WindowKaiser(double)",
          [](unsigned n, void* const* p) { utility::WindowKaiser(n, As<double>(p[0]), As<double>(p[1]), 0.5f); }),
  };
}
TEST(Windows, RefusedCallsWriteNothing) { testing::ExpectRefusals(Refusals()); }

}  // namespace
}  // namespace velsig
