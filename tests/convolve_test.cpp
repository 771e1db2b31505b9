#include <velsig/utility.h>

#include "engine/convolve.h"
#include "engine/fft/fft.h"
#include "engine/memory.h"
#include "support/bits.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/refusals.h"
#include "support/variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velsig {
namespace {

using testing::ForEachVariant;
using testing::GuardedBuffer;
using testing::SameBits;

// Output n of the convolution in long double, over the k that exist.
template <typename T>
long double Reference(std::vector<T> const& a, std::vector<T> const& b, std::size_t n) {
  long double sum = 0;
  std::size_t const first = n >= b.size() ? n - b.size() + 1 : 0;
  for (std::size_t k = first; k <= n && k < a.size(); ++k) sum += static_cast<long double>(a[k]) * b[n - k];
  return sum;
}

template <typename T>
long double Norm(std::vector<T> const& v) {
  long double s = 0;
  for (T x : v) s += static_cast<long double>(x) * x;
  return std::sqrt(s);
}

// Convolves through a guarded work buffer of exactly the reported size and checks the outputs
// (all of them, or `samples` spread over the output with both ends) against long-double direct
// summation: within a small multiple of the precision's step times log2 of the output length times
// |a| |b|, the bound of an FFT convolution's error (direct summation stays far below it).
template <typename T>
void ExpectConvolution(std::size_t len1, std::size_t len2, uint32_t seed, std::size_t samples = 0) {
  SCOPED_TRACE(std::to_string(len1) + " x " + std::to_string(len2));
  std::vector<T> const a = testing::RandomValues<T>(len1, seed, -1, 1);
  std::vector<T> const b = testing::RandomValues<T>(len2, seed + 1, -1, 1);
  std::size_t const out = len1 + len2 - 1;
  unsigned long long const work_size = utility::ConvolutionWorkBufferSize(len1, len2);
  ASSERT_GT(work_size, 0u);
  GuardedBuffer<T> work(work_size, sizeof(T));
  GuardedBuffer<T> dst(out);
  utility::Convolve(len1, a.data(), len2, b.data(), dst.data(), work.data());
  ASSERT_TRUE(work.GuardsIntact()) << "work buffer overrun";
  ASSERT_TRUE(dst.GuardsIntact());
  long double const eps = std::numeric_limits<T>::epsilon();
  long double const bound = 4 * eps * std::log2(static_cast<long double>(out) + 1) * Norm(a) * Norm(b);
  std::size_t const stride = samples == 0 ? 1 : std::max<std::size_t>(1, out / samples);
  long double worst = 0;
  auto const check = [&](std::size_t n) { worst = std::max(worst, std::fabs(dst[n] - Reference(a, b, n))); };
  for (std::size_t n = 0; n < out; n += stride) check(n);
  for (std::size_t n = out > 40 ? out - 40 : 0; n < out; ++n) check(n);
  EXPECT_LE(worst, bound) << "method " << engine::testing::ConvolveMethod(len1, len2);
}

// Length pairs on both sides of every change of method: the limits of direct summation (an output
// of 150, a shorter input of 32), each change of the block transform, and the single full-length
// transform.
std::vector<std::pair<std::size_t, std::size_t>> SwitchPairs() {
  std::vector<std::pair<std::size_t, std::size_t>> pairs = {{1, 1}, {1, 200}, {31, 119}, {31, 120}, {32, 118},
                                                            {32, 119}, {75, 75}, {76, 75}, {31, 5000}, {32, 5000}};
  for (std::size_t ns : {32u, 33u, 64u, 100u, 700u}) {
    int previous = -1;
    for (std::size_t nl = ns; nl < 70000; nl = nl * 5 / 4 + 1) {
      int const method = engine::testing::ConvolveMethod(ns, nl);
      if (method != previous && nl > ns) {
        pairs.push_back({ns, nl - 1});
        pairs.push_back({nl, ns});
      }
      previous = method;
    }
  }
  return pairs;
}

TEST(Convolution, MatchesLongDoubleSumsAroundEveryMethodChange) {
  std::vector<std::pair<std::size_t, std::size_t>> const pairs = SwitchPairs();
  ForEachVariant([&](int64_t) {
    uint32_t seed = 1;
    for (auto [l1, l2] : pairs) {
      ExpectConvolution<float>(l1, l2, seed++, 3000);
      ExpectConvolution<double>(l1, l2, seed++, 3000);
    }
  });
}

TEST(Convolution, LengthsFarApart) {
  ExpectConvolution<float>(1000000, 31, 11, 3000);
  ExpectConvolution<double>(31, 1000000, 12, 3000);
  ExpectConvolution<float>(100000, 10000, 13, 2000);
  ExpectConvolution<double>(10000, 100000, 14, 2000);
  ExpectConvolution<float>(1 << 18, 1 << 18, 15, 500);
}

TEST(Convolution, ListedExamplesAndSymmetry) {
  ForEachVariant([&](int64_t) {
    std::vector<float> const a = {-2, 0, 1, -1, 3}, b = {0, 1};
    std::vector<float> got(6);
    utility::Convolve(5, a.data(), 2, b.data(), got.data());
    EXPECT_EQ(got, (std::vector<float>{0, -2, 0, 1, -1, 3}));
    std::vector<float> const ones(5, 1.0f);
    std::vector<float> nine(9);
    utility::Convolve(5, ones.data(), 5, ones.data(), nine.data());
    EXPECT_EQ(nine, (std::vector<float>{1, 2, 3, 4, 5, 4, 3, 2, 1}));
    std::vector<double> const c = {1, 2, 4, 3, 1}, d = {3, 2, 1};
    std::vector<double> seven(7);
    utility::Convolve(5, c.data(), 3, d.data(), seven.data());
    EXPECT_EQ(seven, (std::vector<double>{3, 8, 17, 19, 13, 5, 1}));
    std::vector<float> const e = {1, 2, 4, 3}, f = {0, 1, 1, 0, 1};
    std::vector<float> eight(8);
    utility::Convolve(4, e.data(), 5, f.data(), eight.data());
    EXPECT_EQ(eight, (std::vector<float>{0, 1, 3, 6, 8, 5, 4, 3}));

    // Swapping the inputs changes nothing, direct and by transform.
    for (auto [l1, l2] : {std::pair<unsigned, unsigned>{20, 300}, {500, 3000}}) {
      std::vector<float> const x = testing::RandomValues<float>(l1, l1), y = testing::RandomValues<float>(l2, l2);
      std::vector<float> xy(l1 + l2 - 1), yx(l1 + l2 - 1);
      utility::Convolve(l1, x.data(), l2, y.data(), xy.data());
      utility::Convolve(l2, y.data(), l1, x.data(), yx.data());
      EXPECT_TRUE(SameBits(xy, yx));
    }
  });
}

// Direct summation adds each output's products in a fixed order: the same bits everywhere.
TEST(Convolution, DirectSumsGiveThePortableBits) {
  for (auto [l1, l2] : {std::pair<unsigned, unsigned>{5, 7}, {31, 1000}, {17, 33}, {3, 130}}) {
    std::vector<float> const a = testing::RandomValues<float>(l1, 1), b = testing::RandomValues<float>(l2, 2);
    testing::ExpectSameAsPortable([&](int64_t) {
      std::vector<float> dst(l1 + l2 - 1);
      utility::Convolve(l1, a.data(), l2, b.data(), dst.data());
      return dst;
    });
  }
}

// Repeated calls of the same lengths give the same result and allocate nothing after the first
// (the plan stays in the process-wide table); calls from several threads at once, each making the
// plan of a new length, agree with a lone call.
TEST(Convolution, RepeatedAndConcurrentCalls) {
  std::vector<float> const a = testing::RandomValues<float>(3000, 5), b = testing::RandomValues<float>(70000, 6);
  std::size_t const out = a.size() + b.size() - 1;
  std::vector<float> work(utility::ConvolutionWorkBufferSize(3000, 70000));
  std::vector<float> first(out), again(out);
  utility::Convolve(3000, a.data(), 70000, b.data(), first.data(), work.data());
  // With every allocation failing, the repeated call still takes the transform (a direct sum would
  // give other bits): it found its plan.
  engine::testing::TrackAllocations(true);
  engine::testing::FailAllocationAfter(0);
  utility::Convolve(3000, a.data(), 70000, b.data(), again.data(), work.data());
  engine::testing::FailAllocationAfter(-1);
  engine::testing::TrackAllocations(false);
  EXPECT_TRUE(SameBits(first, again));
  EXPECT_NE(engine::testing::ConvolveMethod(3000, 70000), 0);

  unsigned const l1 = 5000, l2 = 200000;  // a block length no other test uses
  std::vector<float> const x = testing::RandomValues<float>(l1, 7), y = testing::RandomValues<float>(l2, 8);
  std::vector<std::vector<float>> results(4, std::vector<float>(l1 + l2 - 1));
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&] { utility::Convolve(l1, x.data(), l2, y.data(), r.data()); });
  for (auto& t : threads) t.join();
  std::vector<float> lone(l1 + l2 - 1);
  utility::Convolve(l1, x.data(), l2, y.data(), lone.data());
  for (auto const& r : results) EXPECT_TRUE(SameBits(r, lone));
}

// The call without a work buffer releases its block; when the block cannot be had, or the plan
// cannot be made, nothing breaks: the first writes nothing, the second sums directly.
TEST(Convolution, OwnBufferAndFailures) {
  std::vector<double> const a = testing::RandomValues<double>(600, 1), b = testing::RandomValues<double>(900, 2);
  std::vector<double> want(1499);
  utility::Convolve(600, a.data(), 900, b.data(), want.data());
  engine::testing::TrackAllocations(true);
  std::vector<double> got(1499);
  utility::Convolve(600, a.data(), 900, b.data(), got.data());
  EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
  EXPECT_TRUE(SameBits(got, want));
  engine::testing::FailAllocationAfter(0);
  GuardedBuffer<double> untouched(1499);
  utility::Convolve(600, a.data(), 900, b.data(), untouched.data());
  EXPECT_TRUE(untouched.Untouched());
  engine::testing::FailAllocationAfter(-1);
  engine::testing::TrackAllocations(false);

  // With no plan kept and its set-up refused, the transform's lengths are summed directly.
  engine::testing::ReleaseConvolutionPlans();
  engine::fft::testing::RefuseNextSetup();
  ASSERT_NE(engine::testing::ConvolveMethod(3000, 3000), 0);
  ExpectConvolution<double>(3000, 3000, 21);
  std::vector<double> const x = testing::RandomValues<double>(500, 3), y = testing::RandomValues<double>(3000, 4);
  std::vector<double> direct(3499), again(3499);
  ASSERT_NE(engine::testing::ConvolveMethod(500, 3000), 0);
  engine::fft::testing::RefuseNextSetup();
  engine::testing::ReleaseConvolutionPlans();
  utility::Convolve(500, x.data(), 3000, y.data(), direct.data());
  utility::Convolve(500, x.data(), 3000, y.data(), again.data());
  EXPECT_FALSE(SameBits(direct, again)) << "the second call should have made its plan";
}

TEST(Convolution, WorkSizeIsNeverZeroForValidLengths) {
  for (unsigned l1 : {1u, 31u, 32u, 1000u, 1u << 20, 0x7FFFFFFFu}) {
    for (unsigned l2 : {1u, 150u, 4096u, 1u << 22}) {
      EXPECT_GT(utility::ConvolutionWorkBufferSize(l1, l2), 0u) << l1 << " x " << l2;
    }
  }
  for (unsigned bad : testing::HostileCounts()) {
    EXPECT_EQ(utility::ConvolutionWorkBufferSize(bad, 10), 0u);
    EXPECT_EQ(utility::ConvolutionWorkBufferSize(10, bad), 0u);
  }
}

TEST(DotProduct, ValuesAndFixedOrder) {
  float const a[] = {1, 2, 3}, b[] = {4, 5, 6};
  double const c[] = {1, 2, 3}, d[] = {4, 5, 6};
  EXPECT_EQ(utility::DotProduct(3, a, b), 32.0f);
  EXPECT_EQ(utility::DotProduct(3, c, d), 32.0);
  EXPECT_EQ(utility::DotProduct(0, a, b), 0.0f);
  for (unsigned n : {1u, 7u, 31u, 32u, 33u, 63u, 64u, 65u, 129u, 1000u, 100003u}) {
    SCOPED_TRACE(n);
    std::vector<float> const x = testing::RandomValues<float>(n, n), y = testing::RandomValues<float>(n, n + 1);
    std::vector<double> const u = testing::RandomValues<double>(n, n), v = testing::RandomValues<double>(n, n + 1);
    testing::ExpectSameAsPortable([&](int64_t) { return utility::DotProduct(n, x.data(), y.data()); });
    testing::ExpectSameAsPortable([&](int64_t) { return utility::DotProduct(n, u.data(), v.data()); });
    long double want = 0, magnitude = 0;
    for (unsigned i = 0; i < n; ++i) {
      want += static_cast<long double>(x[i]) * y[i];
      magnitude += std::fabs(static_cast<long double>(x[i]) * y[i]);
    }
    // Partial sums of at most n / 64 + 1 terms, then six pairwise levels.
    long double const steps = n / 64 + 8;
    EXPECT_LE(std::fabs(utility::DotProduct(n, x.data(), y.data()) - want),
              steps * std::numeric_limits<float>::epsilon() * magnitude);
  }
}

TEST(Sampling, PhasesAcrossBlocks) {
  ForEachVariant([&](int64_t) {
    std::vector<float> src(20);
    for (int i = 0; i < 20; ++i) src[i] = static_cast<float>(i);
    GuardedBuffer<float> dst(4);
    unsigned phase = 1;
    utility::DownSample(10, src.data(), dst.data(), 3, &phase);
    EXPECT_EQ(std::vector<float>(dst.data(), dst.data() + 3), (std::vector<float>{1, 4, 7}));
    EXPECT_EQ(phase, 0u);
    utility::DownSample(10, src.data() + 10, dst.data(), 3, &phase);
    EXPECT_EQ(std::vector<float>(dst.data(), dst.data() + 4), (std::vector<float>{10, 13, 16, 19}));
    EXPECT_EQ(phase, 2u);
    EXPECT_TRUE(dst.GuardsIntact());

    GuardedBuffer<double> none(1);
    double const two[] = {1, 2};
    phase = 3;
    utility::DownSample(2, two, none.data(), 5, &phase);
    EXPECT_TRUE(none.Untouched());
    EXPECT_EQ(phase, 1u);

    // Factor 1 copies, and sets the phase of DownSample to 0; NaN and infinities pass unchanged.
    std::vector<double> special = testing::SpecialValues<double>();
    unsigned const n = static_cast<unsigned>(special.size());
    std::vector<double> copy(n);
    phase = 0;
    utility::DownSample(n, special.data(), copy.data(), 1, &phase);
    EXPECT_TRUE(SameBits(copy, special));
    EXPECT_EQ(phase, 0u);
    std::vector<double> up(3 * n);
    phase = 2;
    utility::UpSample(n, special.data(), up.data(), 3, &phase);
    EXPECT_EQ(phase, 2u);
    for (unsigned k = 0; k < n; ++k) {
      EXPECT_TRUE(SameBits(up[3 * k + 2], special[k]));
      EXPECT_TRUE(SameBits(up[3 * k], 0.0) && SameBits(up[3 * k + 1], 0.0));
    }
    std::vector<double> down(n);
    phase = 2;
    utility::DownSample(3 * n, up.data(), down.data(), 3, &phase);
    EXPECT_TRUE(SameBits(down, special));

    float const ab[] = {5, 7};
    GuardedBuffer<float> six(6);
    phase = 1;
    utility::UpSample(2, ab, six.data(), 3, &phase);
    EXPECT_EQ(std::vector<float>(six.data(), six.data() + 6), (std::vector<float>{0, 5, 0, 0, 7, 0}));
    EXPECT_EQ(phase, 1u);
    EXPECT_TRUE(six.GuardsIntact());
  });
}

// Down-sampling by the factors that run in vectors and by one beyond them, at every phase, against
// the strided copy: lengths about the vector widths, a source exactly as long as the count (a read
// past it is caught under the sanitizers) and a destination of exactly the outputs.
template <typename T>
void ExpectDownSampledAsStrided() {
  for (unsigned factor = 2; factor <= 5; ++factor) {
    for (unsigned count : {1u, 7u, 8u, 9u, 16u, 17u, 31u, 33u, 64u, 65u, 127u, 257u}) {
      std::vector<T> src = testing::RandomValues<T>(count, count + factor);
      src[count / 2] = std::numeric_limits<T>::quiet_NaN();
      for (unsigned phase0 = 0; phase0 < factor; ++phase0) {
        SCOPED_TRACE(std::to_string(factor) + " " + std::to_string(count) + " " + std::to_string(phase0));
        unsigned const m = phase0 < count ? (count - phase0 + factor - 1) / factor : 0;
        std::vector<T> want(m);
        for (unsigned j = 0; j < m; ++j) want[j] = src[phase0 + j * factor];
        ForEachVariant([&](int64_t) {
          GuardedBuffer<T> dst(m);
          unsigned phase = phase0;
          utility::DownSample(count, src.data(), dst.data(), factor, &phase);
          EXPECT_TRUE(SameBits(std::vector<T>(dst.data(), dst.data() + m), want));
          EXPECT_TRUE(dst.GuardsIntact());
          EXPECT_EQ(phase, phase0 + m * factor - count);
        });
      }
    }
  }
}

TEST(Sampling, DownSamplingInVectorsMatchesTheStridedCopy) {
  ExpectDownSampledAsStrided<float>();
  ExpectDownSampledAsStrided<double>();
}

// A phase at or above the factor, or of 2^31 and more, and a factor of 0 or 2^31 and more, are
// refused: nothing written, the phase unchanged.
TEST(Sampling, BadFactorsAndPhasesAreRefused) {
  float const src[4] = {1, 2, 3, 4};
  struct Case {
    unsigned factor, phase;
  };
  for (Case c : {Case{3, 3}, Case{3, 7}, Case{0, 0}, Case{0x80000000u, 1}, Case{3, 0x80000000u}, Case{3, 0xFFFFFFFFu},
                 Case{0xFFFFFFFFu, 0}}) {
    SCOPED_TRACE(std::to_string(c.factor) + " " + std::to_string(c.phase));
    GuardedBuffer<float> down(4), up(16);
    unsigned phase = c.phase;
    utility::DownSample(4, src, down.data(), c.factor, &phase);
    EXPECT_TRUE(down.Untouched());
    EXPECT_EQ(phase, c.phase);
    utility::UpSample(4, src, up.data(), c.factor, &phase);
    EXPECT_TRUE(up.Untouched());
    EXPECT_EQ(phase, c.phase);
  }
}

std::vector<testing::Refusal> Refusals() {
  using testing::As;
  using testing::Refusal;
  // A phase buffer starts as the guard pattern, which reads as a huge phase: the sampling rows put
  // a valid 0 in a local copy instead, so only the hostile count or the null pointer refuses.
  auto sampled = [](auto sample) {
    return [sample](unsigned n, void* const* p) {
      unsigned phase = 0;
      unsigned* const ph = p[2] == nullptr ? nullptr : &phase;
      sample(n, p[0], p[1], ph);
      if (ph != nullptr && phase != 0) std::memset(p[2], 0, 1);  // the phase changed: show it
    };
  };
  Refusal convolve{"Convolve(float, work)", 4, [](unsigned n, void* const* p) {
                     utility::Convolve(n, As<float>(p[0]), 4, As<float>(p[1]), As<float>(p[2]), As<float>(p[3]));
                   }};
  convolve.null_counts = {4};
  Refusal convolve_second = convolve;
  convolve_second.name = "Convolve(double, work), second length";
  convolve_second.call = [](unsigned n, void* const* p) {
    utility::Convolve(4, As<double>(p[0]), n, As<double>(p[1]), As<double>(p[2]), As<double>(p[3]));
  };
  Refusal own{"Convolve(float)", 3, [](unsigned n, void* const* p) {
                utility::Convolve(n, As<float>(p[0]), 4, As<float>(p[1]), As<float>(p[2]));
              }};
  own.null_counts = {4};
  Refusal own_double = own;
  own_double.name = "Convolve(double)";
  own_double.call = [](unsigned n, void* const* p) {
    utility::Convolve(4, As<double>(p[0]), n, As<double>(p[1]), As<double>(p[2]));
  };
  return {
      convolve,
      convolve_second,
      own,
      own_double,
      {"DotProduct(float)", 2, [](unsigned n, void* const* p) { return utility::DotProduct(n, As<float>(p[0]), As<float>(p[1])); }},
      {"DotProduct(double)", 2,
       [](unsigned n, void* const* p) { return utility::DotProduct(n, As<double>(p[0]), As<double>(p[1])); }},
      {"DownSample(float)", 3, sampled([](unsigned n, void* s, void* d, unsigned* ph) {
         utility::DownSample(n, As<float>(s), As<float>(d), 2, ph);
       })},
      {"DownSample(double)", 3, sampled([](unsigned n, void* s, void* d, unsigned* ph) {
         utility::DownSample(n, As<double>(s), As<double>(d), 2, ph);
       })},
      {"UpSample(float)", 3, sampled([](unsigned n, void* s, void* d, unsigned* ph) {
         utility::UpSample(n, As<float>(s), As<float>(d), 1, ph);
       })},
      {"UpSample(double)", 3, sampled([](unsigned n, void* s, void* d, unsigned* ph) {
         utility::UpSample(n, As<double>(s), As<double>(d), 1, ph);
       })},
  };
}
TEST(ConvolutionHostile, RefusedCallsWriteNothing) { testing::ExpectRefusals(Refusals()); }

}  // namespace
}  // namespace velsig
