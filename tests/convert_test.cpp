/*
 * Pins down numeric conversions between bytes, 16- and 32-bit integers, floats and doubles:
 * rounding, saturation, NaN results and scaling by a power of two. Tables of hand-worked values
 * pass through ExpectConverts, which checks one element and a filled block. Random inputs pass
 * through ExpectVariantsAgree, which holds the portable variant to a plain reference and the
 * others to the portable one's bits. ExpectLongBlockAgrees repeats the last comparison at
 * streaming size, and the closing table feeds the conversions to the refusal checks. A changed
 * rule must change in the tables and in the reference functions alike.
 */
#include <velsig/utility.h>

#include "engine/convert.h"
#include "engine/stream.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/refusals.h"
#include "support/streaming.h"
#include "support/variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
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
constexpr double kDInf = std::numeric_limits<double>::infinity();
constexpr double kDNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kLargestFloat = std::numeric_limits<float>::max();
// Besides the lower saturation limit, this is the result expected of a NaN in conversions to
// 32-bit integers; the narrower destinations expect 0.
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

// A case converts its input alone (n = 1) and as every element of a block long enough for the
// vector bodies, misaligned, in every variant.
constexpr std::size_t kBlock = 75;

// The block holds one value throughout, so a wrong element points to its position (vector body or
// remainder) rather than to its input. A failed ASSERT leaves only the lambda.
template <typename S, typename D, typename Call>
void ExpectConverts(S input, D expected, Call call, char const* what) {
  ForEachVariant([&](int64_t) {
    for (std::size_t n : {std::size_t{1}, kBlock}) {
      // One spare element lets the call start at data() + 1, one element past the start of the
      // allocation.
      std::vector<S> src(n + 1, input);
      GuardedBuffer<D> dst(n, sizeof(D) == 1 ? 5 : sizeof(D));
      call(static_cast<unsigned int>(n), src.data() + 1, dst.data());
      ASSERT_TRUE(dst.GuardsIntact());
      for (std::size_t i = 0; i < n; ++i) {
        // Comparing bits tells -0.0f from 0.0f, which the double to float cases rely on. NaNs are
        // the exception: any NaN matches any other, whatever its sign or payload. The unary plus
        // makes byte values print as numbers instead of characters.
        ASSERT_TRUE(SameBits(dst[i], expected) ||
                    (std::isnan(static_cast<double>(expected)) && std::isnan(static_cast<double>(dst[i]))))
            << what << ": " << +input << " gave " << +dst[i] << ", expected " << +expected << " (n = " << n << ", at "
            << i << ")";
      }
    }
  });
}

// ---- Integer and byte to floating ------------------------------------------------------------

TEST(Conversion, ByteToFloatIsExact) {
  // 127 and 128 lie on either side of the sign bit: widening the byte as signed would turn 128
  // into -128 and 255 into -1.
  for (int v : {0, 1, 127, 128, 255}) {
    ExpectConverts(
        static_cast<unsigned char>(v), static_cast<float>(v),
        [](unsigned n, unsigned char const* s, float* d) { utility::Convert(n, s, d); }, "u8 -> f32");
  }
}

// A positive factor divides and a negative one multiplies: factor 1 turns 3 into 1.5, factor -1
// turns it into 6. The clamps keep nonzero results finite and normal. For 16-bit input to float,
// -32768 * 2^112 is -2^127, still below overflow in magnitude, and 1 * 2^-126 is the smallest
// normal float.
TEST(Conversion, IntegerToFloatingScalesByAClampedPowerOfTwo) {
  // One row type serves all four conversions. The input is cast to short for the 16-bit ones, and
  // expected is a double so that it can hold results for either destination; the values meant for
  // float survive the cast unrounded.
  struct Case {
    int scale_factor;
    int32_t input;
    double expected;
  };
  // 16-bit to float: scale factors clamped to -112..126.
  Case const s16_f32[] = {
      {0, -32768, -32768.0},
      {1, 3, 1.5},
      {1, -32768, -16384.0},
      {-1, 3, 6.0},
      {200, 1, 0x1p-126},
      {126, 32767, 32767 * 0x1p-126},
      {-112, 32767, 32767 * 0x1p112},
      {-1000, 1, 0x1p112},
  };
  for (Case const& c : s16_f32) {
    ExpectConverts(
        static_cast<short>(c.input), static_cast<float>(c.expected),
        [&](unsigned n, short const* s, float* d) { utility::Convert(n, s, d, c.scale_factor); }, "s16 -> f32");
  }
  // 32-bit to float: rounded to nearest, ties to even, before the scaling; clamped to -96..126.
  Case const s32_f32[] = {
      {0, 16777217, 16777216.0}, {0, 16777219, 16777220.0},  {0, 16777218, 16777218.0},
      {0, kMax32, 2147483648.0}, {0, kMin32, -2147483648.0}, {1, 16777217, 8388608.0},
      {-100, 1, 0x1p96},         {-96, kMax32, 0x1p127},     {300, 3, 3 * 0x1p-126},
  };
  // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218, and goes to the even
  // one; 16777219 goes up to 16777220 for the same reason. kMax32 rounds up to 2^31, so at the
  // clamp of -96 it gives 2^127, which still fits.
  for (Case const& c : s32_f32) {
    ExpectConverts(
        c.input, static_cast<float>(c.expected),
        [&](unsigned n, int const* s, float* d) { utility::Convert(n, s, d, c.scale_factor); }, "s32 -> f32");
  }
  // To double, always exact; clamped to -1008..1022 and -992..1022.
  Case const s16_f64[] = {{3, 1, 0.125}, {2000, 1, 0x1p-1022}, {-2000, 1, 0x1p1008}, {-1008, -32768, -0x1p1023}};
  // Factor -1008 takes -32768 to -2^1023, the largest power of two a double holds, and 2000 is
  // clamped to 1022, giving the smallest normal double.
  for (Case const& c : s16_f64) {
    ExpectConverts(
        static_cast<short>(c.input), c.expected,
        [&](unsigned n, short const* s, double* d) { utility::Convert(n, s, d, c.scale_factor); }, "s16 -> f64");
  }
  Case const s32_f64[] = {{0, 16777217, 16777217.0}, {0, kMax32, 2147483647.0},          {-2000, 1, 0x1p992},
                          {-992, kMin32, -0x1p1023}, {2000, kMax32, kMax32 * 0x1p-1022}, {1, -3, -1.5}};
  // The limit is -992 here because the input can be 2^31 in magnitude, and 2^31 * 2^992 is again
  // 2^1023. 16777217 must come through unchanged, which a detour through float would break.
  for (Case const& c : s32_f64) {
    ExpectConverts(
        c.input, c.expected, [&](unsigned n, int const* s, double* d) { utility::Convert(n, s, d, c.scale_factor); },
        "s32 -> f64");
  }
}

// ---- Floating to integer --------------------------------------------------------------------------

TEST(Conversion, MultiplierHalvesOrDoublesInSinglePrecision) {
  // Powers of two halve exactly down to 2^-149, the smallest subnormal float; the next halving
  // rounds to 0, and the 128th doubling gives infinity. The range -200..200 passes both ends. For
  // a given sf at most one of the inner loops runs.
  for (int sf = -200; sf <= 200; ++sf) {
    float m = 1.0f;
    for (int k = 0; k < sf; ++k) m /= 2.0f;
    for (int k = 0; k < -sf; ++k) m *= 2.0f;
    EXPECT_TRUE(SameBits(engine::FloatToIntegerMultiplier(sf), m)) << sf;
  }
  EXPECT_EQ(engine::FloatToIntegerMultiplier(149), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(engine::FloatToIntegerMultiplier(150), 0.0f);
  EXPECT_EQ(engine::FloatToIntegerMultiplier(-127), 0x1p127f);
  EXPECT_EQ(engine::FloatToIntegerMultiplier(-128), kInf);
}

// One conversion to an integer: the input is multiplied by 2^-scale_factor, then rounded to
// nearest with ties to even, or truncated towards zero when nearest is false. For example 20 with
// factor 3 is 2.5, which gives 2 under either rounding.
template <typename S>
struct ToIntegerCase {
  S input;
  int scale_factor;
  bool nearest;
  // Kept at 32 bits for every destination; the tests cast it to the narrower type, so it has to
  // lie within that type's range.
  int32_t expected;
};

// 0.49999997f guards against rounding by adding 0.5, since that sum is 1.0f in single precision.
// 1e10f and -3e9f lie outside even the 32-bit range, so a route through 32-bit integers has to
// saturate them as well. Factor 150 makes the multiplier 0 and -128 makes it infinite: -kInf * 0
// and 0 * infinity are NaN and give 0, while 1 * infinity saturates.
TEST(Conversion, FloatToInt16SaturatesAndRounds) {
  ToIntegerCase<float> const cases[] = {
      {2.7f, 0, false, 2},          {-2.7f, 0, false, -2},     {2.5f, 0, true, 2},         {3.5f, 0, true, 4},
      {-2.5f, 0, true, -2},         {-3.5f, 0, true, -4},      {0.49999997f, 0, true, 0},  {-0.5f, 0, true, 0},
      {40000.0f, 0, true, 32767},   {-1e9f, 0, false, -32768}, {kNaN, 0, true, 0},         {-kNaN, 0, false, 0},
      {kInf, 0, false, 32767},      {-kInf, 0, true, -32768},  {32767.5f, 0, true, 32767}, {-32768.5f, 0, true, -32768},
      {-32769.5f, 0, true, -32768}, {1e10f, 0, true, 32767},   {-3e9f, 0, true, -32768},   {1000.0f, -4, true, 16000},
      {3000.0f, -4, true, 32767},   {20.0f, 3, true, 2},       {23.0f, 3, false, 2},       {28.0f, 3, true, 4},
      {1e30f, 150, true, 0},        {-kInf, 150, true, 0},     {0.0f, -128, true, 0},      {1.0f, -128, false, 32767},
      {-1.0f, -128, false, -32768}, {0.75f, -1, true, 2},      {-0.75f, -1, false, -1},
  };
  for (auto const& c : cases) {
    ExpectConverts(
        c.input, static_cast<short>(c.expected),
        [&](unsigned n, float const* s, short* d) { utility::Convert(n, s, d, c.scale_factor, c.nearest); },
        c.nearest ? "f32 -> s16 nearest" : "f32 -> s16 truncated");
  }
}

// Negative inputs stop at 0 and large ones at 255. Rounding comes into play just below the limit,
// where 254.6 gives 254 truncated but 255 to nearest. 3e9f exceeds the signed 32-bit range and
// must still give 255, not 0.
TEST(Conversion, FloatToByteSaturatesAndRounds) {
  ToIntegerCase<float> const cases[] = {
      {-3.0f, 0, true, 0},     {300.0f, 0, false, 255}, {254.6f, 0, false, 254}, {254.6f, 0, true, 255},
      {kNaN, 0, true, 0},      {kNaN, 0, false, 0},     {-0.6f, 0, true, 0},     {0.5f, 0, true, 0},
      {1.5f, 0, true, 2},      {255.5f, 0, true, 255},  {kInf, 0, true, 255},    {-kInf, 0, false, 0},
      {127.0f, -1, true, 254}, {3e9f, 0, true, 255},    {1e30f, 150, false, 0},  {kInf, 150, true, 0},
  };
  for (auto const& c : cases) {
    ExpectConverts(
        c.input, static_cast<unsigned char>(c.expected),
        [&](unsigned n, float const* s, unsigned char* d) { utility::Convert(n, s, d, c.scale_factor, c.nearest); },
        c.nearest ? "f32 -> u8 nearest" : "f32 -> u8 truncated");
  }
}

// A NaN gives kMin32 here, including one that arises from scaling, as in -kInf with factor 150 or
// 0 with factor -128. 2147483520 is the largest float below 2^31 and must not saturate. Factors
// 127 and 128 have subnormal multipliers: 2^127 * 2^-127 has to give 1, which treating subnormals
// as zero would lose.
TEST(Conversion, FloatToInt32SaturatesAndRounds) {
  ToIntegerCase<float> const cases[] = {
      {3e9f, 0, true, kMax32},
      {-3e9f, 0, false, kMin32},
      {kNaN, 0, true, kMin32},
      {kNaN, 0, false, kMin32},
      {2147483648.0f, 0, false, kMax32},
      {2147483520.0f, 0, true, 2147483520},
      {-2147483648.0f, 0, true, kMin32},
      {kInf, 0, true, kMax32},
      {-kInf, 0, false, kMin32},
      {2.5f, 0, true, 2},
      {-3.5f, 0, true, -4},
      {-3.5f, 0, false, -3},
      {8388607.5f, 0, true, 8388608},
      {4194304.5f, 0, true, 4194304},
      {1e30f, 150, true, 0},
      {-kInf, 150, true, kMin32},
      {0.0f, -128, false, kMin32},
      {1.0f, -127, true, kMax32},
      {1.0f, -30, true, 1073741824},
      {3e38f, 149, true, 0},
      {0x1p127f, 127, true, 1},
      {0x1p127f, 128, true, 0},
      {0x1.8p126f, 126, true, 2},
      {0x1.8p126f, 126, false, 1},
  };
  for (auto const& c : cases) {
    ExpectConverts(
        c.input, c.expected,
        [&](unsigned n, float const* s, int* d) { utility::Convert(n, s, d, c.scale_factor, c.nearest); },
        c.nearest ? "f32 -> s32 nearest" : "f32 -> s32 truncated");
  }
}

// Doubles can lie between the last integer and the limit: 2147483647.5 would round to 2^31 and so
// saturates, while 2147483646.5 is an ordinary tie that goes to the even 2147483646. The
// multiplier still has single-precision range: with factor 150 it is 0, so 1e300 gives 0, and with
// -128 it is infinite, so even 1e-300 saturates.
TEST(Conversion, DoubleToInt32SaturatesAndRounds) {
  ToIntegerCase<double> const cases[] = {
      {2147483647.5, 0, true, kMax32},
      {2147483647.5, 0, false, kMax32},
      {2147483647.9, 0, true, kMax32},
      {2147483646.5, 0, true, 2147483646},
      {-2147483648.5, 0, true, kMin32},
      {-2147483648.9, 0, false, kMin32},
      {-2147483647.5, 0, true, kMin32},
      {-2147483647.5, 0, false, -2147483647},
      {kDNaN, 0, true, kMin32},
      {1e300, 0, true, kMax32},
      {-kDInf, 0, false, kMin32},
      {1.5, -1, true, 3},
      {2.5, 0, true, 2},
      {-0.5, 0, true, 0},
      {0.49999999999999994, 0, true, 0},
      {4503599627370497.0, 0, true, kMax32},
      {1e300, 150, true, 0},
      {kDInf, 150, true, kMin32},
      {3.0 * 0x1p149, 149, true, 3},
      {1e-300, -128, true, kMax32},
      {-1e-300, -128, true, kMin32},
  };
  for (auto const& c : cases) {
    ExpectConverts(
        c.input, c.expected,
        [&](unsigned n, double const* s, int* d) { utility::Convert(n, s, d, c.scale_factor, c.nearest); },
        c.nearest ? "f64 -> s32 nearest" : "f64 -> s32 truncated");
  }
}

// ---- Floating to floating ---------------------------------------------------------------------------

TEST(Conversion, DoubleToFloatSaturatesAtTheLargestFiniteFloat) {
  // Infinities saturate like other large values, but a NaN stays a NaN, and results that underflow
  // keep their sign. Ordinary rounding is to nearest, ties to even: 1 + 2^-24 lies halfway between
  // 1 and 1 + 2^-23 and gives 1, while 1 + 3 * 2^-24 goes up to 1 + 2^-22.
  struct Case {
    double input;
    float expected;
  } const cases[] = {
      {1e300, kLargestFloat},
      {-kDInf, -kLargestFloat},
      {kDInf, kLargestFloat},
      {kDNaN, kNaN},
      {1e-50, 0.0f},
      {-1e-50, -0.0f},
      {-0.0, -0.0f},
      {1e-40, 1e-40f},
      {3.4028235677973366e38, kLargestFloat},
      // Around the largest finite float: itself, the doubles just above it and just below the
      // halfway point to 2^128 (which round to it), the halfway point itself (which rounds to
      // infinity), on both sides of zero.
      {0x1.fffffep127, kLargestFloat},
      {0x1.fffffe0000001p127, kLargestFloat},
      {0x1.fffffefffffffp127, kLargestFloat},
      {0x1.ffffffp127, kLargestFloat},
      {0x1p128, kLargestFloat},
      {-0x1.fffffep127, -kLargestFloat},
      {-0x1.fffffe0000001p127, -kLargestFloat},
      {-0x1.fffffefffffffp127, -kLargestFloat},
      {-0x1.ffffffp127, -kLargestFloat},
      {-std::numeric_limits<double>::max(), -kLargestFloat},
      {0x1.fffffdp127, 0x1.fffffcp127f},
      {0.1, 0.1f},
      {1.0 + 0x1p-24, 1.0f},
      {1.0 + 3 * 0x1p-24, 1.0f + 0x1p-22f},
      {std::numeric_limits<double>::denorm_min(), 0.0f},
  };
  for (auto const& c : cases) {
    ExpectConverts(
        c.input, c.expected, [](unsigned n, double const* s, float* d) { utility::Convert(n, s, d); }, "f64 -> f32");
  }
}

// Nothing saturates in this direction, so infinities stay infinite. The smallest subnormal float
// must arrive as 2^-149 rather than as zero, and -0.0f keeps its sign.
TEST(Conversion, FloatToDoubleIsExact) {
  struct Case {
    float input;
    double expected;
  } const cases[] = {
      {0.1f, static_cast<double>(0.1f)},
      {-0.0f, -0.0},
      {kInf, kDInf},
      {-kInf, -kDInf},
      {std::numeric_limits<float>::denorm_min(), 0x1p-149},
      {kLargestFloat, 3.4028234663852886e38},
      {kNaN, kDNaN},
  };
  for (auto const& c : cases) {
    ExpectConverts(
        c.input, c.expected, [](unsigned n, float const* s, double* d) { utility::Convert(n, s, d); }, "f32 -> f64");
  }
}

// ---- Against a reference, in every variant ------------------------------------------------------

// The rules written plainly: the multiplier by halving, the rounding by the C library.
float ReferenceMultiplier(int sf) {
  // Follows the same chain as the multiplier test, so sf = 3 gives 0.125, sf = 150 gives 0 and sf
  // = -128 gives infinity without a special branch.
  float m = 1.0f;
  for (int k = 0; k < sf; ++k) m /= 2.0f;
  for (int k = 0; k < -sf; ++k) m *= 2.0f;
  return m;
}

// Serves all four conversions to integers. The order matters: scale in the source's own precision,
// deal with NaN, saturate, and round last.
template <typename Int, typename F>
Int ReferenceToInteger(F x, int sf, bool nearest) {
  F const v = sf == 0 ? x : x * static_cast<F>(ReferenceMultiplier(sf));
  // Tested after the scaling, because infinity * 0 and 0 * infinity become NaN only there. The
  // size of Int picks the result: kMin32 for 32 bits, 0 for the narrower types.
  if (std::isnan(v)) return sizeof(Int) == 4 ? std::numeric_limits<Int>::min() : Int(0);
  double const lo = std::numeric_limits<Int>::min(), hi = std::numeric_limits<Int>::max();
  double const w = static_cast<double>(v);
  // Saturating first keeps the final cast defined, since converting an out-of-range floating value
  // to an integer is undefined. The limits are integers, so a value strictly between them cannot
  // round past them: 254.6 becomes 255 for a byte at most.
  if (w >= hi) return std::numeric_limits<Int>::max();
  if (w <= lo) return std::numeric_limits<Int>::min();
  return static_cast<Int>(nearest ? std::nearbyint(w) : std::trunc(w));
}

// Neighbouring entries straddle the points where the multiplier changes character: 126 and 127
// (last normal, first subnormal), 149 and 150 (last nonzero, zero), -127 and -128 (last finite,
// infinity). -200 and 300 lie well beyond them.
constexpr int kScaleFactors[] = {-200, -128, -127, -31, -16, -4, -1, 0, 1, 3, 8, 126, 127, 149, 150, 300};

// Values that reach every rule: ordinary values over a wide range, half-integers (ties), values
// next to the saturation limits and to 2^23, and the special values.
template <typename F>
std::vector<F> Inputs(std::size_t n, uint32_t seed) {
  // The range reaches past the 16-bit limits on both sides, so ordinary values saturate too. The
  // seed alone decides the data, which makes a failure at a given length repeatable.
  std::vector<F> v = testing::RandomWithSpecials<F>(n, seed, -70000.0, 70000.0);
  std::mt19937 engine(seed * 7 + 1);
  F const edges[] = {F(0.5),        F(-0.5),         F(1.5),           F(-2.5),     F(254.5),
                     F(255.5),      F(32767.5),      F(-32768.5),      F(-32767.5), F(8388607.5),
                     F(2147483520), F(2147483648.0), F(-2147483648.0), F(1e-30),    F(3e38)};
  for (std::size_t i = 0; i < n; ++i) {
    // On average one element in six becomes an edge value and one in six a half-integer from
    // -999.5 to 1000.5; the others keep what they had. The cast to int comes before the
    // subtraction so that it can go below zero.
    switch (engine() % 6) {
      case 0: v[i] = edges[engine() % (sizeof edges / sizeof edges[0])]; break;
      case 1: v[i] = static_cast<F>(static_cast<int>(engine() % 2001) - 1000) + F(0.5); break;
      default: break;
    }
  }
  return v;
}

// Widest vector: 64 bytes. Every length up to three of them and one more element, or (sparse) the
// lengths next to each multiple of 8 elements in that range.
template <typename T>
std::vector<std::size_t> Lengths(bool every) {
  // T is the source type, so this is 49 elements for float, 25 for double, 97 for short and 193
  // for unsigned char.
  std::size_t const longest = 3 * 64 / sizeof(T) + 1;
  std::vector<std::size_t> lengths;
  for (std::size_t n = 1; n <= longest; ++n) {
    // The sparse test keeps lengths that leave 7, 0 or 1 on division by 8, such as 7, 8, 9, 15, 16
    // and 17, besides 1 to 3.
    if (every || n < 4 || (n + 1) % 8 < 3) lengths.push_back(n);
  }
  // The range above is measured in source elements: 49 floats convert to fewer than 64 bytes, so
  // only this length fills a 64-byte vector of byte results.
  lengths.push_back(1000);
  return lengths;
}

// Every variant's output has the portable variant's bits, and the portable variant's output
// agrees with `reference`.
template <typename S, typename D, typename Call, typename Reference>
void ExpectVariantsAgree(char const* name, bool every_length, Call call, Reference reference) {
  SCOPED_TRACE(name);
  for (std::size_t n : Lengths<S>(every_length)) {
    SCOPED_TRACE(::testing::Message() << n << " elements");
    // Built once per length and copied into each source buffer, so both alignments and every
    // variant convert the same values.
    std::vector<S> const input = Inputs<S>(n, static_cast<uint32_t>(n));
    // Runs once with both buffers at offset 0, then with the source one element off and the
    // destination two elements off.
    for (std::size_t misalign : {std::size_t{0}, sizeof(S)}) {
      GuardedBuffer<S> src(n, misalign);
      std::copy(input.begin(), input.end(), src.data());
      testing::ExpectSameAsPortable([&](int64_t target) {
        GuardedBuffer<D> dst(n, misalign == 0 ? 0 : 2 * sizeof(D));
        call(static_cast<unsigned int>(n), src.data(), dst.data());
        EXPECT_TRUE(dst.GuardsIntact());
        std::vector<D> const out(dst.data(), dst.data() + n);
        // The first condition is false for other variants, so the reference is consulted only for
        // the portable one; their outputs are judged by the comparison with it.
        for (std::size_t i = 0; target == testing::PortableVariant() && i < n; ++i) {
          D const r = reference(input[i]);
          // Stricter than ExpectConverts: a NaN result must have the reference's bits too, so the
          // reference has to produce the same NaN as the conversion.
          if (!SameBits(out[i], r)) {
            ADD_FAILURE() << "portable: " << +input[i] << " gave " << +out[i] << ", reference " << +r;
            // Stops at the first difference, so one broken rule does not report up to 1000
            // elements.
            break;
          }
        }
        // Returns a copy because the guarded buffer ends with this call, while the result is still
        // to be compared.
        return out;
      });
    }
  }
}

TEST(Conversion, FloatToIntegerVariantsAgreeWithTheReference) {
  // std::nearbyint in the reference follows the current rounding mode; in any other mode its ties
  // would not go to even and the comparison would mean nothing.
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  for (int sf : kScaleFactors) {
    for (bool nearest : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "scale factor " << sf << (nearest ? ", nearest" : ", truncated"));
      // Factor 0, where the reference skips the multiplication, and factor 3, where it scales, run
      // at every length; the other 14 factors use the sparse list.
      bool const every = sf == 0 || sf == 3;
      ExpectVariantsAgree<float, unsigned char>(
          "f32 -> u8", every,
          [&](unsigned n, float const* s, unsigned char* d) { utility::Convert(n, s, d, sf, nearest); },
          [&](float x) { return ReferenceToInteger<uint8_t>(x, sf, nearest); });
      ExpectVariantsAgree<float, short>(
          "f32 -> s16", every, [&](unsigned n, float const* s, short* d) { utility::Convert(n, s, d, sf, nearest); },
          [&](float x) { return ReferenceToInteger<int16_t>(x, sf, nearest); });
      ExpectVariantsAgree<float, int>(
          "f32 -> s32", every, [&](unsigned n, float const* s, int* d) { utility::Convert(n, s, d, sf, nearest); },
          [&](float x) { return ReferenceToInteger<int32_t>(x, sf, nearest); });
      ExpectVariantsAgree<double, int>(
          "f64 -> s32", every, [&](unsigned n, double const* s, int* d) { utility::Convert(n, s, d, sf, nearest); },
          [&](double x) { return ReferenceToInteger<int32_t>(x, sf, nearest); });
    }
  }
}

// Both limits are allowed values: with -112..126, a factor of 150 becomes 126 and -112 stays as it
// is.
int ClampedFactor(int sf, int lo, int hi) { return sf < lo ? lo : (sf > hi ? hi : sf); }

TEST(Conversion, IntegerToFloatingVariantsAgreeWithTheReference) {
  for (int sf : kScaleFactors) {
    SCOPED_TRACE(::testing::Message() << "scale factor " << sf);
    bool const every = sf == 0 || sf == 3;
    // A short fits in a float's 24 significant bits and the clamp keeps the product normal, so
    // neither the cast nor the multiplication rounds.
    ExpectVariantsAgree<short, float>(
        "s16 -> f32", every, [&](unsigned n, short const* s, float* d) { utility::Convert(n, s, d, sf); },
        [&](short x) { return static_cast<float>(x) * std::ldexp(1.0f, -ClampedFactor(sf, -112, 126)); });
    // The cast is the only step that rounds, so it must come before the scaling, as in the
    // conversion itself.
    ExpectVariantsAgree<int, float>(
        "s32 -> f32", every, [&](unsigned n, int const* s, float* d) { utility::Convert(n, s, d, sf); },
        [&](int x) { return static_cast<float>(x) * std::ldexp(1.0f, -ClampedFactor(sf, -96, 126)); });
    // Multiplying the factor by 8 carries the list past the wider clamps of double: 127 becomes
    // 1016 and is used as it is, while 149 becomes 1192 and is cut to 1022.
    ExpectVariantsAgree<short, double>(
        "s16 -> f64", every, [&](unsigned n, short const* s, double* d) { utility::Convert(n, s, d, sf * 8); },
        [&](short x) { return static_cast<double>(x) * std::ldexp(1.0, -ClampedFactor(sf * 8, -1008, 1022)); });
    ExpectVariantsAgree<int, double>(
        "s32 -> f64", every, [&](unsigned n, int const* s, double* d) { utility::Convert(n, s, d, sf * 8); },
        [&](int x) { return static_cast<double>(x) * std::ldexp(1.0, -ClampedFactor(sf * 8, -992, 1022)); });
  }
  // Bytes take no scale factor, so this runs once, outside the loop.
  ExpectVariantsAgree<unsigned char, float>(
      "u8 -> f32", true, [&](unsigned n, unsigned char const* s, float* d) { utility::Convert(n, s, d); },
      [](unsigned char x) { return static_cast<float>(x); });
}

TEST(Conversion, FloatingToFloatingVariantsAgreeWithTheReference) {
  ExpectVariantsAgree<float, double>(
      "f32 -> f64", true, [](unsigned n, float const* s, double* d) { utility::Convert(n, s, d); },
      [](float x) { return static_cast<double>(x); });
  ExpectVariantsAgree<double, float>(
      "f64 -> f32", true, [](unsigned n, double const* s, float* d) { utility::Convert(n, s, d); },
      [](double x) {
        // NaN needs its own branch because std::fmin and std::fmax return their other argument
        // when one is NaN, which would turn it into the largest float. Clamping while still in
        // double keeps values from the halfway point to 2^128 upwards from becoming infinite in
        // the cast.
        return std::isnan(x)
                   ? static_cast<float>(x)
                   : static_cast<float>(std::fmax(-3.4028234663852886e38, std::fmin(3.4028234663852886e38, x)));
      });
}

// Blocks whose destination reaches the streaming size take the streaming path (the size lowered
// so that small blocks reach it), with a destination that starts off the vector alignment.
template <typename S, typename D, typename Call>
void ExpectLongBlockAgrees(char const* name, Call call) {
  SCOPED_TRACE(name);
  // Has to come before n is computed, since the next line reads the lowered size back through
  // engine::StreamBytes().
  testing::StreamingFrom const streaming(4096);
  // Enough elements to fill the streaming size, plus 77 that leave a remainder: at 4096 bytes,
  // shorts give 2048 + 77 = 2125 and floats 1024 + 77 = 1101.
  std::size_t const n = engine::StreamBytes() / sizeof(D) + 77;
  std::vector<S> src(n);
  std::vector<S> const specials = testing::SpecialValues<S>();
  // Every 97th element takes the next special value, starting over when they run out; the rest
  // form a ramp with steps of 0.37.
  for (std::size_t i = 0; i < n; ++i)
    src[i] = i % 97 == 0 ? specials[i / 97 % specials.size()]
                         : static_cast<S>(0.37 * static_cast<double>(i % 100003) - 18000.0);
  // Only agreement with the portable variant is checked here; the reference functions are not
  // involved.
  testing::ExpectSameAsPortable([&](int64_t) {
    GuardedBuffer<D> dst(n, sizeof(D));
    call(static_cast<unsigned int>(n), src.data(), dst.data());
    EXPECT_TRUE(dst.GuardsIntact());
    return std::vector<D>(dst.data(), dst.data() + n);
  });
}

TEST(Conversion, StreamingBlocks) {
  ExpectLongBlockAgrees<float, short>(
      "f32 -> s16", [](unsigned n, float const* s, short* d) { utility::Convert(n, s, d, -1, true); });
  ExpectLongBlockAgrees<double, float>("f64 -> f32",
                                       [](unsigned n, double const* s, float* d) { utility::Convert(n, s, d); });
  ExpectLongBlockAgrees<double, int>("f64 -> s32",
                                     [](unsigned n, double const* s, int* d) { utility::Convert(n, s, d, 2, false); });
}

// ---- Refusals -------------------------------------------------------------------------------------

// Every conversion as a call on (count, source, destination), with scale factors and roundings of
// each kind.
template <typename S, typename D, void (*F)(unsigned int, S const*, D*)>
void Plain(unsigned int n, void* const* p) {
  // The type of F picks one overload of utility::Convert, so the table can pass the bare name.
  // p[0] is the source and p[1] the destination.
  F(n, testing::As<S>(p[0]), testing::As<D>(p[1]));
}
template <typename S, typename D, void (*F)(unsigned int, S const*, D*, int)>
void Scaled(unsigned int n, void* const* p) {
  // The fixed factor 2 divides by 4, so the call has real scaling to do.
  F(n, testing::As<S>(p[0]), testing::As<D>(p[1]), 2);
}
template <typename S, typename D, void (*F)(unsigned int, S const*, D*, int, bool)>
void Rounded(unsigned int n, void* const* p) {
  // Factor -2 multiplies by 4, and true asks for rounding to nearest.
  F(n, testing::As<S>(p[0]), testing::As<D>(p[1]), -2, true);
}

// Each row gives a label, the number of pointers the call takes (p[0] and p[1]) and the wrapper.
// The element types in a row must match an overload exactly, or the table does not compile; a new
// conversion needs a row of its own.
TEST(Conversion, RefusedCountsAndNullPointersWriteNothing) {
  testing::ExpectRefusals({
      {"u8 -> f32", 2, Plain<unsigned char, float, utility::Convert>},
      {"s16 -> f32", 2, Scaled<short, float, utility::Convert>},
      {"s16 -> f64", 2, Scaled<short, double, utility::Convert>},
      {"s32 -> f32", 2, Scaled<int, float, utility::Convert>},
      {"s32 -> f64", 2, Scaled<int, double, utility::Convert>},
      {"f32 -> u8", 2, Rounded<float, unsigned char, utility::Convert>},
      {"f32 -> s16", 2, Rounded<float, short, utility::Convert>},
      {"f32 -> s32", 2, Rounded<float, int, utility::Convert>},
      {"f32 -> f64", 2, Plain<float, double, utility::Convert>},
      {"f64 -> s32", 2, Rounded<double, int, utility::Convert>},
      {"f64 -> f32", 2, Plain<double, float, utility::Convert>},
  });
}

}  // namespace
}  // namespace velsig
