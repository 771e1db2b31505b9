// The FIR filter state: the delay line as laid out, the same bits on every variant and however the
// signal is split into calls, accuracy against an extended-precision reference, the Init failure
// paths and the refused calls.
#include <velsig/filter.h>

#include "engine/memory.h"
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
#include <vector>

namespace velsig {
namespace {

using namespace velsig::filter;
using testing::SameBits;

// Owner of a state for the length of a test.
class Fir {
 public:
  // The result of FIRInit is not checked here: a refused Init leaves `state_` null, so a test that
  // depends on the state has to look at get(). With `dly` left null the filter starts from rest;
  // otherwise `dly` must hold one value fewer than there are taps.
  Fir(std::vector<float> const& taps, float const* dly = nullptr) {
    FIRInit(&state_, taps.data(), static_cast<unsigned>(taps.size()), dly);
  }
  // Runs after a failed Init too, which relies on FIRFree accepting null. Copying is deleted
  // because two owners would free the same state twice.
  ~Fir() { FIRFree(state_); }
  Fir(Fir const&) = delete;
  Fir& operator=(Fir const&) = delete;
  FIRState_Float* get() const { return state_; }

  // Each call carries on from the delay line the previous one left, so the order of calls on one
  // object matters.
  std::vector<float> Block(std::vector<float> const& x) {
    std::vector<float> y(x.size());
    FIR(state_, static_cast<unsigned>(x.size()), x.data(), y.data());
    return y;
  }
  // Takes the length from the state itself, so the state must not be null. With one tap the length
  // is 0 and the result is empty.
  std::vector<float> Delay() const {
    std::vector<float> d(state_->delayLen);
    FIRGetDlyLine(state_, d.data());
    return d;
  }

 private:
  FIRState_Float* state_ = nullptr;
};

// The filter in plain code: every output summed oldest sample first, as the engine promises, so
// its result must match to the bit.
std::vector<float> PlainFir(std::vector<float> const& taps, std::vector<float> const& history,
                            std::vector<float> const& x) {
  std::size_t const l = taps.size();
  // `history` must hold l - 1 samples, oldest first. Placed in front of x they make window[n + l -
  // 1] the same sample as x[n], so the first outputs need no special case.
  std::vector<float> window(history);
  window.insert(window.end(), x.begin(), x.end());
  std::vector<float> y(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) {
    // The sum starts from the first product, not from 0, because 0 + -0 gives +0 and would lose a
    // sign bit. With taps 1, 2, 3, history 5, 7 and input 1 it runs 3*5, then + 2*7, then + 1*1 =
    // 30. Another order could round differently and break the match to the bit.
    float acc = taps[l - 1] * window[n];
    for (std::size_t j = 1; j < l; ++j) acc = acc + taps[l - 1 - j] * window[n + j];
    y[n] = acc;
  }
  return y;
}

TEST(FirEdgeCases, SmallFiltersAndTheirDelayLines) {
  {
    SCOPED_TRACE("one tap of 1: the output is the input, the delay line empty");
    Fir f({1.0f});
    ASSERT_NE(f.get(), nullptr);
    // The -0.0f is here because it equals 0.0f under ==; only a comparison of bits notices a lost
    // sign.
    std::vector<float> const x = {3.0f, -0.0f, 7.5f};
    EXPECT_TRUE(SameBits(f.Block(x), x));
    // There are no samples to hand out, so not one element of this buffer may be written.
    testing::GuardedBuffer<float> dly(4);
    FIRGetDlyLine(f.get(), dly.data());
    EXPECT_TRUE(dly.Untouched());
    EXPECT_TRUE(SameBits(FIR(f.get(), 2.5f), 2.5f));
  }
  {
    SCOPED_TRACE("taps 0.5, 0.5");
    Fir f({0.5f, 0.5f});
    // From rest the first output is 0.5*1 + 0.5*0 = 0.5, and from then on both taps see a 1. These
    // values are exact in float, so plain equality is enough.
    EXPECT_EQ(f.Block({1, 1, 1}), (std::vector<float>{0.5f, 1, 1}));
    EXPECT_EQ(f.Delay(), (std::vector<float>{1}));
  }
  {
    SCOPED_TRACE("taps 1, 2, 3 from the delay line 5, 7");
    std::vector<float> const dly = {5, 7};
    Fir f({1, 2, 3}, dly.data());
    EXPECT_EQ(f.Delay(), dly);
    // 3*5 + 2*7 + 1*1 = 30: the last tap meets the oldest sample. The single-sample call also
    // moves the delay line on, dropping the 5 and appending the 1.
    EXPECT_EQ(FIR(f.get(), 1.0f), 30.0f);
    EXPECT_EQ(f.Delay(), (std::vector<float>{7, 1}));
  }
}

TEST(FirEdgeCases, DelayLineOperations) {
  std::vector<float> const taps = testing::RandomValues<float>(9, 1, -1, 1);
  std::vector<float> const x = testing::RandomValues<float>(40, 2);
  Fir fresh(taps);
  std::vector<float> const from_rest = fresh.Block(x);

  Fir f(taps);
  f.Block(testing::RandomValues<float>(25, 3));
  // Same seed and count as the block just filtered, so this is that input again; 9 taps keep its
  // last 8 values.
  std::vector<float> const last = testing::RandomValues<float>(25, 3);
  EXPECT_EQ(f.Delay(), std::vector<float>(last.end() - 8, last.end())) << "the last L - 1 inputs, oldest first";
  FIRSetDlyLine(f.get(), nullptr);
  EXPECT_TRUE(SameBits(f.Block(x), from_rest)) << "a zeroed delay line restarts the filter";

  std::vector<float> const history = testing::RandomValues<float>(8, 4);
  FIRSetDlyLine(f.get(), history.data());
  EXPECT_EQ(f.Delay(), history);
  EXPECT_TRUE(SameBits(f.Block(x), PlainFir(taps, history, x)));

  {
    SCOPED_TRACE("a block shorter than the delay line shifts it");
    // The block above moved the delay line on, so it is set again to have a known start.
    FIRSetDlyLine(f.get(), history.data());
    f.Block({100, 200, 300});
    // Three new samples push out the three oldest of eight; the other five move to the front and
    // the new ones follow.
    std::vector<float> expected(history.begin() + 3, history.end());
    expected.insert(expected.end(), {100, 200, 300});
    EXPECT_EQ(f.Delay(), expected);
  }
}

TEST(FirEdgeCases, NewTapsMeetTheHistoryOfTheBlockBefore) {
  // Both sets have 12 taps because FIRSetTaps takes no length: the new set is read with the count
  // given at Init.
  std::vector<float> const a = testing::RandomValues<float>(12, 5, -1, 1);
  std::vector<float> const b = testing::RandomValues<float>(12, 6, -1, 1);
  std::vector<float> const x = testing::RandomValues<float>(60, 7);
  std::vector<float> const first(x.begin(), x.begin() + 30), second(x.begin() + 30, x.end());
  Fir f(a);
  f.Block(first);
  FIRSetTaps(f.get(), b.data());
  // Only the taps were replaced, so the first outputs of `second` combine the new taps with the
  // last 11 inputs filtered under the old ones.
  std::vector<float> const history(first.end() - 11, first.end());
  EXPECT_TRUE(SameBits(f.Block(second), PlainFir(b, history, second)));
  FIRSetTaps(f.get(), nullptr);  // refused: b stays
  std::vector<float> const third = testing::RandomValues<float>(30, 8);
  std::vector<float> const history2(second.end() - 11, second.end());
  EXPECT_TRUE(SameBits(f.Block(third), PlainFir(b, history2, third)));
}

// ---- Every variant, every split ------------------------------------------------------------------

// Runs x through a fresh filter in the given blocks (a block of 1 through the single-sample call
// when `single`, in place when `in_place`); returns the output followed by the final delay line.
std::vector<float> RunSplit(std::vector<float> const& taps, std::vector<float> const& history,
                            std::vector<float> const& x, std::vector<std::size_t> const& blocks, bool single,
                            bool in_place) {
  Fir f(taps, history.data());
  std::vector<float> y(x.size());
  std::size_t at = 0;
  // The blocks must add up to x.size(): a larger sum would run past both buffers, a smaller one
  // would leave zeros at the end of y.
  for (std::size_t b : blocks) {
    // This test comes first, so with both flags set a block of 1 still takes the single-sample
    // call. Without `single` it goes through the block call with a count of 1.
    if (single && b == 1) {
      y[at] = FIR(f.get(), x[at]);
    } else if (in_place) {
      // y serves as input and output of the call, so each block is copied in just before it is
      // filtered.
      std::copy(x.begin() + at, x.begin() + at + b, y.begin() + at);
      FIR(f.get(), static_cast<unsigned>(b), y.data() + at, y.data() + at);
    } else {
      FIR(f.get(), static_cast<unsigned>(b), x.data() + at, y.data() + at);
    }
    at += b;
  }
  // With the delay line appended, one comparison covers both the outputs and the state left for
  // the next call.
  std::vector<float> const d = f.Delay();
  y.insert(y.end(), d.begin(), d.end());
  return y;
}

TEST(FirSplits, SameBitsOnEveryVariantWhateverTheSplit) {
  // Tap counts around the vector widths, past a block of taps and past the staged outputs.
  for (std::size_t l : {1u, 2u, 7u, 16u, 33u, 130u, 700u, 1500u}) {
    SCOPED_TRACE(::testing::Message() << l << " taps");
    std::vector<float> const taps = testing::RandomValues<float>(l, 10 + l, -1, 1);
    std::vector<float> const history = testing::RandomValues<float>(l - 1, 20 + l);
    // Longer than the largest delay line, 1499 samples, so the final delay line consists of inputs
    // alone and `tail` can be cut from the end of x.
    std::vector<float> const x = testing::RandomValues<float>(2600, 30 + l);
    std::vector<float> expected = PlainFir(taps, history, x);
    std::vector<float> const tail = l > 1 ? std::vector<float>(x.end() - (l - 1), x.end()) : std::vector<float>();
    expected.insert(expected.end(), tail.begin(), tail.end());
    testing::ExpectSameAsPortable([&](int64_t) {
      std::vector<float> const one = RunSplit(taps, history, x, {x.size()}, false, false);
      EXPECT_TRUE(SameBits(one, expected)) << "one block against the plain filter";
      EXPECT_TRUE(SameBits(RunSplit(taps, history, x, testing::RandomSplit(x.size(), 40 + l), true, false), one));
      EXPECT_TRUE(SameBits(RunSplit(taps, history, x, testing::RandomSplit(x.size(), 50 + l, 1500), false, true), one))
          << "in place";
      EXPECT_TRUE(SameBits(RunSplit(taps, history, x, {x.size()}, false, true), one)) << "in place, one block";
      // Needs its own one-block run, since `one` ends with the delay line after all 2600 samples.
      // 300 samples do not fill the longer delay lines: with 1500 taps the final one is 1199
      // values of `history` followed by these 300.
      std::vector<float> const head(x.begin(), x.begin() + 300);
      std::vector<float> singles = RunSplit(taps, history, head, testing::SingleSamples(head.size()), true, false);
      std::vector<float> const blocked = RunSplit(taps, history, head, {head.size()}, false, false);
      EXPECT_TRUE(SameBits(singles, blocked)) << "sample by sample";
      return one;
    });
  }
}

// Within the rounding of L products and sums: |y - y_ref| <= L eps sum |taps x| (first order).
TEST(FirAccuracy, WithinTheBoundOfTheSumOfMagnitudes) {
  for (std::size_t l : {3u, 64u, 4096u}) {
    SCOPED_TRACE(::testing::Message() << l << " taps");
    std::vector<float> const taps = testing::RandomValues<float>(l, 60 + l, -1, 1);
    std::vector<float> const x = testing::RandomValues<float>(5000, 70 + l, -1e3, 1e3);
    Fir f(taps);
    std::vector<float> const y = f.Block(x);
    double const eps = std::numeric_limits<float>::epsilon();
    for (std::size_t n = 0; n < x.size(); n += 7) {
      long double ref = 0, magnitude = 0;
      // The filter started from a zeroed delay line, so samples before x[0] add nothing and the
      // sum stops at k = n.
      for (std::size_t k = 0; k < l && k <= n; ++k) {
        // The cast comes before the multiplication; otherwise the product would be rounded to
        // float and the reference would carry the error being measured.
        ref += static_cast<long double>(taps[k]) * x[n - k];
        magnitude += std::fabs(static_cast<long double>(taps[k]) * x[n - k]);
      }
      // The bound scales with the sum of magnitudes, not with |ref|, because cancellation can
      // leave a tiny result with the rounding error of large terms. l + 1 in place of L leaves
      // room for the higher-order terms; for 3 taps the limit is 4 eps times the magnitude.
      ASSERT_LE(std::fabs(static_cast<long double>(y[n]) - ref), (l + 1) * eps * magnitude) << "output " << n;
    }
  }
}

// ---- Init, failures, refusals -------------------------------------------------------------------

TEST(FirInit, RefusedInitStoresNull) {
  std::vector<float> const taps(16, 1.0f);
  // Never dereferenced. Starting from a non-null value shows that Init itself stored the null.
  auto* const sentinel = reinterpret_cast<FIRState_Float*>(uintptr_t{64});
  struct Case {
    char const* what;
    float const* taps;
    // Larger counts than the 16 taps behind the pointer are fine only because Init must refuse
    // them before reading any. 0x20000000 floats of 4 bytes come to 2^31 bytes.
    unsigned count;
  } const cases[] = {
      {"no taps", nullptr, 4},
      {"tap count 0", taps.data(), 0},
      {"tap count 2^31", taps.data(), 0x80000000u},
      {"tap count 2^32 - 1", taps.data(), 0xFFFFFFFFu},
      {"taps whose memory does not fit one block", taps.data(), 0x20000000u},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    FIRState_Float* state = sentinel;
    FIRInit(&state, c.taps, c.count, nullptr);
    EXPECT_EQ(state, nullptr);
  }
  FIRInit(nullptr, taps.data(), 16, nullptr);  // nothing to store into: nothing happens
  FIRFree(nullptr);
}

TEST(FirInit, EachAllocationFailureReleasesEverything) {
  std::vector<float> const taps(40, 0.25f);
  for (unsigned count : {1u, 40u}) {
    SCOPED_TRACE(::testing::Message() << count << " taps");
    int const allocations = testing::ExpectEachAllocationFailureReleases<FIRState_Float>(
        [&](FIRState_Float** s) { FIRInit(s, taps.data(), count, nullptr); }, [](FIRState_Float* s) { FIRFree(s); },
        reinterpret_cast<FIRState_Float*>(uintptr_t{64}), nullptr);
    // A single tap has an empty delay line and takes one allocation fewer than 40 taps do.
    EXPECT_EQ(allocations, count == 1 ? 3 : 4) << "work buffer, description, delay line, sample scratch";
  }
}

TEST(FirRefusals, HostileArgumentsWriteNothing) {
  std::vector<float> const taps = testing::RandomValues<float>(5, 80, -1, 1);
  std::vector<float> const history = {1, 2, 3, 4};
  Fir f(taps, history.data());
  FIRState_Float* const state = f.get();
  FIRState_Float* const none = nullptr;
  using testing::As;
  std::vector<testing::Refusal> rows = {
      {"FIR block", 2, [state](unsigned n, void* const* p) { FIR(state, n, As<float>(p[0]), As<float>(p[1])); }},
      {"FIR block, null state", 2,
       [none](unsigned n, void* const* p) { FIR(none, n, As<float>(p[0]), As<float>(p[1])); }},
  };
  // A null state must be refused even with a count that a real state would take. The first row
  // cannot have this count, as there the call would be valid and would write.
  rows[1].counts.push_back(testing::kAcceptedCount);
  testing::Refusal get{"FIRGetDlyLine, null state", 1,
                       [none](unsigned, void* const* p) { FIRGetDlyLine(none, As<float>(p[0])); }};
  // The call takes no count, so the list is replaced by a single entry instead of being extended.
  get.counts = {testing::kAcceptedCount};
  rows.push_back(get);
  testing::Refusal one{"FIR one sample, null state", 0, [none](unsigned, void* const*) { return FIR(none, 1.0f); }};
  one.counts = {testing::kAcceptedCount};
  rows.push_back(one);
  testing::ExpectRefusals(rows);
  EXPECT_EQ(f.Delay(), history) << "refused calls leave the delay line";
  // These calls give nothing to compare; the check is that they return without touching the null
  // state.
  FIRSetDlyLine(none, history.data());
  FIRSetTaps(none, taps.data());
  FIRFree(none);
}

}  // namespace
}  // namespace velsig
