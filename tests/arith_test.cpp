// Element-wise arithmetic: the formulas and operand orders, the special values of the divisions,
// the scaled 16-bit product, refusals that write nothing, and the same bits in every variant.
#include <velsig/utility.h>

#include "engine/arith.h"
#include "support/bits.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/refusals.h"
#include "support/streaming.h"
#include "support/variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace velsig {
namespace {

using testing::GuardedBuffer;
using testing::SameBits;
using testing::SameValue;

constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- Values and comparisons ----------------------------------------------------------------------

template <typename T>
struct ScalarOf {
  using type = T;
};
// A complex element maps to the type of its parts. The sweep measures misalignment in this type
// and the random data is drawn in it, so a new complex type needs its own specialization here;
// without one it would count as its own scalar.
template <>
struct ScalarOf<Complex_Float> {
  using type = float;
};
template <>
struct ScalarOf<Complex_Double> {
  using type = double;
};
template <typename T>
using Scalar = typename ScalarOf<T>::type;

// Failure messages need a readable value for scalars and complex elements alike. The complex
// branch calls Show again on both parts, which then take the scalar branch.
template <typename T>
std::string Show(T v) {
  // The choice has to be made at compile time: v.re does not compile for a plain float or double.
  if constexpr (std::is_same_v<T, Complex_Float> || std::is_same_v<T, Complex_Double>) {
    return "(" + Show(v.re) + ", " + Show(v.im) + ")";
  } else {
    return ::testing::PrintToString(v);
  }
}

// n random elements with the special values mixed in; complex ones from pairs of scalars.
template <typename T>
std::vector<T> RandomElements(std::size_t n, uint32_t seed) {
  // The size ratio gives the number of scalars to draw: 3 Complex_Float elements take 3 * 8 / 4 =
  // 6 floats, and 3 floats take 3. Special values can therefore land in the real part, the
  // imaginary part or both.
  std::vector<Scalar<T>> const scalars = testing::RandomWithSpecials<Scalar<T>>(n * sizeof(T) / sizeof(Scalar<T>), seed);
  std::vector<T> v(n);
  // Copying bytes keeps NaN patterns and zero signs as drawn. It relies on a complex element being
  // its two scalars, re then im, without padding.
  std::memcpy(v.data(), scalars.data(), n * sizeof(T));
  return v;
}

// The number copied comes from values, so the buffer must hold at least that many elements.
template <typename T>
void Put(GuardedBuffer<T>& buffer, std::vector<T> const& values) {
  std::memcpy(buffer.data(), values.data(), values.size() * sizeof(T));
}

// Returns a copy of the elements, without the guards around them. A result taken this way stays
// valid as a reference while later calls run on other buffers.
template <typename T>
std::vector<T> Get(GuardedBuffer<T>& buffer) {
  return std::vector<T>(buffer.data(), buffer.data() + buffer.size());
}

// Division as the operations define it: a zero divisor of either sign gives the infinity of the
// dividend's sign, or NaN for a zero or NaN dividend.
template <typename T>
T Quotient(T dividend, T divisor) {
  // The comparison is true for -0 as well, so the sign of a zero divisor is lost on purpose: 3 /
  // -0.0 gives +infinity here, where plain IEEE division gives -infinity. A NaN dividend fails
  // both comparisons below and reaches the NaN return.
  if (divisor == T(0)) {
    if (dividend > T(0)) return std::numeric_limits<T>::infinity();
    if (dividend < T(0)) return -std::numeric_limits<T>::infinity();
    return std::numeric_limits<T>::quiet_NaN();
  }
  // A NaN divisor compares unequal to zero and comes here, where the division itself gives NaN.
  return dividend / divisor;
}

// The plain four-product formula, with no special treatment of infinities or NaNs. For (1 + 2i)(3
// + 4i) it gives 3 - 8 = -5 and 4 + 6 = 10.
template <typename T>
T ComplexProduct(T a, T b) {
  return T{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// ---- The table of operations ---------------------------------------------------------------------

// One export in a common shape: sources a and b, the buffer x (the in/out buffer of the in-place
// forms, the destination of the others, the accumulator of the products) and a constant c.
// `expect` is the formula for one element; x is the value x held before the call.
template <typename T>
struct Case {
  char const* name;
  // A plain function pointer, so the lambdas in the tables capture nothing and get all they need
  // through these parameters. A row ignores those its export does not take.
  void (*run)(unsigned int n, T const* a, T const* b, T* x, T c);
  // Gets the inputs as they were before the call, which lets one signature serve both in-place and
  // separate-destination forms.
  T (*expect)(T a, T b, T x, T c);
  // When false, the sweep runs the case once per length and layout instead of once per constant.
  bool uses_constant;
  // Must be false for a form that reads x, accumulators included: the aliasing check overwrites
  // x's starting value with a source, and the streaming test selects its cases by this flag.
  bool out_of_place;  // x is only written, so it may also be the very buffer of a or b
};

template <typename T>
std::vector<Case<T>> RealCases() {
  using namespace utility;
  // The formulas fix the operand order: Sub_InPlace is x - a and Div_InPlace is x / a, not the
  // reverse. DivConstant_InPlace expects x back unchanged for a zero constant, because that call
  // is refused, and otherwise multiplies by the rounded reciprocal, which can differ in the last
  // bit from x / c.
  std::vector<Case<T>> cases = {
      {"Add", [](unsigned n, T const* a, T const* b, T* x, T) { Add(n, a, b, x); },
       [](T a, T b, T, T) { return a + b; }, false, true},
      {"Add_InPlace", [](unsigned n, T const* a, T const*, T* x, T) { Add_InPlace(n, a, x); },
       [](T a, T, T x, T) { return a + x; }, false, false},
      {"AddConstant_InPlace", [](unsigned n, T const*, T const*, T* x, T c) { AddConstant_InPlace(n, x, c); },
       [](T, T, T x, T c) { return x + c; }, true, false},
      {"Sub_InPlace", [](unsigned n, T const* a, T const*, T* x, T) { Sub_InPlace(n, a, x); },
       [](T a, T, T x, T) { return x - a; }, false, false},
      {"SubConstant_InPlace", [](unsigned n, T const*, T const*, T* x, T c) { SubConstant_InPlace(n, x, c); },
       [](T, T, T x, T c) { return x - c; }, true, false},
      {"SubConstantRev_InPlace", [](unsigned n, T const*, T const*, T* x, T c) { SubConstantRev_InPlace(n, x, c); },
       [](T, T, T x, T c) { return c - x; }, true, false},
      {"Mul", [](unsigned n, T const* a, T const* b, T* x, T) { Mul(n, a, b, x); },
       [](T a, T b, T, T) { return a * b; }, false, true},
      {"Mul_InPlace", [](unsigned n, T const* a, T const*, T* x, T) { Mul_InPlace(n, a, x); },
       [](T a, T, T x, T) { return a * x; }, false, false},
      {"MulConstant", [](unsigned n, T const* a, T const*, T* x, T c) { MulConstant(n, a, x, c); },
       [](T a, T, T, T c) { return a * c; }, true, true},
      {"MulConstant_InPlace", [](unsigned n, T const*, T const*, T* x, T c) { MulConstant_InPlace(n, x, c); },
       [](T, T, T x, T c) { return x * c; }, true, false},
      {"Div_InPlace", [](unsigned n, T const* a, T const*, T* x, T) { Div_InPlace(n, a, x); },
       [](T a, T, T x, T) { return Quotient(x, a); }, false, false},
      {"DivConstant_InPlace", [](unsigned n, T const*, T const*, T* x, T c) { DivConstant_InPlace(n, x, c); },
       [](T, T, T x, T c) { return c == T(0) ? x : x * (T(1) / c); }, true, false},
  };
  if constexpr (std::is_same_v<T, float>) {
    // Sub and Div with three buffers take the second source as the left operand: b - a and b / a.
    // AddProduct and Add_ConstantProduct read x as an accumulator, so they are not marked out of
    // place even though x is a separate buffer from their sources.
    std::vector<Case<float>> const float_only = {
        {"AddConstant", [](unsigned n, float const* a, float const*, float* x, float c) { AddConstant(n, a, c, x); },
         [](float a, float, float, float c) { return a + c; }, true, true},
        {"AddProduct", [](unsigned n, float const* a, float const* b, float* x, float) { AddProduct(n, a, b, x); },
         [](float a, float b, float x, float) { return x + a * b; }, false, false},
        {"Add_ConstantProduct",
         [](unsigned n, float const* a, float const*, float* x, float c) { Add_ConstantProduct(n, a, x, c); },
         [](float a, float, float x, float c) { return x + a * c; }, true, false},
        {"Sub", [](unsigned n, float const* a, float const* b, float* x, float) { Sub(n, a, b, x); },
         [](float a, float b, float, float) { return b - a; }, false, true},
        {"Div", [](unsigned n, float const* a, float const* b, float* x, float) { Div(n, a, b, x); },
         [](float a, float b, float, float) { return Quotient(b, a); }, false, true},
        {"DivConstantRev", [](unsigned n, float const* a, float const*, float* x, float c) { DivConstantRev(n, c, a, x); },
         [](float a, float, float, float c) { return Quotient(c, a); }, true, true},
    };
    // Appended after the common rows, so the order of cases, and with it the order of the results
    // compared between variants, is the same on every run.
    cases.insert(cases.end(), float_only.begin(), float_only.end());
  }
  return cases;
}

template <typename T>
std::vector<Case<T>> ComplexCases() {
  using namespace utility;
  // The in-place product is tested for both complex types; the form with a separate destination is
  // added below for Complex_Float.
  std::vector<Case<T>> cases = {
      {"Mul_InPlace", [](unsigned n, T const* a, T const*, T* x, T) { Mul_InPlace(n, a, x); },
       [](T a, T, T x, T) { return ComplexProduct(a, x); }, false, false},
  };
  if constexpr (std::is_same_v<T, Complex_Float>) {
    cases.push_back({"Mul", [](unsigned n, T const* a, T const* b, T* x, T) { Mul(n, a, b, x); },
                     [](T a, T b, T, T) { return ComplexProduct(a, b); }, false, true});
  }
  return cases;
}

// ---- The sweep over variants, lengths and alignments -------------------------------------------

// Byte offsets of a, b and x from a 64-byte boundary, in units of the scalar type.
struct Layout {
  std::size_t a, b, x;
};
// The first layout puts all three buffers on a 64-byte boundary. The second shifts them by
// different amounts, for floats by 4, 12 and 8 bytes, so a kernel that aligns one pointer still
// meets the others misaligned.
constexpr Layout kLayouts[] = {{0, 0, 0}, {1, 3, 2}};

// Every length up to four of the widest vectors (64 bytes) and one more: the four-vector steps,
// the single vectors and every partial tail of every variant.
template <typename T>
constexpr std::size_t kMaxLength = 4 * 64 / sizeof(T) + 1;

// The starting contents of the three buffers for one length. The sweep finds the set for length n
// at index n - 1.
template <typename T>
struct Inputs {
  std::vector<T> a, b, x;
};

// Runs every case at every length, layout and constant under the selected variant, checks each
// result against the formula, sources unchanged, nothing written outside x, and aliasing; returns
// every result in a fixed order.
template <typename T>
std::vector<std::vector<T>> RunAll(std::vector<Case<T>> const& cases, std::vector<Inputs<T>> const& inputs,
                                   std::vector<T> const& constants) {
  std::vector<std::vector<T>> results;
  // Handed to cases that take no constant; their formulas ignore it.
  T const no_constant{};
  for (Case<T> const& c : cases) {
    // Lengths start at 1; a count of zero is not part of this sweep.
    for (std::size_t n = 1; n <= inputs.size(); ++n) {
      Inputs<T> const& in = inputs[n - 1];
      for (Layout const& layout : kLayouts) {
        // A case without a constant gets exactly one pass even when the list is empty, as it is
        // for the complex types. Looping over constants.size() alone would skip those cases
        // silently.
        for (std::size_t k = 0; k < (c.uses_constant ? constants.size() : 1); ++k) {
          T const constant = c.uses_constant ? constants[k] : no_constant;
          SCOPED_TRACE(std::string(c.name) + " n=" + std::to_string(n) + " misaligned=" +
                       std::to_string(layout.a) + " c=" + Show(constant));
          // Offsets count scalars, not elements, so a complex buffer can start in the middle of
          // what would be an aligned element: one unit is 4 bytes for the 8-byte Complex_Float.
          std::size_t const unit = sizeof(Scalar<T>);
          // Built anew for each run, so nothing written by an earlier case, length or constant can
          // pass for a result of this one.
          GuardedBuffer<T> a(n, layout.a * unit), b(n, layout.b * unit), x(n, layout.x * unit);
          Put(a, in.a);
          Put(b, in.b);
          Put(x, in.x);
          c.run(static_cast<unsigned>(n), a.data(), b.data(), x.data(), constant);
          // Taken before the aliasing runs, which are then compared against this result.
          std::vector<T> const out = Get(x);
          EXPECT_TRUE(x.GuardsIntact());
          // Sources are compared bit for bit: even a NaN rewritten with another payload counts as
          // a write.
          EXPECT_TRUE(SameBits(Get(a), in.a) && SameBits(Get(b), in.b)) << "a source was written";
          for (std::size_t i = 0; i < n; ++i) {
            // The formula reads the saved inputs, because an in-place call has already replaced
            // what x held.
            T const want = c.expect(in.a[i], in.b[i], in.x[i], constant);
            if (!SameValue(want, out[i])) {
              ADD_FAILURE() << "element " << i << ": a=" << Show(in.a[i]) << " b=" << Show(in.b[i])
                            << " x=" << Show(in.x[i]) << " gives " << Show(out[i]) << ", want " << Show(want);
              // The first wrong element is enough. ADD_FAILURE does not stop the test, so without
              // the break one faulty kernel would report up to 65 elements at each float length.
              break;
            }
          }
          if (c.out_of_place) {
            // The destination may be the very buffer of either source.
            GuardedBuffer<T> y(n, layout.x * unit);
            // y starts as a copy of a and serves as both first source and destination. A kernel
            // that wrote an element before it had finished reading it would differ from the
            // separate-buffer result. In the streaming test this also compares streamed output
            // with output that went through the caches, since a destination that is a source does
            // not stream.
            Put(y, in.a);
            c.run(static_cast<unsigned>(n), y.data(), b.data(), y.data(), constant);
            EXPECT_TRUE(SameValue(Get(y), out)) << "dst = a differs from separate buffers";
            // y has to be filled again, as the run above overwrote it. For a case that ignores b,
            // such as MulConstant, this run has no aliasing and simply repeats the first call at
            // the same destination offset.
            Put(y, in.b);
            c.run(static_cast<unsigned>(n), a.data(), y.data(), y.data(), constant);
            EXPECT_TRUE(SameValue(Get(y), out)) << "dst = b differs from separate buffers";
          }
          // Pushed even when an element was wrong, so that the same index means the same case,
          // length, layout and constant in every variant's list.
          results.push_back(out);
        }
      }
    }
  }
  return results;
}

template <typename T>
void CheckEveryVariant(std::vector<Case<T>> const& cases, std::vector<T> const& constants) {
  // The inputs are made once, outside the function that runs per variant, so all variants work on
  // identical data and any difference comes from the kernels.
  std::vector<Inputs<T>> inputs;
  for (std::size_t n = 1; n <= kMaxLength<T>; ++n) {
    // Three seeds per length without overlap: length 1 uses 3, 4 and 5, length 2 uses 6, 7 and 8.
    // The buffers a, b and x therefore never share a seed, which could hide swapped operands.
    auto const seed = static_cast<uint32_t>(3 * n);
    inputs.push_back({RandomElements<T>(n, seed), RandomElements<T>(n, seed + 1), RandomElements<T>(n, seed + 2)});
  }
  // Where both operands of an operation are NaN, which one the result carries depends on the
  // compiler's order of the operands, so NaNs are compared by class.
  testing::ExpectSameAsPortable([&](int64_t) { return RunAll(cases, inputs, constants); }, testing::AnyNaNAlike{});
}

// Constants with the values that catch faults: an ordinary one, a negative zero (refused by
// DivConstant_InPlace), infinity, NaN and a subnormal.
template <typename T>
std::vector<T> Constants() {
  using L = std::numeric_limits<T>;
  // The subnormal separates a true division from the reciprocal: 1 / denorm_min overflows to
  // infinity, so DivConstant_InPlace gives infinity for x = denorm_min, where x / c would be 1,
  // and NaN for x = 0. With 3.25 the reciprocal is inexact, so ordinary rounding is covered as
  // well.
  return {T(3.25), -T(0), L::infinity(), L::quiet_NaN(), L::denorm_min()};
}

TEST(ArithEveryVariant, Float) { CheckEveryVariant(RealCases<float>(), Constants<float>()); }

TEST(ArithEveryVariant, Double) { CheckEveryVariant(RealCases<double>(), Constants<double>()); }

// The constant lists are empty because no complex case takes a constant.
TEST(ArithEveryVariant, ComplexProducts) {
  CheckEveryVariant(ComplexCases<Complex_Float>(), std::vector<Complex_Float>{});
  CheckEveryVariant(ComplexCases<Complex_Double>(), std::vector<Complex_Double>{});
}

// Destinations from a size on are written with streaming stores. With that size at 1, every call
// whose destination is no source streams, so the cached head, the streamed steps and the tail
// meet every length and alignment of the sweep.
class ArithStreamed : public ::testing::Test {
 private:
  // A member, so the setting lives as long as the fixture object, which the test framework creates
  // anew for each test.
  testing::StreamingFrom const streaming_{1};
};

// Only the forms with a separate destination can stream.
template <typename T>
std::vector<Case<T>> OutOfPlace(std::vector<Case<T>> cases) {
  // The list arrives by value, so erasing rows does not touch the caller's table. remove_if keeps
  // the order of the remaining cases.
  cases.erase(std::remove_if(cases.begin(), cases.end(), [](Case<T> const& c) { return !c.out_of_place; }), cases.end());
  return cases;
}

// Complex_Double is left out because its table holds just the in-place product, and the filter
// would leave nothing to run.
TEST_F(ArithStreamed, SameResultsAsThroughTheCaches) {
  CheckEveryVariant(OutOfPlace(RealCases<float>()), Constants<float>());
  CheckEveryVariant(OutOfPlace(RealCases<double>()), Constants<double>());
  CheckEveryVariant(OutOfPlace(ComplexCases<Complex_Float>()), std::vector<Complex_Float>{});
}

// ---- The scaled 16-bit product -------------------------------------------------------------------

// The exact product scaled by 2^-scale, rounded to nearest with ties to even, saturated; written
// from the definition in 64 bits (a scale above 30 needs no rule of its own here).
short ScaledProduct(short x, short c, int scale) {
  // Widened before multiplying. The largest product is (-32768) * (-32768) = 2^30.
  int64_t const p = int64_t{c} * x;
  int64_t q;
  if (scale > 0) {
    // The cap keeps the shift defined for scales up to INT_MAX. It changes no result: with |p| at
    // most 2^30, dividing by 2^40 already leaves less than half a unit, which rounds to 0.
    int64_t const unit = int64_t{1} << std::min(scale, 40);
    // C++ division truncates toward zero, so a negative p is negated, rounded up and negated back.
    // For p = -21 and unit = 2 this is -((21 + 1) / 2) = -11, the floor of -10.5.
    q = p >= 0 ? p / unit : -((-p + unit - 1) / unit);  // floor
    int64_t const rest = p - q * unit;                    // 0 <= rest < unit
    // Rounds the floor up when the rest is more than half a unit, or exactly half with an odd q. p
    // = -21 with unit 2 has q = -11 and rest 1, a tie, so q becomes -10; p = 21 has q = 10, also a
    // tie, and stays at 10.
    if (2 * rest > unit || (2 * rest == unit && (q & 1) != 0)) ++q;
  } else {
    // The test comes before the negation because -INT_MIN is not representable in an int.
    int const up = scale < -40 ? 40 : -scale;
    q = p * (int64_t{1} << up);  // |p| <= 2^30: no overflow
  }
  // Saturation has to precede the cast: 40000 becomes 32767, where a bare conversion to short
  // would wrap to a negative number.
  return static_cast<short>(std::clamp<int64_t>(q, -32768, 32767));
}

TEST(ArithEveryVariant, ScaledInt16Product) {
  // The scalings cover both signs of the constant, plain right shifts, no shift, scales around 30
  // where the largest product falls to 1 or below, left shifts that saturate, and the two extreme
  // int values.
  struct Scaling {
    short c;
    int scale;
  } const scalings[] = {
      {3, 1},       {-3, 1},     {-9, 2},      {21, 3},    {1, 0},      {-1000, 0},    {32767, 15},
      {-32768, 15}, {-32768, 29}, {-32768, 30}, {12345, 31}, {-7, 40},    {5, INT_MAX},  {100, -1},
      {3, -15},     {-2, -16},   {1, -17},     {5, INT_MIN}, {0, 5},      {5, 16},
  };
  // Gives 4 * 64 / 4 + 1 = 65 elements. Dividing by the size of a short would give 129, which is
  // more than four vectors of 32-bit lanes need.
  constexpr std::size_t kLengths = 4 * 64 / sizeof(int32_t) + 1;  // the kernel works on 32-bit lanes
  std::vector<std::vector<short>> inputs;
  for (std::size_t n = 1; n <= kLengths; ++n) inputs.push_back(testing::RandomWithSpecials<short>(n, static_cast<uint32_t>(n)));
  // Placed in the longest input, at its first element. At scale 15 the product becomes 32768 and
  // must saturate to 32767; at 29 it gives 2 and at 30 it gives 1.
  inputs.back()[0] = -32768;  // with c = -32768 the largest product, 2^30

  testing::ExpectSameAsPortable([&](int64_t) {
    std::vector<std::vector<short>> results;
    for (Scaling const& s : scalings) {
      for (std::vector<short> const& in : inputs) {
        // Offsets in bytes: 6 is three shorts, a valid address for a short but not a boundary of
        // any vector.
        for (std::size_t misalign : {0, 6}) {
          SCOPED_TRACE("c=" + std::to_string(s.c) + " scale=" + std::to_string(s.scale) + " n=" +
                       std::to_string(in.size()) + " misaligned=" + std::to_string(misalign));
          GuardedBuffer<short> x(in.size(), misalign);
          Put(x, in);
          utility::MulConstant_InPlace(static_cast<unsigned>(in.size()), x.data(), s.c, s.scale);
          EXPECT_TRUE(x.GuardsIntact());
          std::vector<short> const out = Get(x);
          for (std::size_t i = 0; i < in.size(); ++i) {
            // Compared with the saved input, since x has been scaled in place. Integer results
            // have one right value, so plain inequality is enough here.
            if (out[i] != ScaledProduct(in[i], s.c, s.scale)) {
              ADD_FAILURE() << "x=" << in[i] << " gives " << out[i] << ", want " << ScaledProduct(in[i], s.c, s.scale);
              break;
            }
          }
          results.push_back(out);
        }
      }
    }
    return results;
  });
}

TEST(ArithEdgeCases, ScaledInt16Product) {
  // Expected values are written out by hand, which checks the kernels independently of
  // ScaledProduct. The rows include ties in both directions, saturation at both ends, and left
  // shifts: 100 * 100 doubled is 20000, while times four it is 40000 and saturates.
  struct Row {
    std::vector<short> x;
    short c;
    int scale;
    std::vector<short> want;
  } const rows[] = {
      {{5, 7, -21}, 3, 1, {8, 10, -32}},          // 7.5 -> 8, 10.5 -> 10, -31.5 -> -32
      {{-7, 5, 3}, 3, 1, {-10, 8, 4}},            // -10.5 -> -10, 7.5 -> 8, 4.5 -> 4
      {{1000}, 1000, 0, {32767}},
      {{1000}, -1000, 0, {-32768}},
      {{1234, -1}, 1, 0, {1234, -1}},             // c = 1 keeps the data
      {{32767, -32768, 1}, -32768, 31, {0, 0, 0}},  // 2^30 / 2^31 = 0.5 -> 0
      {{-32768}, -32768, 30, {1}},
      {{100}, 100, -1, {20000}},
      {{100, -100}, 100, -2, {32767, -32768}},
      {{1, -1, 0}, 1, -16, {32767, -32768, 0}},
      {{1, -1, 0}, 1, -100, {32767, -32768, 0}},
      {{123, -456}, 0, 3, {0, 0}},
  };
  testing::ForEachVariant([&](int64_t) {
    for (Row const& r : rows) {
      // A fresh copy for each run, because the call overwrites its data and the next variant must
      // start from the same values.
      std::vector<short> x = r.x;
      utility::MulConstant_InPlace(static_cast<unsigned>(x.size()), x.data(), r.c, r.scale);
      EXPECT_EQ(x, r.want) << "c=" << r.c << " scale=" << r.scale;
    }
  });
}

// ---- Operand order and special values ----------------------------------------------------------

TEST(ArithEdgeCases, SubtractionOperandOrder) {
  // Sub takes the subtrahend first: 5 - 1 = 4 and 5 - 2 = 3. Swapped operands would give -4 and
  // -3.
  float const a[] = {1, 2};
  float const b[] = {5, 5};
  float dst[2];
  utility::Sub(2, a, b, dst);
  EXPECT_EQ(dst[0], 4.0f);
  EXPECT_EQ(dst[1], 3.0f);

  float const s[] = {1};
  float x[] = {5};
  utility::Sub_InPlace(1, s, x);
  EXPECT_EQ(x[0], 4.0f);
  double const sd[] = {1};
  double xd[] = {5};
  utility::Sub_InPlace(1, sd, xd);
  EXPECT_EQ(xd[0], 4.0);

  // The reversed form computes 10 - x, giving 9 and 6. The same inputs go through
  // SubConstant_InPlace below and must give the opposite signs, so the two cannot be mixed up
  // unnoticed.
  float xr[] = {1, 4};
  utility::SubConstantRev_InPlace(2, xr, 10.0f);
  EXPECT_EQ(xr[0], 9.0f);
  EXPECT_EQ(xr[1], 6.0f);
  double xrd[] = {1, 4};
  utility::SubConstantRev_InPlace(2, xrd, 10.0);
  EXPECT_EQ(xrd[0], 9.0);
  EXPECT_EQ(xrd[1], 6.0);

  float xc[] = {1, 4};
  utility::SubConstant_InPlace(2, xc, 10.0f);
  EXPECT_EQ(xc[0], -9.0f);
  EXPECT_EQ(xc[1], -6.0f);
}

// The expected list sets how many elements are checked, so got must hold at least that many. A NaN
// in the list is met by a NaN in the result, which plain equality could not express.
template <typename T>
void ExpectValues(T const* got, std::vector<T> const& want) {
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(SameValue(want[i], got[i])) << "element " << i << ": " << Show(got[i]);
}

TEST(ArithEdgeCases, ZeroDivisorsGiveTheDividendsInfinityWhateverTheirSign) {
  float const nan = std::numeric_limits<float>::quiet_NaN();
  testing::ForEachVariant([&](int64_t) {
    // The expected values below are the same for both zeros: the divisor's sign must not reach the
    // result.
    for (double zero : {0.0, -0.0}) {
      SCOPED_TRACE(zero);
      // Divisors, paired with the dividends in x. The 2 in the middle is an ordinary division, 1 /
      // 2 = 0.5, placed among the zeros so that a kernel has to treat neighbouring elements
      // differently.
      double const a[] = {zero, zero, zero, 2, zero, zero};
      double x[] = {3, -3, 0, 1, -0.0, kInf};
      utility::Div_InPlace(6, a, x);
      ExpectValues<double>(x, {kInf, -kInf, std::nan(""), 0.5, std::nan(""), kInf});

      float const af[] = {float(zero), float(zero), float(zero), 2, float(zero), float(zero)};
      // The float row adds a NaN dividend and a negative infinity, which must come through a zero
      // divisor as NaN and -infinity.
      float xf[] = {3, -3, 0, 1, nan, -kInfF};
      utility::Div_InPlace(6, af, xf);
      ExpectValues<float>(xf, {kInfF, -kInfF, nan, 0.5f, nan, -kInfF});

      // Div divides the second source by the first.
      float const divisors[] = {float(zero), float(zero), 4, 0.5f};
      // The last two pairs show the order: 1 / 4 = 0.25 and 3 / 0.5 = 6, where the reverse would
      // give 4 and about 0.17.
      float const dividends[] = {3, -3, 1, 3};
      float dst[4];
      utility::Div(4, divisors, dividends, dst);
      ExpectValues<float>(dst, {kInfF, -kInfF, 0.25f, 6.0f});
    }
  });
}

TEST(ArithEdgeCases, ReversedDivisionByZero) {
  float const nan = std::numeric_limits<float>::quiet_NaN();
  // Each row is c divided by the three elements of a. Zero divisors follow the sign of c alone, so
  // 1 / -0 is +infinity. Ordinary divisors keep IEEE signs, so 0 / -4 is -0 and -0 / -4 is +0.
  struct Row {
    float c;
    float a[3];
    float want[3];
  } const rows[] = {
      {1, {0, 4, -0.0f}, {kInfF, 0.25f, kInfF}},
      {-2, {0, -0.0f, 8}, {-kInfF, -kInfF, -0.25f}},
      {0, {0, 4, -4}, {nan, 0.0f, -0.0f}},  // 0 / a is a signed zero
      {-0.0f, {-0.0f, 4, -4}, {nan, -0.0f, 0.0f}},
      {nan, {0, 4, -0.0f}, {nan, nan, nan}},
  };
  testing::ForEachVariant([&](int64_t) {
    for (Row const& r : rows) {
      SCOPED_TRACE(r.c);
      float dst[3];
      utility::DivConstantRev(3, r.c, r.a, dst);
      ExpectValues<float>(dst, {r.want[0], r.want[1], r.want[2]});
    }
  });
}

TEST(ArithEdgeCases, DivisionByConstantUsesTheRoundedReciprocal) {
  testing::ForEachVariant([&](int64_t) {
    float x[] = {5};
    utility::DivConstant_InPlace(1, x, 3.0f);
    // 5 * float(1/3) rounds to one unit above the float nearest to 5/3.
    EXPECT_EQ(x[0], std::nextafter(5.0f / 3.0f, 2.0f));
    double xd[] = {5};
    utility::DivConstant_InPlace(1, xd, 3.0);
    // In double the reciprocal form is written out directly, so the expected value goes through
    // the same two roundings as the call.
    EXPECT_EQ(xd[0], 5.0 * (1.0 / 3.0));

    // A NaN constant is not refused as zero is: the call runs and turns every element into NaN, 0
    // and -infinity included.
    float xn[] = {1, 0, -kInfF};
    utility::DivConstant_InPlace(3, xn, std::numeric_limits<float>::quiet_NaN());
    for (float v : xn) EXPECT_TRUE(std::isnan(v));
  });
}

// A zero constant refuses the whole call, unlike a zero element in a divisor array, which gives
// infinities or NaN. The sweep's constants include just the negative zero, so the positive one is
// covered here.
TEST(ArithEdgeCases, DivisionByZeroConstantIsRefused) {
  for (float zero : {0.0f, -0.0f}) {
    GuardedBuffer<float> x(40);
    utility::DivConstant_InPlace(40, x.data(), zero);
    EXPECT_TRUE(x.Untouched());
    GuardedBuffer<double> xd(40);
    utility::DivConstant_InPlace(40, xd.data(), double(zero));
    EXPECT_TRUE(xd.Untouched());
  }
}

TEST(ArithEdgeCases, ComplexProducts) {
  testing::ForEachVariant([&](int64_t) {
    // The third pair has a zero real part by cancellation: (-1)(2) - (0.5)(-4) = 0, with imaginary
    // part (-1)(-4) + (0.5)(2) = 5. A wrong sign in either part shows in at least one of the
    // pairs.
    Complex_Float const a[] = {{1, 2}, {0, 1}, {-1, 0.5f}};
    Complex_Float const b[] = {{3, 4}, {0, 1}, {2, -4}};
    Complex_Float dst[3];
    utility::Mul(3, a, b, dst);
    ExpectValues<Complex_Float>(dst, {{-5, 10}, {-1, 0}, {0, 5}});

    Complex_Float x[] = {{3, 4}};
    // The count is 1, so just the first element of a takes part and the expected product is that
    // of the first pair above.
    utility::Mul_InPlace(1, a, x);
    ExpectValues<Complex_Float>(x, {{-5, 10}});
    Complex_Double const ad[] = {{1, 2}};
    Complex_Double xd[] = {{3, 4}};
    utility::Mul_InPlace(1, ad, xd);
    ExpectValues<Complex_Double>(xd, {{-5, 10}});
  });
}

// The products of AddProduct and Add_ConstantProduct are rounded before the sum on every variant:
// (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11 (a tie, to even), so adding -(1 + 2^-11)
// gives 0, where a fused multiply-add would give 2^-24.
TEST(ArithEdgeCases, AccumulatedProductsRoundTheProduct) {
  float const f = 1.0f + std::ldexp(1.0f, -12);
  float const s = -(1.0f + std::ldexp(1.0f, -11));
  testing::ForEachVariant([&](int64_t) {
    // 37 elements make whole vectors plus a remainder at every usual width: 2 * 16 + 5, 4 * 8 + 5
    // or 9 * 4 + 1 floats. All elements are equal, so vector steps and tail must round alike.
    std::vector<float> a(37, f), b(37, f), x(37, s);
    utility::AddProduct(37, a.data(), b.data(), x.data());
    for (float v : x) EXPECT_EQ(v, 0.0f);

    // A new accumulator, as x now holds zeros. Passing f as the constant gives the same product as
    // before, so the same zero is expected.
    std::vector<float> y(37, s);
    utility::Add_ConstantProduct(37, a.data(), y.data(), f);
    for (float v : y) EXPECT_EQ(v, 0.0f);

    // The accumulator is x: x + a * c.
    float const a1[] = {2};
    // 1 + 2 * 3 = 7; with the roles of a and x exchanged the result would be 2 + 1 * 3 = 5.
    float x1[] = {1};
    utility::Add_ConstantProduct(1, a1, x1, 3.0f);
    EXPECT_EQ(x1[0], 7.0f);
  });
}

// ---- Refusals ------------------------------------------------------------------------------------

// Every export with raw pointers, so that each can be given null in any position.
std::vector<testing::Refusal> Refusals() {
  using testing::As;
  using CF = Complex_Float;
  using CD = Complex_Double;
  // The number in a row is how many pointers its export takes, and p is indexed in the order of
  // the export's parameters. The constants are ordinary non-zero values, so a refusal can come
  // from the count or a pointer and not, for instance, from a zero divisor. A new export or
  // overload needs its own row.
  return {
      {"Add float", 3, [](unsigned n, void* const* p) { utility::Add(n, As<float>(p[0]), As<float>(p[1]), As<float>(p[2])); }},
      {"Add double", 3, [](unsigned n, void* const* p) { utility::Add(n, As<double>(p[0]), As<double>(p[1]), As<double>(p[2])); }},
      {"Add_InPlace float", 2, [](unsigned n, void* const* p) { utility::Add_InPlace(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Add_InPlace double", 2, [](unsigned n, void* const* p) { utility::Add_InPlace(n, As<double>(p[0]), As<double>(p[1])); }},
      {"AddConstant", 2, [](unsigned n, void* const* p) { utility::AddConstant(n, As<float>(p[0]), 2.0f, As<float>(p[1])); }},
      {"AddConstant_InPlace float", 1, [](unsigned n, void* const* p) { utility::AddConstant_InPlace(n, As<float>(p[0]), 2.0f); }},
      {"AddConstant_InPlace double", 1, [](unsigned n, void* const* p) { utility::AddConstant_InPlace(n, As<double>(p[0]), 2.0); }},
      {"AddProduct", 3, [](unsigned n, void* const* p) { utility::AddProduct(n, As<float>(p[0]), As<float>(p[1]), As<float>(p[2])); }},
      {"Add_ConstantProduct", 2, [](unsigned n, void* const* p) { utility::Add_ConstantProduct(n, As<float>(p[0]), As<float>(p[1]), 2.0f); }},
      {"Sub", 3, [](unsigned n, void* const* p) { utility::Sub(n, As<float>(p[0]), As<float>(p[1]), As<float>(p[2])); }},
      {"Sub_InPlace float", 2, [](unsigned n, void* const* p) { utility::Sub_InPlace(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Sub_InPlace double", 2, [](unsigned n, void* const* p) { utility::Sub_InPlace(n, As<double>(p[0]), As<double>(p[1])); }},
      {"SubConstant_InPlace float", 1, [](unsigned n, void* const* p) { utility::SubConstant_InPlace(n, As<float>(p[0]), 2.0f); }},
      {"SubConstant_InPlace double", 1, [](unsigned n, void* const* p) { utility::SubConstant_InPlace(n, As<double>(p[0]), 2.0); }},
      {"SubConstantRev_InPlace float", 1, [](unsigned n, void* const* p) { utility::SubConstantRev_InPlace(n, As<float>(p[0]), 2.0f); }},
      {"SubConstantRev_InPlace double", 1, [](unsigned n, void* const* p) { utility::SubConstantRev_InPlace(n, As<double>(p[0]), 2.0); }},
      {"Mul float", 3, [](unsigned n, void* const* p) { utility::Mul(n, As<float>(p[0]), As<float>(p[1]), As<float>(p[2])); }},
      {"Mul double", 3, [](unsigned n, void* const* p) { utility::Mul(n, As<double>(p[0]), As<double>(p[1]), As<double>(p[2])); }},
      {"Mul complex float", 3, [](unsigned n, void* const* p) { utility::Mul(n, As<CF>(p[0]), As<CF>(p[1]), As<CF>(p[2])); }},
      {"Mul_InPlace float", 2, [](unsigned n, void* const* p) { utility::Mul_InPlace(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Mul_InPlace double", 2, [](unsigned n, void* const* p) { utility::Mul_InPlace(n, As<double>(p[0]), As<double>(p[1])); }},
      {"Mul_InPlace complex float", 2, [](unsigned n, void* const* p) { utility::Mul_InPlace(n, As<CF>(p[0]), As<CF>(p[1])); }},
      {"Mul_InPlace complex double", 2, [](unsigned n, void* const* p) { utility::Mul_InPlace(n, As<CD>(p[0]), As<CD>(p[1])); }},
      {"MulConstant float", 2, [](unsigned n, void* const* p) { utility::MulConstant(n, As<float>(p[0]), As<float>(p[1]), 2.0f); }},
      {"MulConstant double", 2, [](unsigned n, void* const* p) { utility::MulConstant(n, As<double>(p[0]), As<double>(p[1]), 2.0); }},
      {"MulConstant_InPlace short", 1, [](unsigned n, void* const* p) { utility::MulConstant_InPlace(n, As<short>(p[0]), short{3}, 1); }},
      {"MulConstant_InPlace float", 1, [](unsigned n, void* const* p) { utility::MulConstant_InPlace(n, As<float>(p[0]), 2.0f); }},
      {"MulConstant_InPlace double", 1, [](unsigned n, void* const* p) { utility::MulConstant_InPlace(n, As<double>(p[0]), 2.0); }},
      {"Div", 3, [](unsigned n, void* const* p) { utility::Div(n, As<float>(p[0]), As<float>(p[1]), As<float>(p[2])); }},
      {"Div_InPlace float", 2, [](unsigned n, void* const* p) { utility::Div_InPlace(n, As<float>(p[0]), As<float>(p[1])); }},
      {"Div_InPlace double", 2, [](unsigned n, void* const* p) { utility::Div_InPlace(n, As<double>(p[0]), As<double>(p[1])); }},
      {"DivConstant_InPlace float", 1, [](unsigned n, void* const* p) { utility::DivConstant_InPlace(n, As<float>(p[0]), 2.0f); }},
      {"DivConstant_InPlace double", 1, [](unsigned n, void* const* p) { utility::DivConstant_InPlace(n, As<double>(p[0]), 2.0); }},
      {"DivConstantRev", 2, [](unsigned n, void* const* p) { utility::DivConstantRev(n, 2.0f, As<float>(p[0]), As<float>(p[1])); }},
  };
}

TEST(ArithRefusals, HostileCountsAndNullPointersWriteNothing) { testing::ExpectRefusals(Refusals()); }

}  // namespace
}  // namespace velsig
