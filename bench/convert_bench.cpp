// Numeric conversions against VOLK's kernels and the plain loops compiled for this processor,
// every implementation on the same 64-byte-aligned regions.
#include <velsig/utility.h>

#include "block_regions.h"
#include "plain/convert_plain.h"
#include "variants.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cstdint>
#include <string>

namespace {

using namespace bench::block;
namespace u = velsig::utility;

// One implementation of a conversion from S in [low, high] (region 0) to D (region 1), the
// kernel `convert(n, src, dst)` inlined into the timed loop.
template <typename S, typename D, typename Convert>
void Case(char const* operation, char const* implementation, double low, double high, Convert convert) {
  // The closure captures by value because the benchmark library calls it after this function has
  // returned. Each size listed in Sizes arrives through state.range(0).
  bench::Register(std::string("convert/") + operation, implementation, [=](benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    // Filled restarts from the same seed on each call, so the implementations of one operation
    // convert identical values, and the fill stays outside the timed loop.
    S* const src = Filled<S>(0, n, low, high);
    D* const dst = In<D>(1);
    for (auto _ : state) {
      convert(n, src, dst);
      benchmark::ClobberMemory();
    }
    // Throughput counts the bytes read plus the bytes written: f32_to_s16 is 4 + 2 = 6 bytes per
    // element, so 65536 elements make 393216 bytes per iteration.
    Count<S>(state, n, sizeof(S) + sizeof(D));
  }).Apply(Sizes);
}

// Narrowing loses nothing here, since the largest size is 16 << 20 = 16777216 elements.
unsigned int U(std::size_t n) { return static_cast<unsigned int>(n); }

// Audio scalings: float samples in [-1, 1) to 16-bit at 2^15 and back, 32-bit at 2^-31, bytes at
// 2^7 from [0, 2). VOLK divides by its scalar on the integer-to-float side.
int const registered = [] {
  using Is16 = int16_t const*;
  using If = float const*;
  using Id = double const*;
  using Ii = int32_t const*;
  // The three calls express one scale in different forms: 0.5 becomes 0.5 * 32768 = 16384. Inputs
  // just under 1 go past the type's limit: 0.99999 * 32768 = 32767.67, which rounds to 32768, one
  // more than int16_t holds.
  Case<float, int16_t>("f32_to_s16", "velsig", -1.0, 1.0, [](std::size_t n, If s, int16_t* d) { u::Convert(U(n), s, d, -15, true); });
  Case<float, int16_t>("f32_to_s16", "volk", -1.0, 1.0, [](std::size_t n, If s, int16_t* d) { volk_32f_s32f_convert_16i(d, s, 32768.0f, U(n)); });
  Case<float, int16_t>("f32_to_s16", "plain", -1.0, 1.0, [](std::size_t n, If s, int16_t* d) { plain::ConvertRound(n, s, d, 32768.0f); });

  // 16384 becomes 0.5. Multiplying by 1 / 32768 matches dividing by 32768 exactly, as both are
  // powers of two.
  Case<int16_t, float>("s16_to_f32", "velsig", -32768.0, 32767.0, [](std::size_t n, Is16 s, float* d) { u::Convert(U(n), s, d, 15); });
  Case<int16_t, float>("s16_to_f32", "volk", -32768.0, 32767.0, [](std::size_t n, Is16 s, float* d) { volk_16i_s32f_convert_32f(d, s, 32768.0f, U(n)); });
  Case<int16_t, float>("s16_to_f32", "plain", -32768.0, 32767.0, [](std::size_t n, Is16 s, float* d) { plain::ConvertScale(n, s, d, 1.0f / 32768.0f); });

  // At 2^7, 1.0 maps to 128, while inputs from about 1.996 upwards round to 256, one past the
  // largest byte.
  Case<float, uint8_t>("f32_to_u8", "velsig", 0.0, 2.0, [](std::size_t n, If s, uint8_t* d) { u::Convert(U(n), s, d, -7, true); });
  Case<float, uint8_t>("f32_to_u8", "plain", 0.0, 2.0, [](std::size_t n, If s, uint8_t* d) { plain::ConvertRound(n, s, d, 128.0f); });

  // Kept as doubles because float cannot represent 2147483647 and would round it to 2^31, outside
  // int32_t.
  constexpr double kLow32 = -2147483648.0, kHigh32 = 2147483647.0;
  Case<int32_t, float>("s32_to_f32", "velsig", kLow32, kHigh32, [](std::size_t n, Ii s, float* d) { u::Convert(U(n), s, d, 31); });
  Case<int32_t, float>("s32_to_f32", "volk", kLow32, kHigh32, [](std::size_t n, Ii s, float* d) { volk_32i_s32f_convert_32f(d, s, 2147483648.0f, U(n)); });
  Case<int32_t, float>("s32_to_f32", "plain", kLow32, kHigh32, [](std::size_t n, Ii s, float* d) { plain::ConvertScale(n, s, d, 1.0f / 2147483648.0f); });

  // Values up to 1e6 lie far inside float's range, so this case measures rounding to float and not
  // overflow.
  Case<double, float>("f64_to_f32", "velsig", -1e6, 1e6, [](std::size_t n, Id s, float* d) { u::Convert(U(n), s, d); });
  Case<double, float>("f64_to_f32", "volk", -1e6, 1e6, [](std::size_t n, Id s, float* d) { volk_64f_convert_32f(d, s, U(n)); });
  Case<double, float>("f64_to_f32", "plain", -1e6, 1e6, [](std::size_t n, Id s, float* d) { plain::ConvertSaturate(n, s, d); });

  // Widening is exact, so no rounding or scale is involved.
  Case<float, double>("f32_to_f64", "velsig", -1e6, 1e6, [](std::size_t n, If s, double* d) { u::Convert(U(n), s, d); });
  Case<float, double>("f32_to_f64", "volk", -1e6, 1e6, [](std::size_t n, If s, double* d) { volk_32f_convert_64f(d, s, U(n)); });
  Case<float, double>("f32_to_f64", "plain", -1e6, 1e6, [](std::size_t n, If s, double* d) { plain::Widen(n, s, d); });
  return 0;
}();

}  // namespace
