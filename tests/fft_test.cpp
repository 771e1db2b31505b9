// FFT states and transforms: layouts, edge cases, empty states, FFTInit's failure paths, in-place
// use, work buffers and sharing one state between threads.
#include "support/fft_harness.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/streaming.h"
#include "support/variants.h"
#include "transform/fft_state.h"

#include "engine/fft/avx2_lend.h"
#include "engine/fft/fft.h"
#include "engine/fft/layout.h"
#include "engine/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <new>
#include <thread>
#include <type_traits>

namespace velsig::testing::fft {
namespace {

template <class State>
class FftKinds : public ::testing::Test {};
using AllKinds = ::testing::Types<FFTState_Float, FFTState_Double, FFTState_Complex_Float_Interleaved,
                                  FFTState_Complex_Float_Deinterleaved, FFTState_Complex_Double_Interleaved,
                                  FFTState_Complex_Double_Deinterleaved>;
TYPED_TEST_SUITE(FftKinds, AllKinds);

template <class State>
class FftRealKinds : public ::testing::Test {};
using RealKinds = ::testing::Types<FFTState_Float, FFTState_Double>;
TYPED_TEST_SUITE(FftRealKinds, RealKinds);

template <class State>
class FftComplexKinds : public ::testing::Test {};
using ComplexKinds = ::testing::Types<FFTState_Complex_Float_Interleaved, FFTState_Complex_Float_Deinterleaved,
                                      FFTState_Complex_Double_Interleaved, FFTState_Complex_Double_Deinterleaved>;
TYPED_TEST_SUITE(FftComplexKinds, ComplexKinds);

template <class State>
engine::fft::Kind EngineKind() {
  if constexpr (std::is_same_v<State, FFTState_Float>) return engine::fft::Kind::kRealFloat;
  if constexpr (std::is_same_v<State, FFTState_Double>) return engine::fft::Kind::kRealDouble;
  if constexpr (std::is_same_v<State, FFTState_Complex_Float_Interleaved>) {
    return engine::fft::Kind::kComplexFloatInterleaved;
  }
  if constexpr (std::is_same_v<State, FFTState_Complex_Float_Deinterleaved>) {
    return engine::fft::Kind::kComplexFloatDeinterleaved;
  }
  if constexpr (std::is_same_v<State, FFTState_Complex_Double_Interleaved>) {
    return engine::fft::Kind::kComplexDoubleInterleaved;
  }
  return engine::fft::Kind::kComplexDoubleDeinterleaved;
}

// The work size the engine reports for the flags every state uses.
template <class State>
unsigned EngineWorkSize(unsigned order) {
  int32_t spec = 0, init = 0, work = 0;
  EXPECT_EQ(engine::fft::GetSize(EngineKind<State>(), static_cast<int32_t>(order), engine::fft::kDivInvByN,
                                 engine::fft::kAlgHintFast, &spec, &init, &work),
            engine::kNoErr);
  return static_cast<unsigned>(work);
}

// ---- The examples of small inputs ---------------------------------------------------------

TYPED_TEST(FftRealKinds, PackedSpectrumOfOneTwoThreeFour) {
  using T = typename KindOf<TypeParam>::T;
  ForEachVariant([&](int64_t) {
    Fft<TypeParam> fft(2);
    std::vector<T> const x = {1, 2, 3, 4};
    std::vector<T> X(6, T(99));
    FFTFwd(x.data(), X.data(), fft.state(), fft.work());
    EXPECT_EQ(X, (std::vector<T>{10, 0, -2, 2, -2, 0}));
    std::vector<T> back(4, T(99));
    FFTInv(X.data(), back.data(), fft.state(), fft.work());
    EXPECT_EQ(back, x);
    // In place: the buffer holds N + 2 values.
    std::vector<T> buffer = {1, 2, 3, 4, 99, 99};
    FFTFwd(buffer.data(), buffer.data(), fft.state(), fft.work());
    EXPECT_EQ(buffer, X);
    FFTInv(buffer.data(), buffer.data(), fft.state(), fft.work());
    EXPECT_EQ(std::vector<T>(buffer.begin(), buffer.begin() + 4), x);
  });
}

TYPED_TEST(FftComplexKinds, ImpulseAndTheSignOfTheExponent) {
  ForEachVariant([&](int64_t) {
    Fft<TypeParam> fft(2);
    struct Case {
      char const* name;
      bool inverse;
      std::vector<CL> in, out;
    } const cases[] = {
        {"impulse", false, {1, 0, 0, 0}, {1, 1, 1, 1}},
        {"ones back to the impulse", true, {1, 1, 1, 1}, {1, 0, 0, 0}},
        {"1 2 3 4", false, {1, 2, 3, 4}, {10, CL(-2, 2), -2, CL(-2, -2)}},
        {"and back", true, {10, CL(-2, 2), -2, CL(-2, -2)}, {1, 2, 3, 4}},
        {"i", false, {CL(0, 1), 0, 0, 0}, {CL(0, 1), CL(0, 1), CL(0, 1), CL(0, 1)}},
    };
    for (Case const& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.inverse ? fft.Inverse(c.in) : fft.Forward(c.in), c.out);
    }
  });
}

// One point: the complex transforms copy it, the real forward writes x[0], 0 and nothing more, the
// real inverse reads position 0 only.
TYPED_TEST(FftKinds, OrderZero) {
  using K = KindOf<TypeParam>;
  using T = typename K::T;
  Fft<TypeParam> fft(0);
  ASSERT_NE(fft.state()->spec, nullptr);
  EXPECT_EQ(fft.work_size(), 0u);
  if constexpr (K::kReal) {
    T const x = T(-2.5);
    GuardedBuffer<T> X(3);
    FFTFwd(&x, X.data(), fft.state(), nullptr);
    EXPECT_EQ(X[0], x);
    EXPECT_EQ(X[1], T(0));
    T third;
    std::memset(&third, GuardedBuffer<T>::kPattern, sizeof third);
    EXPECT_TRUE(SameBits(X[2], third)) << "the third position is left alone";
    T const spectrum[3] = {T(7), std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::quiet_NaN()};
    GuardedBuffer<T> y(1);
    FFTInv(spectrum, y.data(), fft.state(), nullptr);
    EXPECT_EQ(y[0], T(7));
    EXPECT_TRUE(y.GuardsIntact());
  } else {
    EXPECT_EQ(fft.Forward({CL(3, -4)}), std::vector<CL>{CL(3, -4)});
    EXPECT_EQ(fft.Inverse({CL(3, -4)}), std::vector<CL>{CL(3, -4)});
  }
}

// The real forward writes exactly 0 at positions 1 and N + 1; the inverse never reads them.
TYPED_TEST(FftRealKinds, ImaginaryPartsOfTheEndBins) {
  using T = typename KindOf<TypeParam>::T;
  for (unsigned order : {1u, 2u, 3u, 4u, 5u, 6u, 9u, 12u}) {
    SCOPED_TRACE(order);
    Fft<TypeParam> fft(order);
    std::size_t const n = fft.n();
    std::vector<CL> const x = RandomSignal<T>(n, order, true);
    Buffers<T> const src = fft.SignalBuffers(x);
    Buffers<T> X = fft.Output();
    X.a[1] = X.a[n + 1] = T(5);
    fft.Run(false, src, X);
    EXPECT_TRUE(SameBits(X.a[1], T(0)));
    EXPECT_TRUE(SameBits(X.a[n + 1], T(0)));
    Buffers<T> plain = fft.Output();
    fft.Run(true, X, plain);
    X.a[1] = std::numeric_limits<T>::quiet_NaN();
    X.a[n + 1] = -std::numeric_limits<T>::infinity();
    Buffers<T> poisoned = fft.Output();
    fft.Run(true, X, poisoned);
    EXPECT_EQ(std::memcmp(plain.a.data(), poisoned.a.data(), n * sizeof(T)), 0);
  }
}

// ---- Empty states, refused calls ------------------------------------------------------------

TYPED_TEST(FftKinds, EmptyStateLeavesEveryOutputUntouched) {
  using K = KindOf<TypeParam>;
  using T = typename K::T;
  for (unsigned order : {K::kMaxOrder + 1, 30u, 31u, 32u, 4294967295u}) {
    SCOPED_TRACE(order);
    TypeParam* state = nullptr;
    FFTInit(&state, order);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->spec, nullptr);
    EXPECT_EQ(state->specMemory, nullptr);
    unsigned size = 77;
    FFTGetBufSize(state, &size);
    EXPECT_EQ(size, 0u);
    std::vector<T> const src(64, T(1));
    unsigned char work[64] = {};
    for (bool inverse : {false, true}) {
      GuardedBuffer<T> a(16), b(16);
      Transform(state, inverse, src.data(), src.data() + 32, a.data(), b.data(), work);
      Transform(state, inverse, src.data(), src.data() + 32, a.data(), b.data(), nullptr);
      EXPECT_TRUE(a.Untouched());
      EXPECT_TRUE(b.Untouched());
    }
    FFTFree(state);
  }
}

TYPED_TEST(FftKinds, WorkBufferIsNeededOnlyWhereTheSizeSaysSo) {
  using K = KindOf<TypeParam>;
  using T = typename K::T;
  for (unsigned order : {0u, 1u, 3u, 4u, 6u, 8u, 11u}) {
    SCOPED_TRACE(order);
    Fft<TypeParam> fft(order);
    Fft<TypeParam> again(order);
    EXPECT_EQ(fft.work_size(), again.work_size());
    EXPECT_EQ(fft.work_size(), EngineWorkSize<TypeParam>(order));
    std::size_t const n = fft.n();
    std::vector<CL> const x = RandomSignal<T>(n, 7, K::kReal);
    Buffers<T> const src = fft.SignalBuffers(x);
    GuardedBuffer<T> a(2 * n + 2), b(n);
    Transform(fft.state(), false, src.a.data(), src.b.empty() ? nullptr : src.b.data(), a.data(), b.data(), nullptr);
    if (fft.work_size() == 0) {
      EXPECT_FALSE(a.Untouched()) << "no work buffer needed";
    } else {
      EXPECT_TRUE(a.Untouched());
      EXPECT_TRUE(b.Untouched());
    }
  }
  // The sizes grow with the order; the small orders need none at all.
  EXPECT_EQ(EngineWorkSize<TypeParam>(3), 0u);
  EXPECT_GT(EngineWorkSize<TypeParam>(12), 0u);
}

TYPED_TEST(FftKinds, NullDataIsRefused) {
  using K = KindOf<TypeParam>;
  using T = typename K::T;
  Fft<TypeParam> fft(6);
  std::vector<T> const src(2 * fft.n() + 2, T(1));
  for (bool inverse : {false, true}) {
    GuardedBuffer<T> a(2 * fft.n() + 2), b(fft.n());
    Transform(fft.state(), inverse, static_cast<T const*>(nullptr), src.data(), a.data(), b.data(), fft.work());
    Transform(fft.state(), inverse, src.data(), src.data(), static_cast<T*>(nullptr), b.data(), fft.work());
    if constexpr (K::kDeinterleaved) {
      Transform(fft.state(), inverse, src.data(), static_cast<T const*>(nullptr), a.data(), b.data(), fft.work());
      Transform(fft.state(), inverse, src.data(), src.data(), a.data(), static_cast<T*>(nullptr), fft.work());
    }
    EXPECT_TRUE(a.Untouched());
    EXPECT_TRUE(b.Untouched());
  }
}

// The engine refuses a plan of another kind, and a null one, before writing anything.
TEST(FftEngine, RefusesSpecsOfAnotherKind) {
  Fft<FFTState_Complex_Float_Interleaved> complex(6);
  Fft<FFTState_Float> real(7);  // the same float count, another kind
  std::vector<float> const src(130, 1.0f);
  GuardedBuffer<float> dst(130);
  unsigned char* const work = complex.work();
  EXPECT_EQ(engine::fft::FwdRealFloat(src.data(), dst.data(), complex.state()->spec, work), engine::kContextMatchErr);
  EXPECT_EQ(
      engine::fft::InvDeinterleavedFloat(src.data(), src.data(), dst.data(), dst.data(), complex.state()->spec, work),
      engine::kContextMatchErr);
  EXPECT_EQ(engine::fft::FwdComplexFloat(src.data(), dst.data(), real.state()->spec, real.work()),
            engine::kContextMatchErr);
  EXPECT_EQ(engine::fft::FwdComplexDouble(nullptr, nullptr, real.state()->spec, nullptr), engine::kContextMatchErr);
  EXPECT_EQ(engine::fft::FwdComplexFloat(src.data(), dst.data(), nullptr, work), engine::kNullPtrErr);
  EXPECT_TRUE(dst.Untouched());
  EXPECT_EQ(engine::fft::FwdComplexFloat(src.data(), dst.data(), complex.state()->spec, work), engine::kNoErr);
}

TEST(FftEngine, SizeQueryRefusesOrdersAndFlags) {
  using engine::fft::Kind;
  int32_t spec = -1, init = -1, work = -1;
  for (Kind kind : {Kind::kRealFloat, Kind::kRealDouble, Kind::kComplexFloatInterleaved,
                    Kind::kComplexFloatDeinterleaved, Kind::kComplexDoubleInterleaved,
                    Kind::kComplexDoubleDeinterleaved}) {
    int32_t const max = engine::fft::MaxOrder(kind);
    EXPECT_EQ(engine::fft::GetSize(kind, max, 2, 1, &spec, &init, &work), engine::kNoErr);
    EXPECT_GT(spec, 0);
    EXPECT_GT(init, 0);
    for (int32_t order : {max + 1, 30, 31, -1}) {
      EXPECT_EQ(engine::fft::GetSize(kind, order, 2, 1, &spec, &init, &work), engine::kFftOrderErr) << order;
    }
    EXPECT_EQ(engine::fft::GetSize(kind, 5, 3, 1, &spec, &init, &work), engine::kFftFlagErr);
    EXPECT_EQ(engine::fft::GetSize(kind, 5, 2, 1, nullptr, &init, &work), engine::kNullPtrErr);
  }
  EXPECT_EQ(engine::fft::MaxOrder(Kind::kRealFloat), 28);
  EXPECT_EQ(engine::fft::MaxOrder(Kind::kRealDouble), 27);
  EXPECT_EQ(engine::fft::MaxOrder(Kind::kComplexFloatDeinterleaved), 27);
  EXPECT_EQ(engine::fft::MaxOrder(Kind::kComplexDoubleInterleaved), 26);
}

// The kernels compile only the shapes the planner makes: a plan of several stages starts with
// radix 4 or 8 and ends with 8; rows and inner columns have 16 points or more; columns in
// registers have 4 points (double only), 8, or 16 with the factored twiddle table, and longer
// columns run in stages. Every kind, every order.
TEST(FftEngine, PlansTakeOnlyTheShapesTheKernelsRun) {
  using engine::fft::Kind;
  auto check_stages = [](engine::fft::VecPlan const& plan) {
    if (plan.stages < 2) return;
    EXPECT_TRUE(plan.stage[0].radix == 4 || plan.stage[0].radix == 8) << plan.length;
    for (uint32_t t = 1; t + 1 < plan.stages; ++t) {
      EXPECT_TRUE(plan.stage[t].radix == 4 || plan.stage[t].radix == 8) << plan.length;
    }
    EXPECT_EQ(plan.stage[plan.stages - 1].radix, 8u) << plan.length;
  };
  for (Kind kind : {Kind::kRealFloat, Kind::kRealDouble, Kind::kComplexFloatInterleaved,
                    Kind::kComplexFloatDeinterleaved, Kind::kComplexDoubleInterleaved,
                    Kind::kComplexDoubleDeinterleaved}) {
    bool const is_double = kind == Kind::kRealDouble || kind == Kind::kComplexDoubleInterleaved ||
                           kind == Kind::kComplexDoubleDeinterleaved;
    for (int32_t order = 0; order <= engine::fft::MaxOrder(kind); ++order) {
      SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " order " << order);
      int32_t spec_size = 0, init_size = 0, work_size = 0;
      ASSERT_EQ(engine::fft::GetSize(kind, order, 2, 1, &spec_size, &init_size, &work_size), engine::kNoErr);
      std::vector<uint8_t> spec_memory(spec_size), init(init_size);
      engine::fft::Spec* spec = nullptr;
      ASSERT_EQ(engine::fft::Setup(kind, &spec, order, 2, 1, spec_memory.data(), init.data()), engine::kNoErr);
      engine::fft::ComplexPlan const& cp = spec->complex;
      check_stages(cp.rows);
      // The lane-order tables of the AVX2 transforms in registers and column passes: double data
      // of 16 to 2048 points, float data of 256 to 4096.
      bool const float_quad = cp.n >= 256 && cp.n <= 4096;
      EXPECT_EQ(cp.tw_quad != 0, is_double ? cp.n >= 16 && cp.n <= 2048 : float_quad) << cp.n;
      if (cp.passes == 1) continue;
      EXPECT_GE(cp.rows.length, 16u);
      if (cp.passes == 3) {
        EXPECT_GE(cp.inner.length, 16u);
        check_stages(cp.inner);
      }
      // The columns run in registers: one butterfly of 4, 8 or 16 points.
      bool const factored = cp.tw_s != 0;
      EXPECT_EQ(cp.columns.stages, 1u);
      EXPECT_TRUE((cp.l1 == 4 && is_double && !factored) || cp.l1 == 8 || (cp.l1 == 16 && factored)) << cp.l1;
    }
  }
}

// One transform of a plan of any kind of n points on raw buffers in the kind's layout
// (deinterleaved: the real parts first, the imaginary parts from element n).
template <typename T>
engine::Status TransformOfKind(engine::fft::Kind kind, bool inverse, T const* src, T* dst, std::size_t n,
                               engine::fft::Spec const* spec, uint8_t* work) {
  using engine::fft::Kind;
  if constexpr (std::is_same_v<T, float>) {
    if (kind == Kind::kRealFloat) {
      return inverse ? engine::fft::InvRealFloat(src, dst, spec, work) : engine::fft::FwdRealFloat(src, dst, spec, work);
    }
    if (kind == Kind::kComplexFloatInterleaved) {
      return inverse ? engine::fft::InvComplexFloat(src, dst, spec, work)
                     : engine::fft::FwdComplexFloat(src, dst, spec, work);
    }
    return inverse ? engine::fft::InvDeinterleavedFloat(src, src + n, dst, dst + n, spec, work)
                   : engine::fft::FwdDeinterleavedFloat(src, src + n, dst, dst + n, spec, work);
  } else {
    if (kind == Kind::kRealDouble) {
      return inverse ? engine::fft::InvRealDouble(src, dst, spec, work)
                     : engine::fft::FwdRealDouble(src, dst, spec, work);
    }
    if (kind == Kind::kComplexDoubleInterleaved) {
      return inverse ? engine::fft::InvComplexDouble(src, dst, spec, work)
                     : engine::fft::FwdComplexDouble(src, dst, spec, work);
    }
    return inverse ? engine::fft::InvDeinterleavedDouble(src, src + n, dst, dst + n, spec, work)
                   : engine::fft::FwdDeinterleavedDouble(src, src + n, dst, dst + n, spec, work);
  }
}

// The four normalisations of the complex transforms (inverse by 1/N, forward by 1/N, both by
// 1/sqrt N, none) under every variant, at the orders whose scaled and unscaled forms are separate
// kernels in both directions: the AVX2 shapes over the stack (8 x 8, 8 x 16, 4 x 8 x 8, 8 x 8 x 8,
// 8 x 8 x 16 and 8 x 16 x 16 of double data; 16 x 16, 8 x 8 x 8, 8 x 8 x 16 and 16 x 8 x 16 of
// float) and the column and row passes. Forward against the reference, and the round trip.
template <typename T>
void CheckComplexNormalisation(engine::fft::Kind kind, std::initializer_list<int32_t> orders, double bound) {
  using engine::fft::Kind;
  bool const interleaved = kind == Kind::kComplexFloatInterleaved || kind == Kind::kComplexDoubleInterleaved;
  for (int32_t order : orders) {
    std::size_t const n = std::size_t{1} << order;
    long double const nl = static_cast<long double>(n);
    std::vector<CL> const x = RandomSignal<T>(n, 5 + order, false);
    std::vector<CL> const ref = Reference(x, false);
    std::vector<T> src(2 * n), dst(2 * n), back(2 * n);
    // Interleaved: re, im pairs; deinterleaved: the real parts, then the imaginary parts.
    for (std::size_t i = 0; i < n; ++i) {
      src[interleaved ? 2 * i : i] = static_cast<T>(x[i].real());
      src[interleaved ? 2 * i + 1 : n + i] = static_cast<T>(x[i].imag());
    }
    auto at = [&](std::vector<T> const& v, std::size_t k) {
      return interleaved ? CL(v[2 * k], v[2 * k + 1]) : CL(v[k], v[n + k]);
    };
    struct Case {
      int32_t flag;
      long double fwd, inv;
    } const cases[] = {
        {1, 1 / nl, 1}, {2, 1, 1 / nl}, {4, 1 / std::sqrt(nl), 1 / std::sqrt(nl)}, {8, 1, 1}};
    for (Case const& c : cases) {
      SCOPED_TRACE(::testing::Message() << "order " << order << " interleaved " << interleaved << " flag " << c.flag);
      int32_t spec_size, init_size, work_size;
      ASSERT_EQ(engine::fft::GetSize(kind, order, c.flag, 0, &spec_size, &init_size, &work_size), engine::kNoErr);
      std::vector<uint8_t> spec_memory(spec_size), init(init_size), work(work_size);
      engine::fft::Spec* spec = nullptr;
      ASSERT_EQ(engine::fft::Setup(kind, &spec, order, c.flag, 0, spec_memory.data(), init.data()), engine::kNoErr);
      ForEachVariant([&](int64_t) {
        ASSERT_EQ(TransformOfKind(kind, false, src.data(), dst.data(), n, spec, work.data()), engine::kNoErr);
        ASSERT_EQ(TransformOfKind(kind, true, dst.data(), back.data(), n, spec, work.data()), engine::kNoErr);
        std::vector<CL> got(n), scaled(n), round_trip(n);
        for (std::size_t k = 0; k < n; ++k) {
          got[k] = at(dst, k);
          scaled[k] = ref[k] * c.fwd;
          round_trip[k] = at(back, k) / (c.fwd * c.inv * nl);
        }
        EXPECT_LT(RmsRelativeError(got, scaled), bound);
        EXPECT_LT(RmsRelativeError(round_trip, x), 2 * bound);
      });
    }
  }
}

TEST(FftEngine, NormalisationFlags) {
  using engine::fft::Kind;
  for (Kind kind : {Kind::kComplexDoubleInterleaved, Kind::kComplexDoubleDeinterleaved}) {
    CheckComplexNormalisation<double>(kind, {6, 7, 8, 9, 10, 11}, 1e-15);
  }
  for (Kind kind : {Kind::kComplexFloatInterleaved, Kind::kComplexFloatDeinterleaved}) {
    CheckComplexNormalisation<float>(kind, {8, 9, 10, 11, 12}, 1e-6);
  }
}

// The real transforms under every normalisation flag, on every variant: each size has its own
// place where the factor is applied (the small cases, the transform of 16 points in registers, the
// pair pass on its full and, from 2^16 points, its factored twiddles, the complex passes: on AVX2
// the twiddles of the first sweep of 128 (two sweeps), 512 and 2048 points (three) hold the
// inverse's factor, the column pass of 4096 its inputs).
template <typename T>
void CheckRealNormalisation(engine::fft::Kind kind, double bound) {
  struct Case {
    int32_t flag;
    bool fwd_by_n, inv_by_n, by_sqrt_n;
  } const cases[] = {{1, true, false, false}, {2, false, true, false}, {4, false, false, true}, {8, false, false, false}};
  for (int32_t order : {1, 3, 4, 5, 6, 7, 9, 11, 12, 16}) {
    std::size_t const n = std::size_t{1} << order;
    std::vector<CL> const x = RandomSignal<T>(n, 40 + order, true);
    std::vector<CL> const X = ReferenceForward(x, true);
    std::vector<CL> const s = RandomSpectrum<T>(n, 50 + order, true);
    std::vector<CL> const y = Reference(HermitianExtension(s, n), true);  // scaled by 1/N
    std::vector<T> src(n), spectrum(n + 2), dst(n + 2), back(n);
    for (std::size_t i = 0; i < n; ++i) src[i] = static_cast<T>(x[i].real());
    for (std::size_t k = 0; k <= n / 2; ++k) {
      spectrum[2 * k] = static_cast<T>(s[k].real());
      spectrum[2 * k + 1] = static_cast<T>(s[k].imag());
    }
    for (Case const& c : cases) {
      SCOPED_TRACE(::testing::Message() << "order " << order << ", flag " << c.flag);
      long double const root = sqrtl(static_cast<long double>(n));
      long double const fwd = c.fwd_by_n ? 1.0L / n : (c.by_sqrt_n ? 1 / root : 1);
      long double const inv = c.inv_by_n ? 1.0L / n : (c.by_sqrt_n ? 1 / root : 1);
      int32_t spec_size, init_size, work_size;
      ASSERT_EQ(engine::fft::GetSize(kind, order, c.flag, 0, &spec_size, &init_size, &work_size), engine::kNoErr);
      std::vector<uint8_t> spec_memory(spec_size), init(init_size), work(work_size + 1);
      engine::fft::Spec* spec = nullptr;
      ASSERT_EQ(engine::fft::Setup(kind, &spec, order, c.flag, 0, spec_memory.data(), init.data()), engine::kNoErr);
      ForEachVariant([&](int64_t) {
        ASSERT_EQ(TransformOfKind(kind, false, src.data(), dst.data(), n, spec, work.data()), engine::kNoErr);
        ASSERT_EQ(TransformOfKind(kind, true, spectrum.data(), back.data(), n, spec, work.data()), engine::kNoErr);
        std::vector<CL> got(n / 2 + 1), want(n / 2 + 1), signal(n), expected(n);
        for (std::size_t k = 0; k <= n / 2; ++k) {
          got[k] = CL(dst[2 * k], dst[2 * k + 1]);
          want[k] = X[k] * fwd;
        }
        for (std::size_t i = 0; i < n; ++i) {
          signal[i] = CL(back[i], 0);
          expected[i] = y[i] * (inv * static_cast<long double>(n));
        }
        EXPECT_LT(RmsRelativeError(got, want), bound) << "forward";
        EXPECT_LT(RmsRelativeError(signal, expected), bound) << "inverse";
      });
    }
  }
}

TEST(FftEngine, RealNormalisationFlags) {
  CheckRealNormalisation<float>(engine::fft::Kind::kRealFloat, 1e-6);
  CheckRealNormalisation<double>(engine::fft::Kind::kRealDouble, 1e-15);
}

// The AVX-512 variants hand the plans avx2_lend.h names to the AVX2 kernel. Under each of them
// such a plan, made by the AVX-512 variant under every normalisation flag, gives the AVX2
// variant's bits in that direction, from a work buffer off its alignment.
template <typename T>
void CheckHandedToAvx2(engine::fft::Kind kind) {
  std::vector<int64_t> const supported = engine::testing::SupportedVariants();
  auto const has = [&](int64_t target) {
    return std::find(supported.begin(), supported.end(), target) != supported.end();
  };
  RestoresVariant const restore;
  for (int32_t order = 0; order <= engine::fft::MaxOrder(kind) && order < 32; ++order) {
    for (bool inverse : {false, true}) {
      uint32_t const orders = engine::fft::kAvx2Orders[static_cast<uint32_t>(kind)][inverse ? 1 : 0];
      if (((orders >> order) & 1u) == 0) continue;
      std::size_t const n = std::size_t{1} << order;
      std::vector<T> const src = RandomValues<T>(2 * n + 2, 70 + order, -1.0, 1.0);
      for (int32_t flag : {1, 2, 4, 8}) {
        SCOPED_TRACE(::testing::Message() << "order " << order << (inverse ? " inverse" : " forward") << " flag "
                                          << flag);
        int32_t spec_size, init_size, work_size;
        ASSERT_EQ(engine::fft::GetSize(kind, order, flag, 0, &spec_size, &init_size, &work_size), engine::kNoErr);
        std::vector<uint8_t> spec_memory(spec_size), init(init_size), work(work_size + 64 + 3);
        uint8_t* const misaligned = work.data() + (64 - reinterpret_cast<uintptr_t>(work.data()) % 64) % 64 + 3;
        engine::fft::Spec* spec = nullptr;
        ASSERT_TRUE(engine::testing::ForceVariant(HWY_AVX3));
        ASSERT_EQ(engine::fft::Setup(kind, &spec, order, flag, 0, spec_memory.data(), init.data()), engine::kNoErr);
        auto const run = [&](int64_t target) {
          EXPECT_TRUE(engine::testing::ForceVariant(target));
          std::vector<T> dst(2 * n + 2, T(7));
          EXPECT_EQ(TransformOfKind(kind, inverse, src.data(), dst.data(), n, spec, misaligned), engine::kNoErr);
          return dst;
        };
        std::vector<T> const avx2 = run(HWY_AVX2);
        for (int64_t target : {int64_t{HWY_AVX3}, int64_t{HWY_AVX3_DL}}) {
          if (!has(target)) continue;
          SCOPED_TRACE(engine::VariantName(target));
          EXPECT_EQ(std::memcmp(run(target).data(), avx2.data(), avx2.size() * sizeof(T)), 0);
        }
      }
    }
  }
}

TEST(FftEngine, PlansHandedToTheAvx2KernelGiveItsBits) {
  std::vector<int64_t> const supported = engine::testing::SupportedVariants();
  for (int64_t target : {int64_t{HWY_AVX2}, int64_t{HWY_AVX3}}) {
    if (std::find(supported.begin(), supported.end(), target) == supported.end()) {
      GTEST_SKIP() << "the processor runs no AVX-512 variant beside AVX2";
    }
  }
  using engine::fft::Kind;
  for (Kind kind : {Kind::kRealFloat, Kind::kComplexFloatInterleaved, Kind::kComplexFloatDeinterleaved}) {
    SCOPED_TRACE(static_cast<int>(kind));
    CheckHandedToAvx2<float>(kind);
  }
  for (Kind kind : {Kind::kRealDouble, Kind::kComplexDoubleInterleaved, Kind::kComplexDoubleDeinterleaved}) {
    SCOPED_TRACE(static_cast<int>(kind));
    CheckHandedToAvx2<double>(kind);
  }
}

// ---- FFTInit and FFTFree ----------------------------------------------------------------------

class TrackedAllocations {
 public:
  TrackedAllocations() { engine::testing::TrackAllocations(true); }
  ~TrackedAllocations() { engine::testing::TrackAllocations(false); }
};

TYPED_TEST(FftKinds, InitFailurePathsAndRelease) {
  unsigned const order = 12;
  unsigned const work = EngineWorkSize<TypeParam>(order);
  ASSERT_GT(work, 0u);
  TrackedAllocations tracked;
  {
    SCOPED_TRACE("ready");
    TypeParam* state = nullptr;
    FFTInit(&state, order);
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->spec, nullptr);
    ASSERT_NE(state->specMemory, nullptr);
    auto const at = reinterpret_cast<uintptr_t>(state->spec) - reinterpret_cast<uintptr_t>(state->specMemory);
    EXPECT_LT(at, 64u) << "the plan lies at the start of its block";
    EXPECT_EQ(state->workBufferSize, work);
    EXPECT_EQ(engine::testing::OutstandingBlocks(), 1) << "the set-up scratch is released";
    FFTFree(state);
    EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
  }
  {
    SCOPED_TRACE("plan memory unavailable");
    engine::testing::FailAllocationAfter(0);
    TypeParam* state = nullptr;
    FFTInit(&state, order);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->spec, nullptr);
    EXPECT_EQ(state->specMemory, nullptr);
    EXPECT_EQ(state->workBufferSize, work);
    unsigned size = 0;
    FFTGetBufSize(state, &size);
    EXPECT_EQ(size, work);
    EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
    FFTFree(state);
  }
  {
    SCOPED_TRACE("set-up scratch unavailable");
    engine::testing::FailAllocationAfter(1);
    TypeParam* state = nullptr;
    FFTInit(&state, order);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->spec, nullptr);
    EXPECT_NE(state->specMemory, nullptr) << "the record keeps its plan memory";
    EXPECT_EQ(state->workBufferSize, work);
    EXPECT_EQ(engine::testing::OutstandingBlocks(), 1);
    std::vector<typename KindOf<TypeParam>::T> src(2 * 4096 + 2, 1);
    GuardedBuffer<typename KindOf<TypeParam>::T> a(2 * 4096 + 2), b(4096);
    std::vector<unsigned char> work_buffer(work);
    Transform(state, false, src.data(), src.data(), a.data(), b.data(), work_buffer.data());
    EXPECT_TRUE(a.Untouched());
    FFTFree(state);
    EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
  }
  {
    SCOPED_TRACE("set-up refused");
    engine::fft::testing::RefuseNextSetup();
    TypeParam* state = nullptr;
    FFTInit(&state, order);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->spec, nullptr);
    EXPECT_EQ(state->specMemory, nullptr);
    EXPECT_EQ(state->workBufferSize, 0u);
    EXPECT_EQ(engine::testing::OutstandingBlocks(), 0) << "the plan memory is released at once";
    FFTFree(state);
  }
  {
    SCOPED_TRACE("order refused");
    TypeParam* state = nullptr;
    FFTInit(&state, 31);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->spec, nullptr);
    EXPECT_EQ(state->specMemory, nullptr);
    EXPECT_EQ(state->workBufferSize, 0u);
    EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
    FFTFree(state);
  }
  FFTFree(static_cast<TypeParam*>(nullptr));
}

// A failure at each allocation of FFTInit in turn, the record's (the heap's exception, nothing
// stored) and each aligned block's (an empty record as the failure leaves it), until an Init
// needs no more; nothing is outstanding once the state is freed. Under the sanitizer build
// LeakSanitizer checks the heap as well.
TYPED_TEST(FftKinds, AllocationFailureAtEachAllocationOfInit) {
  for (unsigned order : {0u, 1u, 5u, 12u, 20u}) {
    SCOPED_TRACE(::testing::Message() << "order " << order);
    unsigned const work = EngineWorkSize<TypeParam>(order);
    TrackedAllocations tracked;
    {
      auto* const sentinel = reinterpret_cast<TypeParam*>(uintptr_t{0x40});
      TypeParam* state = sentinel;
      transform::testing::FailNextRecordAllocation();
      EXPECT_THROW(FFTInit(&state, order), std::bad_alloc);
      EXPECT_EQ(state, sentinel) << "nothing stored";
      EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
    }
    bool ready = false;
    for (int successes = 0; !ready; ++successes) {
      SCOPED_TRACE(::testing::Message() << "aligned allocation " << successes << " fails");
      ASSERT_LT(successes, 3) << "FFTInit makes two aligned allocations";
      engine::testing::FailAllocationAfter(successes);
      TypeParam* state = nullptr;
      FFTInit(&state, order);
      ASSERT_NE(state, nullptr);
      ready = state->spec != nullptr;
      if (ready) {
        EXPECT_EQ(successes, 2);
        EXPECT_EQ(engine::testing::OutstandingBlocks(), 1) << "the plan memory only";
      } else {
        EXPECT_EQ(state->specMemory != nullptr, successes == 1) << "kept when the scratch ran out";
        EXPECT_EQ(engine::testing::OutstandingBlocks(), successes == 1 ? 1 : 0);
      }
      EXPECT_EQ(state->workBufferSize, work);
      FFTFree(state);
      EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
    }
    engine::testing::FailAllocationAfter(-1);
  }
}

// A null state, size pointer or out-pointer is refused: nothing is written, nothing allocated.
TYPED_TEST(FftKinds, NullStateOrOutPointerIsRefused) {
  using K = KindOf<TypeParam>;
  using T = typename K::T;
  Fft<TypeParam> fft(6);
  std::size_t const n = fft.n();
  std::vector<T> const src(2 * n + 2, T(1));
  GuardedBuffer<T> a(2 * n + 2), b(n);
  unsigned size = 77;
  TypeParam* const no_state = nullptr;
  struct Case {
    char const* name;
    std::function<void()> call;
  } const cases[] = {
      {"forward on a null state",
       [&] { Transform(no_state, false, src.data(), src.data(), a.data(), b.data(), fft.work()); }},
      {"inverse on a null state",
       [&] { Transform(no_state, true, src.data(), src.data(), a.data(), b.data(), fft.work()); }},
      {"forward on a null state without a work buffer",
       [&] { Transform(no_state, false, src.data(), src.data(), a.data(), b.data(), nullptr); }},
      {"buffer size of a null state", [&] { FFTGetBufSize(static_cast<TypeParam const*>(nullptr), &size); }},
      {"buffer size into a null pointer", [&] { FFTGetBufSize(fft.state(), nullptr); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    EXPECT_TRUE(a.Untouched());
    EXPECT_TRUE(b.Untouched());
    EXPECT_EQ(size, 77u);
  }
  // No record is made: a record allocation planned to fail is still pending afterwards.
  TrackedAllocations tracked;
  for (unsigned order : {0u, 10u, 31u}) {
    SCOPED_TRACE(order);
    transform::testing::FailNextRecordAllocation();
    EXPECT_NO_THROW(FFTInit(static_cast<TypeParam**>(nullptr), order));
    EXPECT_EQ(engine::testing::OutstandingBlocks(), 0);
    TypeParam* state = nullptr;
    EXPECT_THROW(FFTInit(&state, order), std::bad_alloc);
  }
}

// Memory permitting: set-up is cheap at every order, the transform needs the work buffer.
TYPED_TEST(FftKinds, LargestOrderIsReady) {
  using K = KindOf<TypeParam>;
  TypeParam* state = nullptr;
  FFTInit(&state, K::kMaxOrder);
  ASSERT_NE(state, nullptr);
  EXPECT_NE(state->spec, nullptr);
  unsigned size = 0;
  FFTGetBufSize(state, &size);
  EXPECT_GE(size, 1u << 30) << "room for the intermediate of 2^30 bytes";
  EXPECT_LT(size, 0x7FFFFFB8u) << "an allocation of that size can succeed";
  FFTFree(state);
}

// Two set-ups of one kind and order write the same plan.
TYPED_TEST(FftKinds, SetUpIsDeterministic) {
  for (unsigned order : {5u, 10u, 17u}) {
    Fft<TypeParam> a(order), b(order);
    uint32_t const bytes = a.state()->spec->spec_bytes - 64;
    EXPECT_EQ(std::memcmp(a.state()->spec, b.state()->spec, bytes), 0) << order;
  }
}

// ---- In place, work-buffer alignment, threads ---------------------------------------------

// Under every variant: each has passes of its own that read the pairs k and n - k (or a column)
// before writing them.
TYPED_TEST(FftKinds, InPlaceGivesTheSameBits) {
  using K = KindOf<TypeParam>;
  using T = typename K::T;
  ForEachVariant([&](int64_t) {
    for (unsigned order : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 10u, 13u, 16u}) {
      SCOPED_TRACE(order);
      Fft<TypeParam> fft(order);
      for (bool inverse : {false, true}) {
        Buffers<T> const src = RandomInput(fft, inverse, order);
        Buffers<T> out = fft.Output();
        fft.Run(inverse, src, out);
        Buffers<T> buffer = src;
        fft.Run(inverse, buffer, buffer);
        EXPECT_EQ(std::memcmp(buffer.a.data(), out.a.data(), fft.OutputValues(inverse) * sizeof(T)), 0) << inverse;
        if constexpr (K::kDeinterleaved) EXPECT_EQ(buffer.b, out.b);
      }
    }
  });
}

TYPED_TEST(FftKinds, WorkBufferOfAnyAlignment) {
  using K = KindOf<TypeParam>;
  using T = typename K::T;
  for (unsigned order : {6u, 9u, 14u}) {
    SCOPED_TRACE(order);
    std::vector<CL> const x = RandomSignal<T>(std::size_t{1} << order, 3, K::kReal);
    Fft<TypeParam> aligned(order);
    std::vector<CL> const expected = aligned.Forward(x);
    for (std::size_t misalign : {1u, 4u, 8u, 24u, 63u}) {
      Fft<TypeParam> fft(order, misalign);
      EXPECT_EQ(fft.Forward(x), expected) << misalign;
    }
  }
}

// Outputs long enough to stream (the threshold lowered so that these reach it) get the bits of
// the cached stores, whether the destination is aligned to the cache lines (streamed where its
// rows fill whole lines), to the vectors only or to neither (stored through the caches), and
// nothing past them is written.
TYPED_TEST(FftKinds, StreamedOutputGivesTheSameBits) {
  using K = KindOf<TypeParam>;
  using T = typename K::T;
  ForEachVariant([&](int64_t) {
    for (unsigned order : {14u, 17u}) {
      SCOPED_TRACE(order);
      Fft<TypeParam> fft(order);
      std::size_t const n = fft.n();
      for (bool inverse : {false, true}) {
        Buffers<T> const src = RandomInput(fft, inverse, order);
        Buffers<T> expected = fft.Output();
        fft.Run(inverse, src, expected);
        std::size_t const count = fft.OutputValues(inverse);
        StreamingFrom const streaming(64);
        for (std::size_t misalign : {0u, 8u, 32u}) {
          GuardedBuffer<T> a(expected.a.size(), misalign), b(std::max<std::size_t>(expected.b.size(), 1), misalign);
          Transform(fft.state(), inverse, src.a.data(), src.b.empty() ? nullptr : src.b.data(), a.data(),
                    K::kDeinterleaved ? b.data() : nullptr, fft.work());
          ASSERT_TRUE(a.GuardsIntact() && b.GuardsIntact()) << misalign;
          EXPECT_EQ(std::memcmp(a.data(), expected.a.data(), count * sizeof(T)), 0) << inverse << misalign;
          if constexpr (K::kDeinterleaved) {
            EXPECT_EQ(std::memcmp(b.data(), expected.b.data(), n * sizeof(T)), 0) << inverse << misalign;
          }
        }
      }
    }
  });
}

// Any number of threads may transform with one state at once, each with its own work buffer and
// outputs; each gets the bits one thread gets. The states set up concurrently are the same too.
TYPED_TEST(FftKinds, OneStateSharedByThreads) {
  using K = KindOf<TypeParam>;
  using T = typename K::T;
  unsigned const order = 11;
  Fft<TypeParam> shared(order);
  std::size_t const n = shared.n();
  Buffers<T> const src = shared.SignalBuffers(RandomSignal<T>(n, 9, K::kReal));
  Buffers<T> expected = shared.Output();
  shared.Run(false, src, expected);
  constexpr int kThreads = 4;
  std::vector<int> same(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Fft<TypeParam> own(order);  // a work buffer of its own, and a concurrent set-up
      bool ok = std::memcmp(own.state()->spec, shared.state()->spec, shared.state()->spec->spec_bytes - 64) == 0;
      for (int round = 0; round < 20; ++round) {
        Buffers<T> out = shared.Output();
        Transform(shared.state(), false, src.a.data(), src.b.empty() ? nullptr : src.b.data(), out.a.data(),
                  out.b.empty() ? nullptr : out.b.data(), own.work());
        ok = ok && out.a == expected.a && out.b == expected.b;
      }
      same[t] = ok ? 1 : 0;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(same[t], 1) << t;
}

}  // namespace
}  // namespace velsig::testing::fft
