// The IIR filter states: the transposed direct form II to the bit of a plain scalar evaluation in
// the same precision, on every variant and whatever the split, the delay line as laid out, taps
// replaced between blocks, the Init failure paths and the refused calls.
#include <velsig/filter.h>

#include "filter/records.h"
#include "support/bits.h"
#include "support/filter_harness.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/refusals.h"
#include "support/variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <type_traits>
#include <vector>

namespace velsig {
namespace {

using namespace velsig::filter;
using testing::SameBits;

// Everything in the tests is written against this alias, so one typed body serves both precisions.
// Each type other than float maps to the double state.
template <typename T>
using StateOf = std::conditional_t<std::is_same_v<T, float>, IIRState_Float, IIRState_Double>;

// Owner of a state; `sections` 0 makes a direct form of `order`.
template <typename T>
class Iir {
 public:
  // The taps of a direct form are b0..bN followed by a0..aN, 2 (N + 1) values; those of a cascade
  // are b0, b1, b2, a0, a1, a2 for each section. A null dly starts the filter from rest. When Init
  // refuses, state_ keeps its initial null, so a caller can detect that through get().
  Iir(std::vector<T> const& taps, unsigned n, bool cascade, T const* dly = nullptr) : cascade_(cascade), n_(n) {
    if (cascade) {
      IIRInit_BiQuad(&state_, taps.data(), n, dly);
    } else {
      IIRInit(&state_, taps.data(), n, dly);
    }
  }
  // Also runs when Init refused and state_ is still null; IIRFree takes null, as the refusal test
  // below exercises.
  ~Iir() { IIRFree(state_); }
  // Two owners of one state would free it twice.
  Iir(Iir const&) = delete;
  Iir& operator=(Iir const&) = delete;
  StateOf<T>* get() const { return state_; }

  // Advances the state, so consecutive calls filter one continuous signal. A comparison with a
  // filter at rest therefore needs a new Iir or a reset delay line.
  std::vector<T> Block(std::vector<T> const& x) {
    std::vector<T> y(x.size());
    IIR(static_cast<unsigned>(x.size()), x.data(), y.data(), state_);
    return y;
  }
  // IIRGetDlyLine is given no length and writes as many values as the state holds, so the buffer
  // has to be sized here: N for a direct form of order N, two for each section of a cascade.
  std::vector<T> Delay() const {
    std::vector<T> d(cascade_ ? 2 * n_ : n_);
    IIRGetDlyLine(state_, d.data());
    return d;
  }

 private:
  StateOf<T>* state_ = nullptr;
  bool cascade_;
  unsigned n_;
};

// The plain scalar evaluation, coefficients divided by a0 first, in the precision of T. Returns
// the output followed by the final delay line.
template <typename T>
std::vector<T> PlainDirect(std::vector<T> const& taps, std::size_t order, std::vector<T> d, std::vector<T> const& x) {
  // The b half holds order + 1 values, so a0 follows at index order + 1. For order 1 and taps (1,
  // 0, 1, -0.5) that is taps[2] = 1, with a1 = -0.5 behind it.
  T const a0 = taps[order + 1];
  std::vector<T> b(order + 1), a(order + 1);
  for (std::size_t j = 0; j <= order; ++j) {
    b[j] = taps[j] / a0;
    a[j] = taps[order + 1 + j] / a0;
  }
  std::vector<T> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    // The output needs only the newest input and d[0], which must be read before the loop below
    // overwrites it.
    T const out = b[0] * x[i] + d[0];
    // Ascending j matters: d[j + 1] must still hold its value from the previous sample when d[j]
    // is formed. The grouping of the terms matters as well, since the results are compared bit by
    // bit and floating-point addition is not associative.
    for (std::size_t j = 0; j + 1 < order; ++j) d[j] = b[j + 1] * x[i] - a[j + 1] * out + d[j + 1];
    // The last element has no successor to add. For order 1 the loop above does not run and this
    // line alone updates d[0]. Order 0 would index before the start, so callers pass at least 1.
    d[order - 1] = b[order] * x[i] - a[order] * out;
    y[i] = out;
  }
  // With the final delay line appended, a single bit comparison covers both the samples and the
  // state left behind.
  y.insert(y.end(), d.begin(), d.end());
  return y;
}

// The cascade counterpart of PlainDirect, with the same result layout. Section s owns taps 6 s to
// 6 s + 5 and delay values 2 s and 2 s + 1, and each section is a transposed direct form of order
// 2.
template <typename T>
std::vector<T> PlainCascade(std::vector<T> const& taps, std::size_t sections, std::vector<T> d,
                            std::vector<T> const& x) {
  std::vector<T> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    T v = x[i];
    for (std::size_t s = 0; s < sections; ++s) {
      T const* t = taps.data() + 6 * s;
      // Each section is divided by its own a0 before any sample is multiplied. Multiplying first
      // and dividing afterwards could round differently and break the bit comparison.
      T const b0 = t[0] / t[3], b1 = t[1] / t[3], b2 = t[2] / t[3], a1 = t[4] / t[3], a2 = t[5] / t[3];
      T const out = b0 * v + d[2 * s];
      d[2 * s] = b1 * v - a1 * out + d[2 * s + 1];
      d[2 * s + 1] = b2 * v - a2 * out;
      // The output of one section is the input of the next within the same sample, so the order of
      // the sections affects the rounding.
      v = out;
    }
    y[i] = v;
  }
  y.insert(y.end(), d.begin(), d.end());
  return y;
}

// Stable random filters: a direct form of poles inside the unit circle (a product of first-order
// factors), biquads with poles of radius below 0.95; a0 away from 1 so that the division counts.
template <typename T>
std::vector<T> StableDirect(std::size_t order, uint32_t seed) {
  // The seed fixes the sequence, so a failing filter can be generated again from its order and
  // seed.
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> u(-0.9, 0.9);
  std::vector<double> a = {1.0};
  for (std::size_t k = 0; k < order; ++k) {
    double const pole = u(engine);
    std::vector<double> next(a.size() + 1, 0.0);
    // Multiplies the polynomial by (1 - pole z^-1). Poles 0.5 and -0.2 turn {1} into {1, -0.5} and
    // then into {1, -0.3, -0.1}. Every pole has a magnitude of at most 0.9, which keeps the filter
    // stable.
    for (std::size_t j = 0; j < a.size(); ++j) {
      next[j] += a[j];
      next[j + 1] -= pole * a[j];
    }
    a = next;
  }
  std::vector<T> taps(2 * (order + 1));
  double const a0 = 1.5;
  for (std::size_t j = 0; j <= order; ++j) {
    taps[j] = static_cast<T>(u(engine) * a0);
    // a[0] is 1, so a0 lands in the taps as 1.5, and dividing by it restores the polynomial up to
    // rounding. The arithmetic stays in double and is narrowed to T only here.
    taps[order + 1 + j] = static_cast<T>(a[j] * a0);
  }
  return taps;
}

template <typename T>
std::vector<T> StableCascade(std::size_t sections, uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> u(-1, 1), radius(0.1, 0.95), angle(0, 3.14159);
  std::vector<T> taps;
  for (std::size_t s = 0; s < sections; ++s) {
    // a0 lies between 0.5 and 1.5, so it is never the zero that Init refuses.
    double const r = radius(engine), w = angle(engine), a0 = 0.5 + std::fabs(u(engine));
    double b0 = u(engine);
    // The cascade set-up refuses a section with b0 = 0, so the unlikely zero draw is replaced.
    if (b0 == 0) b0 = 0.5;
    // A braced list is evaluated from left to right, so b1 is drawn before b2 and the sequence of
    // draws is well defined.
    for (double v : {b0, u(engine), u(engine)}) taps.push_back(static_cast<T>(v * a0));
    // The denominator of a conjugate pole pair at radius r and angle w. With r = 0.5 and w = 0 it
    // would be 1, -1, 0.25, a double pole at 0.5.
    for (double v : {1.0, -2 * r * std::cos(w), r * r}) taps.push_back(static_cast<T>(v * a0));
  }
  return taps;
}

// Carries no state; it exists so that each TYPED_TEST below runs once for float and once for
// double.
template <typename T>
class IirTypes : public ::testing::Test {};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(IirTypes, Types);

TEST(IirEdgeCases, ResponsesFromTheirParts) {
  {
    SCOPED_TRACE("order 1, b = (1, 0), a = (1, -0.5): the impulse response halves");
    Iir<float> f({1, 0, 1, -0.5f}, 1, false);
    ASSERT_NE(f.get(), nullptr);
    EXPECT_EQ(IIR(1.0f, f.get()), 1.0f);
    // The impulse gives out = 1 and d[0] = 0 * 1 - (-0.5) * 1 = 0.5. Each later zero input outputs
    // d[0] and halves it. All these values are powers of two, so exact equality is justified.
    EXPECT_EQ(f.Delay(), (std::vector<float>{0.5f}));
    EXPECT_EQ(f.Block({0, 0, 0}), (std::vector<float>{0.5f, 0.25f, 0.125f}));
  }
  {
    SCOPED_TRACE("order 10 from rest answers x b0 / a0");
    std::vector<float> taps(22, 0.01f);
    taps[0] = 0.0031f;
    taps[11] = 0.08f;
    Iir<float> f(taps, 10, false);
    float const y = IIR(0.6f, f.get());
    // From rest d[0] is 0, so only b0 / a0 and the input contribute; the other taps show up from
    // the second sample on. The expectation divides first and then multiplies, as the filter does,
    // so that it rounds identically.
    EXPECT_EQ(y, 0.0031f / 0.08f * 0.6f);
    EXPECT_NEAR(y, 0.02325, 1e-7);
  }
  {
    SCOPED_TRACE("two sections answer x times both sections' b0 / a0");
    Iir<double> f({0.0031, 0.014, 0.0069, 0.111, 0.2119, 0.0091, 0.074, 0.1, 1, 0.08, 1, 0.005}, 2, true);
    double const y = IIR(0.6, f.get());
    // The parentheses follow the signal: the first section's result, with b0 = 0.0031 and a0 =
    // 0.111, is the input of the second, whose b0 and a0 are taps 6 and 9.
    EXPECT_EQ(y, 0.074 / 0.08 * (0.0031 / 0.111 * 0.6));
    EXPECT_NEAR(y, 0.0155, 1e-4);
    EXPECT_EQ(f.Delay().size(), 4u);
  }
}

TYPED_TEST(IirTypes, ScalingTheTapsByAPowerOfTwoChangesNothing) {
  using T = TypeParam;
  std::vector<T> const x = testing::RandomValues<T>(200, 1);
  for (bool cascade : {false, true}) {
    std::vector<T> taps = cascade ? StableCascade<T>(3, 2) : StableDirect<T>(5, 2);
    Iir<T> a(taps, cascade ? 3 : 5, cascade);
    // A factor of 4 changes only the exponents, so each quotient by a0 has the same bits as
    // before. A factor such as 3 could round the taps and would not allow a bit comparison.
    for (T& t : taps) t *= T(4);
    Iir<T> b(taps, cascade ? 3 : 5, cascade);
    EXPECT_TRUE(SameBits(a.Block(x), b.Block(x))) << (cascade ? "cascade" : "direct");
  }
}

TYPED_TEST(IirTypes, DelayLineOperationsAndNewTaps) {
  using T = TypeParam;
  std::vector<T> const x = testing::RandomValues<T>(100, 3);
  for (bool cascade : {false, true}) {
    SCOPED_TRACE(cascade ? "cascade of 4" : "direct form of order 7");
    unsigned const n = cascade ? 4 : 7;
    std::vector<T> const taps = cascade ? StableCascade<T>(n, 4) : StableDirect<T>(n, 4);
    std::size_t const delay = cascade ? 2 * n : n;
    Iir<T> fresh(taps, n, cascade);
    std::vector<T> const from_rest = fresh.Block(x);

    Iir<T> f(taps, n, cascade);
    // Leaves a used, non-zero delay line behind; without it the reset below would prove nothing.
    f.Block(testing::RandomValues<T>(50, 5));
    testing::GuardedBuffer<T> out(delay);
    IIRGetDlyLine(f.get(), out.data());
    EXPECT_TRUE(out.GuardsIntact()) << "exactly N or 2 S values";
    // A null source means zeros, not a refused call.
    IIRSetDlyLine(f.get(), static_cast<T const*>(nullptr));
    EXPECT_TRUE(SameBits(f.Block(x), from_rest)) << "a zeroed delay line restarts the filter";

    std::vector<T> const history = testing::RandomValues<T>(delay, 6, -1, 1);
    IIRSetDlyLine(f.get(), history.data());
    EXPECT_EQ(f.Delay(), history);
    // The delay line was set to history just before, so the plain form started from history must
    // give the same output and the same final state.
    std::vector<T> y = f.Block(x);
    std::vector<T> const d = f.Delay();
    y.insert(y.end(), d.begin(), d.end());
    EXPECT_TRUE(SameBits(y, cascade ? PlainCascade(taps, n, history, x) : PlainDirect(taps, n, history, x)));
    // Handing the history to Init must have the same effect as setting it afterwards.
    Iir<T> g(taps, n, cascade, history.data());
    EXPECT_EQ(g.Delay(), history) << "the initial delay line as given";
  }
}

TEST(IirEdgeCases, SetTapsKeepsTheDelayLineAndRefusedTapsKeepTheFilter) {
  std::vector<double> const x = testing::RandomValues<double>(120, 7);
  // The cut at 60 places the change of taps in the middle of a signal, when the delay line already
  // holds history from the first part.
  std::vector<double> const first(x.begin(), x.begin() + 60), second(x.begin() + 60, x.end());
  for (bool cascade : {false, true}) {
    SCOPED_TRACE(cascade ? "cascade" : "direct form");
    unsigned const n = cascade ? 3 : 6;
    std::vector<double> const a = cascade ? StableCascade<double>(n, 8) : StableDirect<double>(n, 8);
    std::vector<double> const b = cascade ? StableCascade<double>(n, 9) : StableDirect<double>(n, 9);
    Iir<double> reference(a, n, cascade);
    reference.Block(first);
    std::vector<double> const same = reference.Block(second);

    Iir<double> f(a, n, cascade);
    f.Block(first);
    IIRSetTaps(f.get(), a.data());
    EXPECT_TRUE(SameBits(f.Block(second), same)) << "the same taps again change nothing";

    Iir<double> g(a, n, cascade);
    g.Block(first);
    // Taken before the taps change, because it is the state from which the plain form with taps b
    // has to continue. The stored values were formed with the old taps a and must be carried over
    // as they are, not recomputed.
    std::vector<double> const history = g.Delay();
    IIRSetTaps(g.get(), b.data());
    EXPECT_EQ(g.Delay(), history);
    std::vector<double> y = g.Block(second);
    std::vector<double> const d = g.Delay();
    y.insert(y.end(), d.begin(), d.end());
    EXPECT_TRUE(SameBits(y, cascade ? PlainCascade(b, n, history, second) : PlainDirect(b, n, history, second)));

    // Coefficients the set-up refuses: the last section's a0 (and b0) zero, or null taps.
    std::vector<double> bad = b;
    // Index of the a0 to spoil: 6 * 2 + 3 = 15 for the third section of the cascade, 6 + 1 = 7 for
    // the direct form. Using the last section shows that the check reaches beyond the first, and
    // that earlier sections are not replaced before it fails.
    bad[cascade ? 6 * (n - 1) + 3 : n + 1] = 0;
    Iir<double> h(a, n, cascade);
    h.Block(first);
    IIRSetTaps(h.get(), bad.data());
    IIRSetTaps(h.get(), nullptr);
    if (cascade) {
      bad = b;
      // A zero b0 is tried on the cascade only, here in its third section at index 12.
      bad[6 * (n - 1)] = 0;
      IIRSetTaps(h.get(), bad.data());
    }
    EXPECT_TRUE(SameBits(h.Block(second), same)) << "refused taps leave the old ones";
  }
}

// ---- Every variant, every split -------------------------------------------------------------------

template <typename T>
std::vector<T> RunSplit(std::vector<T> const& taps, unsigned n, bool cascade, std::vector<T> const& history,
                        std::vector<T> const& x, std::vector<std::size_t> const& blocks, bool single, bool in_place) {
  // Every run gets a fresh state with the same history, so two runs differ only in how the samples
  // are handed over. The block lengths must add up to x.size(), since the output is compared in
  // full.
  Iir<T> f(taps, n, cascade, history.data());
  std::vector<T> y(x.size());
  std::size_t at = 0;
  for (std::size_t b : blocks) {
    // With single set, blocks of length 1 take the overload for one sample; otherwise they go
    // through the block call like any other length.
    if (single && b == 1) {
      y[at] = IIR(x[at], f.get());
    } else if (in_place) {
      // The input is copied to where the output belongs, so the call reads and overwrites the same
      // samples.
      std::copy(x.begin() + at, x.begin() + at + b, y.begin() + at);
      IIR_InPlace(static_cast<unsigned>(b), y.data() + at, f.get());
    } else {
      IIR(static_cast<unsigned>(b), x.data() + at, y.data() + at, f.get());
    }
    at += b;
  }
  // A split has to leave the same delay line as well as the same output.
  std::vector<T> const d = f.Delay();
  y.insert(y.end(), d.begin(), d.end());
  return y;
}

// Orders and section counts around every variant's lane counts, past the delay line kept in
// registers and past one pipeline of sections.
TYPED_TEST(IirTypes, ToTheBitOfThePlainFormOnEveryVariantWhateverTheSplit) {
  using T = TypeParam;
  std::vector<T> const x = testing::RandomValues<T>(1500, 11, -10, 10);
  for (bool cascade : {false, true}) {
    for (unsigned n : {1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 12u, 16u, 17u, 33u, 70u}) {
      SCOPED_TRACE(::testing::Message() << (cascade ? "sections " : "order ") << n);
      std::vector<T> const taps = cascade ? StableCascade<T>(n, 100 + n) : StableDirect<T>(n, 100 + n);
      std::vector<T> const history = testing::RandomValues<T>(cascade ? 2 * n : n, 200 + n, -1, 1);
      // Computed once per filter, outside the loop over the variants, since the plain form does
      // not depend on them.
      std::vector<T> const expected = cascade ? PlainCascade(taps, n, history, x) : PlainDirect(taps, n, history, x);
      testing::ExpectSameAsPortable([&](int64_t) {
        std::vector<T> const one = RunSplit(taps, n, cascade, history, x, {x.size()}, false, false);
        EXPECT_TRUE(SameBits(one, expected)) << "one block against the plain form";
        EXPECT_TRUE(SameBits(RunSplit(taps, n, cascade, history, x, testing::RandomSplit(x.size(), n), true, false),
                             one));
        EXPECT_TRUE(SameBits(RunSplit(taps, n, cascade, history, x, testing::RandomSplit(x.size(), 50 + n), false,
                                      true),
                             one))
            << "in place";
        // The reference for these 40 samples is a separate run, because the result of the long run
        // ends with the delay line after 1500 samples, not after 40.
        std::vector<T> const head(x.begin(), x.begin() + 40);
        EXPECT_TRUE(SameBits(RunSplit(taps, n, cascade, history, head, testing::SingleSamples(head.size()), true,
                                      false),
                             RunSplit(taps, n, cascade, history, head, {head.size()}, false, false)))
            << "sample by sample";
        return one;
      });
    }
  }
}

// ---- Init, failures, refusals -------------------------------------------------------------------

TYPED_TEST(IirTypes, RefusedInitLeavesThePointer) {
  using T = TypeParam;
  // Never dereferenced. Being neither null nor a real state, it reveals an Init that writes its
  // pointer on failure, even if it writes null.
  auto* const sentinel = reinterpret_cast<StateOf<T>*>(uintptr_t{64});
  std::vector<T> direct = StableDirect<T>(4, 12);
  std::vector<T> cascade = StableCascade<T>(2, 12);
  std::vector<T> zero_a0 = direct;
  // For order 4, a0 is at index 5. In the cascade below, the second section starts at index 6 with
  // its b0 and has its a0 at index 9.
  zero_a0[5] = 0;
  std::vector<T> zero_b0 = cascade;
  zero_b0[6] = 0;
  std::vector<T> zero_section_a0 = cascade;
  zero_section_a0[9] = 0;
  // The oversized counts come with the same short tap arrays, so they must be refused before the
  // taps are read to the length that the count claims.
  struct Case {
    char const* what;
    bool cascade;
    T const* taps;
    unsigned n;
  } const cases[] = {
      {"no taps", false, nullptr, 4},
      {"order 0", false, direct.data(), 0},
      {"order 2^31", false, direct.data(), 0x80000000u},
      {"an order whose memory does not fit one block", false, direct.data(), 0x10000000u},
      {"a0 = 0", false, zero_a0.data(), 4},
      {"no taps, cascade", true, nullptr, 2},
      {"0 sections", true, cascade.data(), 0},
      {"2^32 - 1 sections", true, cascade.data(), 0xFFFFFFFFu},
      {"sections whose memory does not fit one block", true, cascade.data(), 0x08000000u},
      {"b0 = 0 in the second section", true, zero_b0.data(), 2},
      {"a0 = 0 in the second section", true, zero_section_a0.data(), 2},
  };
  testing::TrackedBlocks const tracked;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each case, so one case cannot influence the next.
    StateOf<T>* state = sentinel;
    if (c.cascade) {
      IIRInit_BiQuad(&state, c.taps, c.n, static_cast<T const*>(nullptr));
    } else {
      IIRInit(&state, c.taps, c.n, static_cast<T const*>(nullptr));
    }
    EXPECT_EQ(state, sentinel);
    // A refused Init hands out no pointer, so a block still outstanding here could never be freed.
    EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
  }
  // Nothing to compare here: returning from a null state pointer and from a null state is the
  // check.
  IIRInit(static_cast<StateOf<T>**>(nullptr), direct.data(), 4, static_cast<T const*>(nullptr));
  IIRFree(static_cast<StateOf<T>*>(nullptr));
}

TYPED_TEST(IirTypes, EachAllocationFailureReleasesEverything) {
  using T = TypeParam;
  auto* const sentinel = reinterpret_cast<StateOf<T>*>(uintptr_t{64});
  std::vector<T> const direct = StableDirect<T>(6, 13);
  std::vector<T> const cascade = StableCascade<T>(3, 13);
  // IIRFree serves both state types, so its bare name does not identify one function; the lambda
  // fixes the type.
  auto const release = [](StateOf<T>* s) { IIRFree(s); };
  EXPECT_EQ(testing::ExpectEachAllocationFailureReleases<StateOf<T>>(
                [&](StateOf<T>** s) { IIRInit(s, direct.data(), 6, static_cast<T const*>(nullptr)); }, release,
                sentinel, sentinel),
            2);
  EXPECT_EQ(testing::ExpectEachAllocationFailureReleases<StateOf<T>>(
                [&](StateOf<T>** s) { IIRInit_BiQuad(s, cascade.data(), 3, static_cast<T const*>(nullptr)); },
                release, sentinel, sentinel),
            2);
}

TYPED_TEST(IirTypes, HostileArgumentsWriteNothing) {
  using T = TypeParam;
  // Two values for each of the two sections, all exactly representable in float, so the later
  // comparison can be exact.
  std::vector<T> const history = {0.5, -0.25, 0.125, 1};
  Iir<T> f(StableCascade<T>(2, 14), 2, true, history.data());
  StateOf<T>* const state = f.get();
  StateOf<T>* const none = nullptr;
  using testing::As;
  // The number in each row is how many buffers its lambda takes from p.
  std::vector<testing::Refusal> rows = {
      {"IIR", 2, [state](unsigned n, void* const* p) { IIR(n, As<T>(p[0]), As<T>(p[1]), state); }},
      {"IIR_InPlace", 1, [state](unsigned n, void* const* p) { IIR_InPlace(n, As<T>(p[0]), state); }},
      {"IIR, null state", 2, [none](unsigned n, void* const* p) { IIR(n, As<T>(p[0]), As<T>(p[1]), none); }},
      {"IIR_InPlace, null state", 1, [none](unsigned n, void* const* p) { IIR_InPlace(n, As<T>(p[0]), none); }},
      {"IIRGetDlyLine, null state", 1, [none](unsigned, void* const* p) { IIRGetDlyLine(none, As<T>(p[0])); }},
      {"IIR one sample, null state", 0, [none](unsigned, void* const*) { return IIR(T(1), none); }},
  };
  // From the third row on the state is null, so even an ordinary count must be refused. The first
  // two rows have a working state and would really filter with such a count, so they do not get
  // it.
  for (std::size_t r = 2; r < rows.size(); ++r) rows[r].counts.push_back(testing::kAcceptedCount);
  testing::ExpectRefusals(rows);
  EXPECT_EQ(f.Delay(), history) << "refused calls leave the delay line";
  // Without a state there is nothing to inspect; returning is the check.
  IIRSetDlyLine(none, history.data());
  if constexpr (std::is_same_v<T, double>) IIRSetTaps(none, history.data());
}

}  // namespace
}  // namespace velsig
