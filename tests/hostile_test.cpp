// Every export with hostile arguments, its buffers against inaccessible pages: one row per export
// (one per state kind for its Init, GetBufSize and Free), run in a child process per row under
// every variant (support/hostile.h). A new export adds its row here.
#include <velsig/velsig.h>

#include "support/hostile.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace velsig {
namespace {

namespace u = utility;
namespace t = transform;
using C32 = Complex_Float;
using C64 = Complex_Double;
using testing::hostile::Allocation;
using testing::As;
using testing::hostile::In;
using testing::hostile::Of;
using testing::hostile::Out;
using testing::hostile::Row;
using testing::hostile::Shaped;
using testing::hostile::States;
using testing::hostile::Transform;

std::vector<Row> Rows() {
  return {
      // Aligned buffers
      Allocation<unsigned char>("Malloc_Byte, Free", u::Malloc_Byte, u::Free),
      Allocation<short>("Malloc_Int16, Free", u::Malloc_Int16, u::Free),
      Allocation<float>("Malloc_Float, Free", u::Malloc_Float, u::Free),
      Allocation<double>("Malloc_Double, Free", u::Malloc_Double, u::Free),

      // Element-wise arithmetic
      Of<void(unsigned, float const*, float const*, float*)>("Add", u::Add),
      Of<void(unsigned, double const*, double const*, double*)>("Add", u::Add),
      Of<void(unsigned, float const*, float*)>("Add_InPlace", u::Add_InPlace),
      Of<void(unsigned, double const*, double*)>("Add_InPlace", u::Add_InPlace),
      Of<void(unsigned, float const*, float, float*)>("AddConstant", u::AddConstant),
      Of<void(unsigned, float*, float)>("AddConstant_InPlace", u::AddConstant_InPlace),
      Of<void(unsigned, double*, double)>("AddConstant_InPlace", u::AddConstant_InPlace),
      Of<void(unsigned, float const*, float const*, float*)>("AddProduct", u::AddProduct),
      Of<void(unsigned, float const*, float*, float)>("Add_ConstantProduct", u::Add_ConstantProduct),
      Of<void(unsigned, float const*, float const*, float*)>("Sub", u::Sub),
      Of<void(unsigned, float const*, float*)>("Sub_InPlace", u::Sub_InPlace),
      Of<void(unsigned, double const*, double*)>("Sub_InPlace", u::Sub_InPlace),
      Of<void(unsigned, float*, float)>("SubConstant_InPlace", u::SubConstant_InPlace),
      Of<void(unsigned, double*, double)>("SubConstant_InPlace", u::SubConstant_InPlace),
      Of<void(unsigned, float*, float)>("SubConstantRev_InPlace", u::SubConstantRev_InPlace),
      Of<void(unsigned, double*, double)>("SubConstantRev_InPlace", u::SubConstantRev_InPlace),
      Of<void(unsigned, float const*, float const*, float*)>("Mul", u::Mul),
      Of<void(unsigned, double const*, double const*, double*)>("Mul", u::Mul),
      Of<void(unsigned, C32 const*, C32 const*, C32*)>("Mul", u::Mul),
      Of<void(unsigned, float const*, float*)>("Mul_InPlace", u::Mul_InPlace),
      Of<void(unsigned, double const*, double*)>("Mul_InPlace", u::Mul_InPlace),
      Of<void(unsigned, C32 const*, C32*)>("Mul_InPlace", u::Mul_InPlace),
      Of<void(unsigned, C64 const*, C64*)>("Mul_InPlace", u::Mul_InPlace),
      Of<void(unsigned, float const*, float*, float)>("MulConstant", u::MulConstant),
      Of<void(unsigned, double const*, double*, double)>("MulConstant", u::MulConstant),
      Of<void(unsigned, float*, float)>("MulConstant_InPlace", u::MulConstant_InPlace),
      Of<void(unsigned, double*, double)>("MulConstant_InPlace", u::MulConstant_InPlace),
      Of<void(unsigned, short*, short, int)>("MulConstant_InPlace", u::MulConstant_InPlace),
      Of<void(unsigned, float const*, float const*, float*)>("Div", u::Div),
      Of<void(unsigned, float const*, float*)>("Div_InPlace", u::Div_InPlace),
      Of<void(unsigned, double const*, double*)>("Div_InPlace", u::Div_InPlace),
      Of<void(unsigned, float*, float)>("DivConstant_InPlace", u::DivConstant_InPlace),
      Of<void(unsigned, double*, double)>("DivConstant_InPlace", u::DivConstant_InPlace),
      Of<void(unsigned, float, float const*, float*)>("DivConstantRev", u::DivConstantRev),

      // Element-wise functions and thresholds
      Of<void(unsigned, float const*, float*)>("Abs", u::Abs),
      Of<void(unsigned, double const*, double*)>("Abs", u::Abs),
      Of<void(unsigned, float*)>("Abs_InPlace", u::Abs_InPlace),
      Of<void(unsigned, double*)>("Abs_InPlace", u::Abs_InPlace),
      Of<void(unsigned, float const*, float*)>("Sqr", u::Sqr),
      Of<void(unsigned, float const*, float*)>("Ln", u::Ln),
      Of<void(unsigned, double const*, double*)>("Ln", u::Ln),
      Of<void(unsigned, float*)>("Ln_InPlace", u::Ln_InPlace),
      Of<void(unsigned, float const*, float*)>("Ln_Prec11", u::Ln_Prec11),
      Of<void(unsigned, float const*, float*)>("Ln_Prec21", u::Ln_Prec21),
      Of<void(unsigned, float const*, float*)>("Ln_Prec24", u::Ln_Prec24),
      Of<void(unsigned, float const*, float*)>("Exp_Prec11", u::Exp_Prec11),
      Of<void(unsigned, float const*, float*)>("Flip", u::Flip),
      Of<void(unsigned, double const*, double*)>("Flip", u::Flip),
      Of<void(unsigned, float*)>("Flip_InPlace", u::Flip_InPlace),
      Of<void(unsigned, double*)>("Flip_InPlace", u::Flip_InPlace),
      Of<void(unsigned, float*, float)>("Threshold_GT_InPlace", u::Threshold_GT_InPlace),
      Of<void(unsigned, double*, double)>("Threshold_GT_InPlace", u::Threshold_GT_InPlace),
      Of<void(unsigned, float*, float)>("Threshold_LT_InPlace", u::Threshold_LT_InPlace),
      Of<void(unsigned, double*, double)>("Threshold_LT_InPlace", u::Threshold_LT_InPlace),
      Of<void(unsigned, float*, float)>("Invert_Threshold_InPlace", u::Invert_Threshold_InPlace),
      Of<void(unsigned, double*, double)>("Invert_Threshold_InPlace", u::Invert_Threshold_InPlace),
      Of<void(unsigned, C32*, float)>("Invert_Threshold_InPlace", u::Invert_Threshold_InPlace),
      Of<void(unsigned, C64*, double)>("Invert_Threshold_InPlace", u::Invert_Threshold_InPlace),
      Of<void(unsigned, float*, float, float)>("Trim", u::Trim),
      Of<void(unsigned, float const*, float*, float, float)>("Normalize", u::Normalize),
      Of<void(unsigned, double const*, double*, double, double)>("Normalize", u::Normalize),

      // Reductions and extrema
      Of<float(unsigned, float const*)>("Sum", u::Sum),
      Of<float(unsigned, float const*)>("NormL2", u::NormL2),
      Of<float(unsigned, float const*)>("Max", u::Max),
      Of<double(unsigned, double const*)>("Max", u::Max),
      Of<float(unsigned, float const*)>("Min", u::Min),
      Of<double(unsigned, double const*)>("Min", u::Min),
      Of<unsigned(unsigned, float const*, float*)>("MaxIndex", u::MaxIndex).One(1).Optional(1).ClearedWhenRefused(1),
      Of<unsigned(unsigned, float const*, float*)>("MinIndex", u::MinIndex).One(1).Optional(1).ClearedWhenRefused(1),
      Of<void(unsigned, float const*, float*, float*)>("MinMax", u::MinMax).One(1).One(2),
      Shaped("MinMax(float const*, unsigned)", {In<float>()},
             [](unsigned n, void* const* p) { return u::MinMax(As<float const>(p[0]), n); })
          .Unchecked(),
      Of<void(unsigned, float const*, float*)>("MaxEvery", u::MaxEvery).HugeServed(),
      Of<void(unsigned, float const*, float*)>("MinEvery", u::MinEvery).HugeServed(),

      // Complex and polar operations
      Of<void(unsigned, C32 const*, float*)>("Magnitude", u::Magnitude),
      Of<void(unsigned, double const*, double const*, double*)>("Magnitude", u::Magnitude),
      Of<void(unsigned, double const*, double const*, double*)>("cpp::Magnitude", u::cpp::Magnitude).Unchecked(),
      Of<void(unsigned, C32 const*, float*)>("PowerSpectr", u::PowerSpectr),
      Of<void(unsigned, float const*, float*, float*)>("CartToPolar", u::CartToPolar).Pairs(0).Optional(1).Optional(2),
      Of<void(unsigned, float const*, float const*, float*)>("PolarToCart", u::PolarToCart).Pairs(2),
      Of<void(unsigned, float const*, float*)>("Real", u::Real).Pairs(0),
      Of<void(unsigned, float const*, float*)>("Imag", u::Imag).Pairs(0),
      Of<void(unsigned, float const*, float const*, float*)>("RealToComplex", u::RealToComplex).Pairs(2),

      // Copy, move, fill, compare and byte swap
      Of<void(unsigned, signed char const*, signed char*)>("Copy", u::Copy),
      Of<void(unsigned, unsigned char const*, unsigned char*)>("Copy", u::Copy),
      Of<void(unsigned, short const*, short*)>("Copy", u::Copy),
      Of<void(unsigned, int const*, int*)>("Copy", u::Copy),
      Of<void(unsigned, unsigned const*, unsigned*)>("Copy", u::Copy),
      Of<void(unsigned, float const*, float*)>("Copy", u::Copy),
      Of<void(unsigned, double const*, double*)>("Copy", u::Copy),
      Of<void(unsigned, unsigned char const*, unsigned char*)>("Move", u::Move),
      Of<void(unsigned, short const*, short*)>("Move", u::Move),
      Of<void(unsigned, unsigned const*, unsigned*)>("Move", u::Move),
      Of<void(unsigned, float const*, float*)>("Move", u::Move),
      Of<void(unsigned, double const*, double*)>("Move", u::Move),
      Of<void(unsigned, unsigned char*, unsigned char)>("Set", u::Set),
      Of<void(unsigned, short*, short)>("Set", u::Set),
      Of<void(unsigned, int*, int)>("Set", u::Set),
      Of<void(unsigned, unsigned*, unsigned)>("Set", u::Set),
      Of<void(unsigned, float*, float)>("Set", u::Set),
      Of<void(unsigned, double*, double)>("Set", u::Set),
      Of<void(unsigned, unsigned char*)>("Zero", u::Zero),
      Of<void(unsigned, short*)>("Zero", u::Zero),
      Of<void(unsigned, int*)>("Zero", u::Zero),
      Of<void(unsigned, unsigned*)>("Zero", u::Zero),
      Of<void(unsigned, float*)>("Zero", u::Zero),
      Of<void(unsigned, double*)>("Zero", u::Zero),
      Of<bool(unsigned, unsigned char const*, unsigned char const*)>("Equal", u::Equal).EmptyIsTrue(),
      Of<void(unsigned, unsigned short*)>("SwapBytes", u::SwapBytes),
      Of<void(unsigned, unsigned*)>("SwapBytes", u::SwapBytes),
      Of<void(unsigned, unsigned long long*)>("SwapBytes", u::SwapBytes),
      Of<void(unsigned, unsigned short const*, unsigned short*)>("SwapBytes", u::SwapBytes),
      Of<void(unsigned, unsigned const*, unsigned*)>("SwapBytes", u::SwapBytes),
      Of<void(unsigned, unsigned long long const*, unsigned long long*)>("SwapBytes", u::SwapBytes),

      // Numeric conversion
      Of<void(unsigned, unsigned char const*, float*)>("Convert", u::Convert),
      Of<void(unsigned, short const*, float*, int)>("Convert", u::Convert),
      Of<void(unsigned, short const*, double*, int)>("Convert", u::Convert),
      Of<void(unsigned, int const*, float*, int)>("Convert", u::Convert),
      Of<void(unsigned, int const*, double*, int)>("Convert", u::Convert),
      Of<void(unsigned, float const*, unsigned char*, int, bool)>("Convert", u::Convert),
      Of<void(unsigned, float const*, short*, int, bool)>("Convert", u::Convert),
      Of<void(unsigned, float const*, int*, int, bool)>("Convert", u::Convert),
      Of<void(unsigned, float const*, double*)>("Convert", u::Convert),
      Of<void(unsigned, double const*, int*, int, bool)>("Convert", u::Convert),
      Of<void(unsigned, double const*, float*)>("Convert", u::Convert),

      // Interleave and deinterleave: the counts are frames, which no count bound refuses.
      Shaped("Interleave(3 channels)", {In<float>(), In<float>(), In<float>(), Out<float>(3)},
             [](unsigned n, void* const* p) {
               float const* const planar[] = {As<float const>(p[0]), As<float const>(p[1]), As<float const>(p[2])};
               u::Interleave(3, n, planar, As<float>(p[3]));
               return 0.0;
             })
          .HugeServed(),
      Of<void(unsigned, float const*, float const*, float*)>("Interleave", u::Interleave).Pairs(2).HugeServed(),
      Shaped("Deinterleave(3 channels)", {In<float>(3), Out<float>(), Out<float>(), Out<float>()},
             [](unsigned n, void* const* p) {
               float* const planar[] = {As<float>(p[1]), As<float>(p[2]), As<float>(p[3])};
               u::Deinterleave(3, n, As<float const>(p[0]), planar);
               return 0.0;
             })
          .HugeServed(),
      Of<void(unsigned, float const*, float*, float*)>("Deinterleave", u::Deinterleave).Pairs(0).HugeServed(),

      // FFT states and transforms
      States<t::FFTState_Float>("FFTInit, FFTGetBufSize, FFTFree"),
      States<t::FFTState_Double>("FFTInit, FFTGetBufSize, FFTFree"),
      States<t::FFTState_Complex_Float_Interleaved>("FFTInit, FFTGetBufSize, FFTFree"),
      States<t::FFTState_Complex_Float_Deinterleaved>("FFTInit, FFTGetBufSize, FFTFree"),
      States<t::FFTState_Complex_Double_Interleaved>("FFTInit, FFTGetBufSize, FFTFree"),
      States<t::FFTState_Complex_Double_Deinterleaved>("FFTInit, FFTGetBufSize, FFTFree"),
      Transform<void(float const*, float*, t::FFTState_Float*, unsigned char*)>("FFTFwd", t::FFTFwd, {0, 2}),
      Transform<void(float const*, float*, t::FFTState_Float*, unsigned char*)>("FFTInv", t::FFTInv, {2, 0}),
      Transform<void(double const*, double*, t::FFTState_Double*, unsigned char*)>("FFTFwd", t::FFTFwd, {0, 2}),
      Transform<void(double const*, double*, t::FFTState_Double*, unsigned char*)>("FFTInv", t::FFTInv, {2, 0}),
      Transform<void(C32 const*, C32*, t::FFTState_Complex_Float_Interleaved*, unsigned char*)>("FFTFwd", t::FFTFwd),
      Transform<void(C32 const*, C32*, t::FFTState_Complex_Float_Interleaved*, unsigned char*)>("FFTInv", t::FFTInv),
      Transform<void(C64 const*, C64*, t::FFTState_Complex_Double_Interleaved*, unsigned char*)>("FFTFwd", t::FFTFwd),
      Transform<void(C64 const*, C64*, t::FFTState_Complex_Double_Interleaved*, unsigned char*)>("FFTInv", t::FFTInv),
      Transform<void(float const*, float const*, float*, float*, t::FFTState_Complex_Float_Deinterleaved*,
                     unsigned char*)>("FFTFwd", t::FFTFwd),
      Transform<void(float const*, float const*, float*, float*, t::FFTState_Complex_Float_Deinterleaved*,
                     unsigned char*)>("FFTInv", t::FFTInv),
      Transform<void(double const*, double const*, double*, double*, t::FFTState_Complex_Double_Deinterleaved*,
                     unsigned char*)>("FFTFwd", t::FFTFwd),
      Transform<void(double const*, double const*, double*, double*, t::FFTState_Complex_Double_Deinterleaved*,
                     unsigned char*)>("FFTInv", t::FFTInv),
  };
}

TEST(Hostile, EveryExportStaysInsideItsBuffersAndRefusesCleanly) { testing::hostile::ExpectSafe(Rows()); }

// The driver itself: each row that strays is reported with what it did, and the run goes on.
void StoreOne(unsigned n, void* const* p, std::size_t at) {
  if (n != 0 && n < 0x80000000u && p[0] != nullptr && p[1] != nullptr) As<float>(p[1])[at] = 1.0f;
}

std::string Reported(std::vector<Row> const& rows) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter const reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    testing::hostile::ExpectSafe(rows);
  }
  std::string text;
  for (int i = 0; i < results.size(); ++i) text += results.GetTestPartResult(i).message();
  return text;
}

TEST(Hostile, ReportsEveryStrayRowAndGoesOn) {
  std::string const reported = Reported({
      Shaped("one past the end", {In<float>(), Out<float>()},
             [](unsigned n, void* const* p) { return StoreOne(n, p, n), 0.0; }),
      Shaped("before the start", {In<float>(), Out<float>()},
             [](unsigned n, void* const* p) { return StoreOne(n, p, static_cast<std::size_t>(-1)), 0.0; }),
      Shaped("reads past", {In<float>()},
             [](unsigned n, void* const* p) {
               return n != 0 && n < 0x80000000u && p[0] != nullptr ? double{As<float const>(p[0])[n]} : 0.0;
             }),
      Shaped("writes when refused", {Out<float>()},
             [](unsigned, void* const* p) {
               if (p[0] != nullptr) As<float>(p[0])[0] = 1.0f;
               return 0.0;
             }),
      Shaped("wrong result", {In<float>()}, [](unsigned, void* const*) { return 1.0; }),
      Shaped("writes its input", {In<float>()},
             [](unsigned n, void* const* p) {
               if (n != 0 && n < 0x80000000u && p[0] != nullptr) As<float>(p[0])[0] = 1.0f;
               return 0.0;
             }),
      Shaped("stays inside", {In<float>(), Out<float>()},
             [](unsigned n, void* const* p) { return StoreOne(n, p, n - 1), 0.0; }),
  });
  for (char const* expected :
       {"one past the end: died", "output 1 written out of bounds",
        "before the start: died", "reads past: died", "writes when refused: ", "written by a refused call",
        "wrong result: ", "not the fixed result", "writes its input: ", "input 0 written"}) {
    EXPECT_NE(reported.find(expected), std::string::npos) << expected << " in\n" << reported;
  }
  EXPECT_EQ(reported.find("stays inside"), std::string::npos) << reported;
}

}  // namespace
}  // namespace velsig
