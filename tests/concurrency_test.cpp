// What the library promises threads: one FFT state serves any number of concurrent transforms,
// each with its own work buffer and outputs; stateless operations run at once on disjoint parts
// of one buffer; concurrent first requests of the diagnostics report build it once and all get
// the same text; dispatched calls racing with the selection of the variant run the variant that
// is selected. The tsan preset runs this suite under ThreadSanitizer, which also reports any data
// race on the way.

#include "support/fft_harness.h"
#include "support/random_data.h"
#include "support/variants.h"
#include "transform/fft_state.h"

#include "engine/dispatch.h"
#include "engine/stream.h"
#include "ipp/debug_monitor_callbacks.h"

#include <velsig/transform.h>
#include <velsig/utility.h>

#include <brenlo/debug.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace velsig::testing {
namespace {

constexpr int kThreads = 8;

// Runs body(t) on `count` threads that start together (each waits at a gate until all exist),
// and joins them.
template <typename Body>
void RunTogether(int count, Body const& body) {
  std::atomic<int> waiting{0};
  std::atomic<bool> open{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < count; ++t) {
    threads.emplace_back([&, t] {
      waiting.fetch_add(1);
      while (!open.load()) std::this_thread::yield();
      body(t);
    });
  }
  while (waiting.load() != count) std::this_thread::yield();
  open.store(true);
  for (std::thread& thread : threads) thread.join();
}

// ---- One FFT state, eight threads ---------------------------------------------------------

template <class State>
class SharedFftState : public ::testing::Test {};
using AllKinds = ::testing::Types<transform::FFTState_Float, transform::FFTState_Double,
                                  transform::FFTState_Complex_Float_Interleaved,
                                  transform::FFTState_Complex_Float_Deinterleaved,
                                  transform::FFTState_Complex_Double_Interleaved,
                                  transform::FFTState_Complex_Double_Deinterleaved>;
TYPED_TEST_SUITE(SharedFftState, AllKinds);

// Eight threads transform with one state at once, forward and inverse in turn, each with a work
// buffer of its own (at an alignment of its own) and its own outputs; every result has the bits
// of the same transform run alone.
TYPED_TEST(SharedFftState, EightThreadsGetTheBitsOfOne) {
  using namespace fft;
  using K = KindOf<TypeParam>;
  using T = typename K::T;
  constexpr int kRounds = 16;
  ForEachVariant([](int64_t) {
    for (unsigned order : {0u, 1u, 4u, 7u, 11u}) {
      SCOPED_TRACE(order);
      Fft<TypeParam> shared(order);
      std::size_t const n = shared.n();
      Buffers<T> const signal = shared.SignalBuffers(RandomSignal<T>(n, order + 1, K::kReal));
      Buffers<T> const spectrum = shared.SpectrumBuffers(RandomSpectrum<T>(n, order + 2, K::kReal));
      Buffers<T> forward = shared.Output(), inverse = shared.Output();
      shared.Run(false, signal, forward);
      shared.Run(true, spectrum, inverse);

      std::vector<int> mismatches(kThreads, 0);
      RunTogether(kThreads, [&](int t) {
        unsigned const work_size = shared.work_size();
        std::vector<unsigned char> storage(work_size + 64);
        unsigned char* const work = work_size == 0 ? nullptr : storage.data() + t * 7 % 64;
        for (int round = 0; round < kRounds; ++round) {
          bool const backward = (round + t) % 2 == 1;
          Buffers<T> const& src = backward ? spectrum : signal;
          Buffers<T> out = shared.Output();
          Transform(shared.state(), backward, src.a.data(), src.b.empty() ? nullptr : src.b.data(), out.a.data(),
                    out.b.empty() ? nullptr : out.b.data(), work);
          Buffers<T> const& expected = backward ? inverse : forward;
          if (!SameBits(out.a, expected.a) || !SameBits(out.b, expected.b)) ++mismatches[t];
        }
      });
      for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
  });
}

// ---- Stateless operations on disjoint parts of one buffer -----------------------------------

// Each thread works on its own slice of every buffer. The slices lie side by side, and their
// lengths (1 to a few thousand elements, most of them not a multiple of any vector) put the
// kernels' first and last partial vectors next to a neighbour's: an operation that reads or
// writes beyond its own elements shows as a changed result (or a race under ThreadSanitizer).
constexpr std::size_t kSliceLengths[kThreads] = {1, 7, 16, 33, 100, 257, 1000, 4099};

struct Slice {
  int index;
  std::size_t begin, count;
};

std::vector<Slice> Slices() {
  std::vector<Slice> slices;
  std::size_t begin = 0;
  for (int t = 0; t < kThreads; ++t) {
    slices.push_back({t, begin, kSliceLengths[t]});
    begin += kSliceLengths[t];
  }
  return slices;
}

constexpr std::size_t kElements = 1 + 7 + 16 + 33 + 100 + 257 + 1000 + 4099;

// The inputs every operation reads, shared by all threads; room for two values per element
// where an operation reads pairs.
struct Inputs {
  std::vector<float> f = RandomWithSpecials<float>(2 * kElements, 1), g = RandomWithSpecials<float>(kElements, 2);
  std::vector<float> positive = RandomValues<float>(kElements, 3, 0.001, 1000.0);
  std::vector<double> d = RandomWithSpecials<double>(kElements, 4), e = RandomWithSpecials<double>(kElements, 5);
  std::vector<Complex_Float> c = ComplexFrom(RandomWithSpecials<float>(2 * kElements, 6));
  std::vector<int> i = RandomValues<int>(kElements, 8);

  static std::vector<Complex_Float> ComplexFrom(std::vector<float> const& parts) {
    std::vector<Complex_Float> out(parts.size() / 2);
    std::memcpy(out.data(), parts.data(), out.size() * sizeof(Complex_Float));
    return out;
  }
};

// The outputs, with room for two values per element; the in-place operations start from the
// values they hold.
struct Outputs {
  std::vector<float> f = RandomWithSpecials<float>(2 * kElements, 11), f2 = RandomWithSpecials<float>(kElements, 12);
  std::vector<double> d = RandomWithSpecials<double>(kElements, 13);
  std::vector<Complex_Float> c = Inputs::ComplexFrom(RandomWithSpecials<float>(2 * kElements, 14));
  std::vector<short> s = RandomValues<short>(kElements, 15);
  std::vector<int> i = RandomValues<int>(kElements, 16);
  std::vector<unsigned char> u8 = RandomValues<unsigned char>(kElements, 17);
  std::vector<unsigned long long> u64 = RandomValues<unsigned long long>(kElements, 18);
  std::vector<float> scalars = std::vector<float>(3 * kThreads, 0.0f);
  std::vector<unsigned> indices = std::vector<unsigned>(kThreads, 0);

  bool operator==(Outputs const& o) const {
    return SameBits(f, o.f) && SameBits(f2, o.f2) && SameBits(d, o.d) &&
           std::memcmp(c.data(), o.c.data(), c.size() * sizeof(Complex_Float)) == 0 && s == o.s && i == o.i &&
           u8 == o.u8 && u64 == o.u64 && SameBits(scalars, o.scalars) && indices == o.indices;
  }
};

struct StatelessCase {
  char const* name;
  void (*run)(Inputs const& in, Outputs& out, Slice const& s);
};

float const* Pairs(std::vector<float> const& v, Slice const& s) { return &v[2 * s.begin]; }

// One or two cases per family, each on its slice [b, b + n) of every buffer (of pairs [2b, 2b + 2n)).
#define VELSIG_CASE(name, body) \
  {name, [](Inputs const& in, Outputs& out, Slice const& s) { \
     std::size_t const b = s.begin, n = s.count; \
     (void)in; \
     body; \
   }}
StatelessCase const kStatelessCases[] = {
    VELSIG_CASE("Add", utility::Add(n, &in.f[b], &in.g[b], &out.f[b])),
    VELSIG_CASE("MulConstant double", utility::MulConstant(n, &in.d[b], &out.d[b], 3.5)),
    VELSIG_CASE("Mul_InPlace complex", utility::Mul_InPlace(n, &in.c[b], &out.c[b])),
    VELSIG_CASE("Div_InPlace double", utility::Div_InPlace(n, &in.e[b], &out.d[b])),
    VELSIG_CASE("Ln", utility::Ln(n, &in.positive[b], &out.f[b])),
    VELSIG_CASE("Exp_Prec11", utility::Exp_Prec11(n, &in.f[b], &out.f2[b])),
    VELSIG_CASE("Threshold_LT_InPlace", utility::Threshold_LT_InPlace(n, &out.f[b], 1.0f)),
    VELSIG_CASE("Invert_Threshold_InPlace complex", utility::Invert_Threshold_InPlace(n, &out.c[b], 0.5f)),
    VELSIG_CASE("Flip", utility::Flip(n, &in.d[b], &out.d[b])),
    VELSIG_CASE("Sum, NormL2 and Max", {
      out.scalars[3 * s.index] = utility::Sum(n, &in.positive[b]);
      out.scalars[3 * s.index + 1] = utility::NormL2(n, &in.positive[b]);
      out.scalars[3 * s.index + 2] = utility::Max(n, &in.f[b]);
    }),
    VELSIG_CASE("MaxIndex", out.indices[s.index] = utility::MaxIndex(n, &in.g[b], &out.f2[b])),
    VELSIG_CASE("MaxEvery", utility::MaxEvery(n, &in.g[b], &out.f2[b])),
    VELSIG_CASE("CartToPolar", utility::CartToPolar(n, Pairs(in.f, s), &out.f[b], &out.f2[b])),
    VELSIG_CASE("Magnitude", utility::Magnitude(n, &in.c[b], &out.f[b])),
    VELSIG_CASE("Copy int", utility::Copy(n, &in.i[b], &out.i[b])),
    VELSIG_CASE("Set double", utility::Set(n, &out.d[b], -2.25)),
    VELSIG_CASE("Zero short", utility::Zero(n, &out.s[b])),
    VELSIG_CASE("SwapBytes in place, 64-bit", utility::SwapBytes(n, &out.u64[b])),
    VELSIG_CASE("Convert float to short", utility::Convert(n, &in.f[b], &out.s[b], -3, true)),
    VELSIG_CASE("Convert float to unsigned char", utility::Convert(n, &in.f[b], &out.u8[b], 1, false)),
    VELSIG_CASE("Convert double to int", utility::Convert(n, &in.d[b], &out.i[b], -20, true)),
    VELSIG_CASE("Convert int to float", utility::Convert(n, &in.i[b], &out.f[b], 7)),
    VELSIG_CASE("Convert double to float", utility::Convert(n, &in.d[b], &out.f2[b])),
    VELSIG_CASE("Interleave", utility::Interleave(n, &in.f[b], &in.g[b], &out.f[2 * b])),
    VELSIG_CASE("Deinterleave", utility::Deinterleave(n, Pairs(in.f, s), &out.f[b], &out.f2[b])),
};
#undef VELSIG_CASE

// Every case on every variant, through the caches and with streaming stores: the slices run one
// after the other, then all at once on eight threads (a few times, on fresh outputs), and the
// outputs must come out the same.
TEST(Stateless, DisjointSlicesOnEightThreadsGiveTheResultOfOne) {
  std::vector<Slice> const slices = Slices();
  Inputs const in;
  Outputs const initial;
  constexpr int kRounds = 3;
  for (bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "streaming stores" : "through the caches");
    // The threshold is written before the threads start and put back after they end.
    std::size_t const before = engine::testing::SetStreamBytes(streamed ? 64 : 0);
    ForEachVariant([&](int64_t) {
      for (StatelessCase const& c : kStatelessCases) {
        SCOPED_TRACE(c.name);
        Outputs alone = initial;
        for (Slice const& s : slices) c.run(in, alone, s);
        for (int round = 0; round < kRounds; ++round) {
          Outputs together = initial;
          RunTogether(kThreads, [&](int t) { c.run(in, together, slices[t]); });
          EXPECT_TRUE(together == alone) << "round " << round;
        }
      }
    });
    engine::testing::SetStreamBytes(before);
  }
}

// ---- The diagnostics report --------------------------------------------------------------

std::string Narrow(brenlo::UTF16String const& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Add on a block of its own, compared with the expected sums; false on any difference.
bool AddsAsExpected(std::vector<float> const& a, std::vector<float> const& b, std::vector<float> const& expected) {
  std::vector<float> out(a.size());
  utility::Add(static_cast<unsigned>(a.size()), a.data(), b.data(), out.data());
  return SameBits(out, expected);
}

// Eight first requests at once, half through the host's monitor (which serves one request at a
// time) and half straight to the entry's callback (which a host could hold): the report is built
// once and every request gets the whole text. Meanwhile two more threads keep calling a
// dispatched operation, while building the report initialises the engine again.
TEST(Report, ConcurrentFirstRequestsAllGetTheWholeText) {
  std::vector<float> const a = RandomValues<float>(333, 21), b = RandomValues<float>(333, 22);
  std::vector<float> sums(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) sums[i] = a[i] + b[i];

  ipp::IppDebugMonitorCallbacks callbacks;  // registers the entry, as the library does at load
  std::vector<std::string> const entries = brenlo::debug::ListDebugMonitorEntries();
  ASSERT_NE(std::find(entries.begin(), entries.end(), "velsig.IPP"), entries.end());

  std::vector<std::string> texts(kThreads);
  std::vector<int> wrong_sums(2, 0);
  std::atomic<int> answered{0};
  RunTogether(kThreads + 2, [&](int t) {
    if (t >= kThreads) {
      while (answered.load() != kThreads) {
        if (!AddsAsExpected(a, b, sums)) ++wrong_sums[t - kThreads];
      }
      return;
    }
    brenlo::UTF16StringStream stream;
    if (t % 2 == 0) {
      callbacks.WriteReport(stream);
    } else {
      EXPECT_TRUE(brenlo::debug::WriteDebugMonitorEntry("velsig.IPP", stream));
    }
    texts[t] = Narrow(stream.str());
    answered.fetch_add(1);
  });
  EXPECT_EQ(texts[0].rfind("IPP Target CPU:  ", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("\r\nCPUID:  \r\n"), std::string::npos) << texts[0];
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(texts[t], texts[0]) << "request " << t;
  EXPECT_EQ(wrong_sums, (std::vector<int>{0, 0}));
}

// ---- The first dispatched calls and the selection at load -----------------------------------

// With no variant selected yet, one thread makes the selection that load makes while seven make
// their first dispatched calls (element-wise, a reduction, a transform): each call selects on its
// own way in or finds the selection made, computes what the selected variant computes, and every
// thread sees the variant that load selects.
TEST(Selection, FirstDispatchedCallsRaceWithTheSelectionAtLoad) {
  RestoresVariant const restore;
  int64_t const best = engine::testing::SupportedVariants().front();
  ASSERT_TRUE(engine::testing::ForceVariant(best));

  std::vector<float> const a = RandomValues<float>(1000, 31, 0.0, 10.0), b = RandomValues<float>(1000, 32);
  std::vector<float> sums(a.size());
  utility::Add(1000, a.data(), b.data(), sums.data());
  float const total = utility::Sum(1000, a.data());
  fft::Fft<transform::FFTState_Complex_Float_Interleaved> transform(10);
  std::vector<float> const signal = RandomValues<float>(2048, 33, -1.0, 1.0);
  std::vector<float> spectrum(2048);
  auto const* src = reinterpret_cast<Complex_Float const*>(signal.data());
  auto* dst = reinterpret_cast<Complex_Float*>(spectrum.data());
  transform::FFTFwd(src, dst, transform.state(), transform.work());

  for (int race = 0; race < 20; ++race) {
    SCOPED_TRACE(race);
    engine::testing::ForgetSelection();
    std::vector<int64_t> seen(kThreads, 0);
    std::vector<int> right(kThreads, 0);
    RunTogether(kThreads, [&](int t) {
      switch (t % 4) {
        case 0:
          engine::Initialise();
          right[t] = 1;
          break;
        case 1:
          right[t] = AddsAsExpected(a, b, sums);
          break;
        case 2:
          right[t] = SameBits(utility::Sum(1000, a.data()), total);
          break;
        default: {
          std::vector<unsigned char> work(transform.work_size() + 64);
          std::vector<float> out(2048);
          transform::FFTFwd(src, reinterpret_cast<Complex_Float*>(out.data()), transform.state(), work.data() + t);
          right[t] = SameBits(out, spectrum);
        }
      }
      seen[t] = engine::SelectedTarget();
    });
    EXPECT_EQ(right, std::vector<int>(kThreads, 1));
    EXPECT_EQ(seen, std::vector<int64_t>(kThreads, best));
  }
}

}  // namespace
}  // namespace velsig::testing
