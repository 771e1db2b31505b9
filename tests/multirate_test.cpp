// The multi-rate filter states: the polyphase outputs against the definition (up-sample, filter,
// keep one in down), to the bit of a plain evaluation of each output in the same order, within
// the rounding bound of an extended-precision reference, the FIR's bits at up = down = 1,
// continuity across calls, the delay vector's lengths, the Init failure paths and the refused
// calls.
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
#include <limits>
#include <type_traits>
#include <vector>

namespace velsig {
namespace {

using namespace velsig::filter;
using testing::SameBits;

// A type other than float selects the double state, so the typed tests pass just float and double.
template <typename T>
using StateOf = std::conditional_t<std::is_same_v<T, float>, MRFState_Float, MRFState_Double>;
// MRFInit takes its delay values in this allocator's vector type, which is why RunSplit copies its
// plain std::vector history into one.
template <typename T>
using HostVector = brenlo::utility::SmallBlockAllocator::vector<T>;

// The tests fill this by position, so the field order matters. A usable rate has up, down and taps
// nonzero, up_phase below up and down_phase below down; RefusedInitLeavesThePointer breaks these
// bounds on purpose.
struct Rate {
  unsigned up, down, up_phase, down_phase, taps;
};

// Owns one filter state from MRFInit to MRFFree and sizes the output of each call. The state lives
// across Process calls, so with a delay vector a later call continues where the earlier one
// stopped.
template <typename T>
class Mrf {
 public:
  Mrf(Rate r, std::vector<T> const& taps, HostVector<T> const& dly) : rate_(r) {
    MRFInit(&state_, r.up, r.down, taps.data(), static_cast<unsigned>(taps.size()), dly, r.up_phase, r.down_phase);
  }
  ~Mrf() { MRFFree(state_); }
  // A copy would hold the same state pointer and free it a second time.
  Mrf(Mrf const&) = delete;
  Mrf& operator=(Mrf const&) = delete;
  StateOf<T>* get() const { return state_; }
  // MRFProcess counts iterations, each reading down samples and writing up. The division rounds
  // down, so samples beyond the last whole group of down are dropped rather than kept for the next
  // call; callers that split a signal must cut it at multiples of down.
  std::vector<T> Process(std::vector<T> const& x) {
    std::size_t const count = x.size() / rate_.down;
    std::vector<T> y(count * rate_.up);
    MRFProcess(x.data(), y.data(), static_cast<unsigned>(count), state_);
    return y;
  }

 private:
  Rate rate_;
  // Starts null because a refused MRFInit leaves the pointer as it was, and the destructor then
  // passes null to MRFFree, which accepts it.
  StateOf<T>* state_ = nullptr;
};

// The delay length D is taps / up rounded up, the tap count of the longest branch: 20 taps at up 3
// give 22 / 3 = 7.
std::size_t Delay(Rate r) { return (r.taps + r.up - 1) / r.up; }

template <typename T>
HostVector<T> Zeros(std::size_t n) {
  return HostVector<T>(n, T(0));
}

// Output i straight from the definition, the history x[-D .. -1] in `history`: the terms of its
// branch summed from the oldest input to the newest, in T (`exact`) or in long double with the
// sum of the terms' magnitudes beside it.
template <typename T>
struct Reference {
  std::vector<T> y;
  std::vector<long double> wide, magnitude;
};

template <typename T>
Reference<T> Definition(Rate r, std::vector<T> const& taps, std::vector<T> const& history, std::vector<T> const& x) {
  Reference<T> ref;
  std::size_t const d = history.size();
  // Negative indices count back from the newest history value: history[d - 1] is x[-1] and
  // history[0] is x[-D]. As m is at least -(up - 1), n is at least -1 and a branch has at most D
  // taps, so nothing older than x[-D] is needed; a shorter history reads as zeros.
  auto const input = [&](long long k) -> T { return k >= 0 ? x[k] : (k >= -static_cast<long long>(d) ? history[d + k] : T(0)); };
  std::size_t const outputs = x.size() / r.down * r.up;
  for (std::size_t i = 0; i < outputs; ++i) {
    // m is the output's position in the up-sampled signal. It is negative for the first outputs
    // when up_phase exceeds down_phase, so those outputs start in the history.
    long long const m = static_cast<long long>(i) * r.down + r.down_phase - r.up_phase;
    // Division in C++ truncates toward zero, so negative m needs its own form to round down. With
    // up 3, down 2, phases 2 and 1, output 0 has m = -1, giving n = -((1 + 2) / 3) = -1 and p = -1
    // + 3 = 2; truncation would give n = 0 and a negative tap index.
    long long const n = m >= 0 ? m / r.up : -((-m + r.up - 1) / static_cast<long long>(r.up));
    long long const p = m - n * r.up;
    // Counts the taps at p, p + up, p + 2 up and so on. For 192 taps, up 3 and p 2 that is (190 +
    // 2) / 3 = 64. A p at or past the tap count has no taps, and the output stays 0.
    long long const branch = p < r.taps ? (r.taps - p + r.up - 1) / r.up : 0;
    T acc = T(0);
    long double wide = 0, magnitude = 0;
    for (long long j = 0; j < branch; ++j) {
      long long const t = branch - 1 - j;
      T const term = taps[p + t * r.up] * input(n - t);
      // The sum starts with the first term instead of adding it to zero: 0 + -0 is +0, so a lone
      // negative zero would lose its sign and the bit comparison would fail.
      acc = j == 0 ? term : acc + term;
      long double const w = static_cast<long double>(taps[p + t * r.up]) * input(n - t);
      wide += w;
      magnitude += std::fabs(w);
    }
    ref.y.push_back(acc);
    ref.wide.push_back(wide);
    ref.magnitude.push_back(magnitude);
  }
  return ref;
}

template <typename T>
class MrfTypes : public ::testing::Test {};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MrfTypes, Types);

TEST(MrfEdgeCases, SmallRateChanges) {
  HostVector<float> const none;
  {
    SCOPED_TRACE("up 2, taps 1, 1: sample and hold");
    Mrf<float> f({2, 1, 0, 0, 2}, {1, 1}, none);
    EXPECT_EQ(f.Process({3, 5}), (std::vector<float>{3, 3, 5, 5}));
  }
  {
    SCOPED_TRACE("up 2, upPhase 1: one sample later");
    Mrf<float> f({2, 1, 1, 0, 2}, {1, 1}, none);
    // Output 0 has m = -1 and reads x[-1], which is 0 from rest. Outputs 1 and 2 have m = 0 and 1,
    // both reading x[0] = 3, and output 3 reads x[1] = 5.
    EXPECT_EQ(f.Process({3, 5}), (std::vector<float>{0, 3, 3, 5}));
  }
  {
    SCOPED_TRACE("down 2, downPhase 1: every other sample");
    Mrf<float> f({1, 2, 0, 1, 1}, {1}, none);
    // Here m = 2i + 1, so the outputs are x[1] and x[3].
    EXPECT_EQ(f.Process({1, 2, 3, 4}), (std::vector<float>{2, 4}));
  }
  {
    SCOPED_TRACE("up 3, down 3, phases 2, ten taps: 15 samples give 15");
    std::vector<float> const taps = testing::RandomValues<float>(10, 1, -1, 1);
    Mrf<float> f({3, 3, 2, 2, 10}, taps, none);
    std::vector<float> const x = testing::RandomValues<float>(15, 2);
    std::vector<float> const y = f.Process(x);
    EXPECT_EQ(y.size(), 15u);
    // Equal phases and equal rates make m = 3i, so p stays 0 and just taps 0, 3, 6 and 9 take
    // part. D is 12 / 3 = 4, hence four zeros of history to match the filter started from an empty
    // delay vector.
    EXPECT_TRUE(SameBits(y, Definition<float>({3, 3, 2, 2, 10}, taps, std::vector<float>(4, 0.0f), x).y));
  }
}

TEST(MrfEdgeCases, OneToOneGivesTheFirBits) {
  for (unsigned l : {1u, 5u, 64u, 700u}) {
    SCOPED_TRACE(::testing::Message() << l << " taps");
    std::vector<float> const taps = testing::RandomValues<float>(l, 3 + l, -1, 1);
    std::vector<float> const x = testing::RandomValues<float>(3000, 4 + l);
    testing::ExpectSameAsPortable([&](int64_t) {
      FIRState_Float* fir = nullptr;
      FIRInit(&fir, taps.data(), l, nullptr);
      std::vector<float> expected(x.size());
      FIR(fir, static_cast<unsigned>(x.size()), x.data(), expected.data());
      FIRFree(fir);
      // At up 1, D equals the tap count, so l zeros give a full delay line. An empty vector would
      // not do: the second call would start from rest, and its first outputs would miss the
      // samples before index 1234.
      Mrf<float> f({1, 1, 0, 0, l}, taps, Zeros<float>(l));
      std::vector<float> y = f.Process(std::vector<float>(x.begin(), x.begin() + 1234));
      std::vector<float> const rest = f.Process(std::vector<float>(x.begin() + 1234, x.end()));
      y.insert(y.end(), rest.begin(), rest.end());
      EXPECT_TRUE(SameBits(y, expected));
      return y;
    });
  }
}

// Rates of every shape: interpolators, decimators, 147/160 and 160/147, phases not 0, taps fewer
// than up (outputs of branches without taps are 0), long branches, an up between a vector's lanes
// and twice that (outputs set in place by whole tiles and a few rows left over).
std::vector<Rate> Rates() {
  // Each row is up, down, up phase, down phase, taps. In the row 7, 5, 6, 4, 5, output 0 has m =
  // -2, so n = -1 and p = 5, a branch past the five taps, which must give 0.
  return {{2, 1, 1, 0, 16},   {4, 1, 3, 0, 128},  {1, 4, 0, 3, 96},  {3, 2, 2, 1, 192}, {147, 160, 5, 17, 1470},
          {160, 147, 0, 0, 3200}, {7, 5, 6, 4, 5}, {1, 3, 0, 0, 1300}, {5, 5, 0, 4, 31}, {12, 5, 7, 3, 240}};
}

// The output of one call, or of several calls in the given runs of iterations, with the final
// history (the copy's first D values) after it.
template <typename T>
std::vector<T> RunSplit(Rate r, std::vector<T> const& taps, std::vector<T> const& history, std::vector<T> const& x,
                        std::vector<std::size_t> const& runs) {
  HostVector<T> dly(history.begin(), history.end());
  Mrf<T> f(r, taps, dly);
  std::vector<T> y;
  std::size_t at = 0;
  for (std::size_t count : runs) {
    std::vector<T> const part =
        f.Process(std::vector<T>(x.begin() + at * r.down, x.begin() + (at + count) * r.down));
    y.insert(y.end(), part.begin(), part.end());
    at += count;
  }
  // Appending the delay line lets one bit comparison cover both the outputs and the state left for
  // the next call.
  y.insert(y.end(), f.get()->delayBegin, f.get()->delayBegin + history.size());
  return y;
}

TYPED_TEST(MrfTypes, TheDefinitionOnEveryVariantWhateverTheSplit) {
  using T = TypeParam;
  for (Rate const r : Rates()) {
    SCOPED_TRACE(::testing::Message() << r.up << "/" << r.down << " phases " << r.up_phase << ", " << r.down_phase
                                      << ", " << r.taps << " taps");
    std::vector<T> const taps = testing::RandomValues<T>(r.taps, r.up + r.taps, -1, 1);
    std::size_t const d = Delay(r);
    std::vector<T> const history = testing::RandomValues<T>(d, d + 1);
    // Small rates get long runs and large ones a floor of 150 iterations: 2/1 gives 9000 / 3 =
    // 3000, while for 147/160 the quotient is 0.
    std::size_t const iterations = std::max<std::size_t>(150, 9000 / (r.up * r.down + 1));
    std::vector<T> const x = testing::RandomValues<T>(iterations * r.down, r.down + 7);
    Reference<T> const ref = Definition(r, taps, history, x);
    std::vector<T> expected = ref.y;
    // The final delay line should be the last D inputs, oldest first: with D = 8 and 3000 samples,
    // x[2992] to x[2999]. If the input were shorter than D, the front would come from the tail of
    // the old history.
    for (std::size_t k = 0; k < d; ++k) {
      long long const g = static_cast<long long>(x.size()) - static_cast<long long>(d) + static_cast<long long>(k);
      expected.push_back(g >= 0 ? x[g] : history[d + g]);
    }
    double const eps = std::numeric_limits<T>::epsilon();
    for (std::size_t i = 0; i < ref.y.size(); ++i) {
      // A sum of n products has a relative error near n * eps / 2 against the sum of magnitudes,
      // so this bound leaves about a factor of two. The magnitudes are used because terms can
      // cancel, making the result itself too small a scale. A branch without taps compares 0 with
      // 0.
      ASSERT_LE(std::fabs(static_cast<long double>(ref.y[i]) - ref.wide[i]), (Delay(r) + 1) * eps * ref.magnitude[i]);
    }
    testing::ExpectSameAsPortable([&](int64_t) {
      std::vector<T> const one = RunSplit(r, taps, history, x, {iterations});
      EXPECT_TRUE(SameBits(one, expected)) << "one call against the definition";
      std::vector<std::size_t> const runs = testing::RandomSplit(iterations, r.up + 3 * r.down, 90);
      EXPECT_TRUE(SameBits(RunSplit(r, taps, history, x, runs), one)) << "several calls";
      return one;
    });
  }
}

TYPED_TEST(MrfTypes, DelayVectorsOfEveryLength) {
  using T = TypeParam;
  Rate const r{3, 2, 1, 1, 20};  // D = 7
  std::vector<T> const taps = testing::RandomValues<T>(20, 30, -1, 1);
  std::vector<T> const x = testing::RandomValues<T>(80, 31);
  // Both halves hold 40 samples, a multiple of down 2, so no sample is lost at the cut.
  std::vector<T> const first(x.begin(), x.begin() + 40), second(x.begin() + 40, x.end());
  {
    SCOPED_TRACE("empty: every call from rest");
    Mrf<T> f(r, taps, HostVector<T>());
    Mrf<T> g(r, taps, HostVector<T>());
    f.Process(first);
    // g has not seen the first half, so equal bits mean that f kept nothing from it.
    EXPECT_TRUE(SameBits(f.Process(second), g.Process(second)));
  }
  {
    SCOPED_TRACE("D zeros: two calls as one");
    Mrf<T> whole(r, taps, Zeros<T>(7));
    Mrf<T> f(r, taps, Zeros<T>(7));
    std::vector<T> y = f.Process(first);
    std::vector<T> const rest = f.Process(second);
    y.insert(y.end(), rest.begin(), rest.end());
    EXPECT_TRUE(SameBits(y, whole.Process(x)));
  }
  {
    SCOPED_TRACE("shorter than D: padded with zeros");
    HostVector<T> shorter = {T(3), T(-2)};
    // Index 0 is the oldest sample, so the given values stay at x[-7] and x[-6] and the zeros fill
    // the newest places, not the oldest.
    HostVector<T> padded = {T(3), T(-2), 0, 0, 0, 0, 0};
    Mrf<T> f(r, taps, shorter), g(r, taps, padded);
    EXPECT_TRUE(SameBits(f.Process(first), g.Process(first)));
    EXPECT_TRUE(SameBits(f.Process(second), g.Process(second))) << "and continuous";
  }
  {
    SCOPED_TRACE("longer than D: the values past D are never touched");
    HostVector<T> longer = Zeros<T>(7);
    // Nonzero marks past D: a filter that used, shifted or cleared them would change the outputs
    // or the values checked below.
    longer.insert(longer.end(), {T(11), T(12)});
    Mrf<T> f(r, taps, longer), g(r, taps, Zeros<T>(7));
    EXPECT_TRUE(SameBits(f.Process(x), g.Process(x)));
    EXPECT_EQ(f.get()->delayEnd - f.get()->delayBegin, 9);
    EXPECT_EQ(f.get()->delayBegin[7], T(11));
    EXPECT_EQ(f.get()->delayBegin[8], T(12));
  }
}

// ---- Init, failures, refusals -------------------------------------------------------------------

TYPED_TEST(MrfTypes, RefusedInitLeavesThePointer) {
  using T = TypeParam;
  // A non-null address that is compared but not dereferenced. It shows a write of null as well as
  // a write of a new state.
  auto* const sentinel = reinterpret_cast<StateOf<T>*>(uintptr_t{64});
  // Just eight taps exist, so the case claiming 2^32 - 1 of them must be refused before the taps
  // are read.
  std::vector<T> const taps(8, T(1));
  struct Case {
    char const* what;
    Rate r;
    T const* taps;
  } const cases[] = {
      {"upPhase = up", {2, 1, 2, 0, 8}, taps.data()},
      {"downPhase = down", {1, 3, 0, 3, 8}, taps.data()},
      {"up 0", {0, 1, 0, 0, 8}, taps.data()},
      {"down 0", {1, 0, 0, 0, 8}, taps.data()},
      {"0 taps", {1, 1, 0, 0, 0}, taps.data()},
      {"up 2^31", {0x80000000u, 1, 0, 0, 8}, taps.data()},
      {"tap count 2^32 - 1", {1, 1, 0, 0, 0xFFFFFFFFu}, taps.data()},
      {"a down whose work buffer does not fit one block", {1, 0x7FFFFFFFu, 0, 0, 8}, taps.data()},
      {"an up whose description does not fit one block", {0x7FFFFFFFu, 1, 0, 0, 8}, taps.data()},
      {"no taps", {2, 1, 0, 0, 8}, nullptr},
  };
  testing::TrackedBlocks const tracked;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    StateOf<T>* state = sentinel;
    MRFInit(&state, c.r.up, c.r.down, c.taps, c.r.taps, Zeros<T>(4), c.r.up_phase, c.r.down_phase);
    EXPECT_EQ(state, sentinel);
    EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
  }
  // A null output pointer and a null state must both be harmless. The casts are needed because a
  // bare nullptr does not say which precision is meant.
  MRFInit(static_cast<StateOf<T>**>(nullptr), 1, 1, taps.data(), 8, Zeros<T>(8), 0, 0);
  MRFFree(static_cast<StateOf<T>*>(nullptr));
}

TYPED_TEST(MrfTypes, EachAllocationFailureReleasesEverything) {
  using T = TypeParam;
  auto* const sentinel = reinterpret_cast<StateOf<T>*>(uintptr_t{64});
  std::vector<T> const taps(12, T(0.5));
  auto const release = [](StateOf<T>* s) { MRFFree(s); };
  // The expected 3 is the number of allocations in MRFInit that were made to fail in turn. Adding
  // or merging an allocation there changes this count and the one below.
  EXPECT_EQ(testing::ExpectEachAllocationFailureReleases<StateOf<T>>(
                [&](StateOf<T>** s) { MRFInit(s, 3, 2, taps.data(), 12, Zeros<T>(4), 0, 1); }, release, sentinel,
                sentinel),
            3)
      << "delay line, description, work buffer";
  // With an empty delay vector no delay line is allocated, which leaves one failure point fewer.
  EXPECT_EQ(testing::ExpectEachAllocationFailureReleases<StateOf<T>>(
                [&](StateOf<T>** s) { MRFInit(s, 3, 2, taps.data(), 12, HostVector<T>(), 0, 1); }, release, sentinel,
                sentinel),
            2)
      << "description, work buffer";
}

TYPED_TEST(MrfTypes, HostileArgumentsWriteNothing) {
  using T = TypeParam;
  // D is (9 + 1) / 2 = 5, so the five distinct values fill the delay line exactly and a shift or
  // clearing of it would show in the last check.
  Mrf<T> f({2, 3, 1, 2, 9}, std::vector<T>(9, T(1)), HostVector<T>{1, 2, 3, 4, 5});
  StateOf<T>* const state = f.get();
  StateOf<T>* const none = nullptr;
  using testing::As;
  // kAcceptedCount iterations of 2/3 read 48 samples and write 32: within the harness's buffers.
  std::vector<testing::Refusal> rows = {
      {"MRFProcess", 2, [state](unsigned n, void* const* p) { MRFProcess(As<T>(p[0]), As<T>(p[1]), n, state); }},
      {"MRFProcess, null state", 2,
       [none](unsigned n, void* const* p) { MRFProcess(As<T>(p[0]), As<T>(p[1]), n, none); }},
  };
  // With a null state even a count that is otherwise accepted must be refused, so it joins the
  // counts tried on this row.
  rows[1].counts.push_back(testing::kAcceptedCount);
  testing::ExpectRefusals(rows);
  EXPECT_EQ(std::vector<T>(state->delayBegin, state->delayEnd), (std::vector<T>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace velsig
