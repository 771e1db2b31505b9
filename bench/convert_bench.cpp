// Numeric conversions against VOLK's kernels and the plain loops compiled for this processor,
// every implementation on the same 64-byte-aligned regions.
#include <velsig/utility.h>

#include "block_regions.h"
#include "plain/convert_plain.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cstdint>

namespace {

using namespace bench::block;
namespace u = velsig::utility;

// ---- Conversions ------------------------------------------------------------------------------------
// Audio scalings: float samples in [-1, 1) to 16-bit at 2^15 and back, 32-bit at 2^-31, bytes at
// 2^7 from [0, 2). VOLK divides by its scalar on the integer-to-float side.

template <int kImpl>
void F32ToS16(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  float* const src = Filled<float>(0, n, -1.0, 1.0);
  int16_t* const dst = In<int16_t>(1);
  for (auto _ : state) {
    if (kImpl == 0) u::Convert(static_cast<unsigned int>(n), src, dst, -15, true);
    if (kImpl == 1) volk_32f_s32f_convert_16i(dst, src, 32768.0f, static_cast<unsigned int>(n));
    if (kImpl == 2) plain::ConvertRound(n, src, dst, 32768.0f);
    benchmark::ClobberMemory();
  }
  Count<float>(state, n, sizeof(float) + sizeof(int16_t));
}
BENCHMARK(F32ToS16<0>)->Name("convert/f32_to_s16/velsig")->Apply(Sizes);
BENCHMARK(F32ToS16<1>)->Name("convert/f32_to_s16/volk")->Apply(Sizes);
BENCHMARK(F32ToS16<2>)->Name("convert/f32_to_s16/plain")->Apply(Sizes);

template <int kImpl>
void S16ToF32(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  int16_t* const src = Filled<int16_t>(0, n, -32768.0, 32767.0);
  float* const dst = In<float>(1);
  for (auto _ : state) {
    if (kImpl == 0) u::Convert(static_cast<unsigned int>(n), src, dst, 15);
    if (kImpl == 1) volk_16i_s32f_convert_32f(dst, src, 32768.0f, static_cast<unsigned int>(n));
    if (kImpl == 2) plain::ConvertScale(n, src, dst, 1.0f / 32768.0f);
    benchmark::ClobberMemory();
  }
  Count<float>(state, n, sizeof(float) + sizeof(int16_t));
}
BENCHMARK(S16ToF32<0>)->Name("convert/s16_to_f32/velsig")->Apply(Sizes);
BENCHMARK(S16ToF32<1>)->Name("convert/s16_to_f32/volk")->Apply(Sizes);
BENCHMARK(S16ToF32<2>)->Name("convert/s16_to_f32/plain")->Apply(Sizes);

template <int kImpl>
void F32ToU8(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  float* const src = Filled<float>(0, n, 0.0, 2.0);
  uint8_t* const dst = In<uint8_t>(1);
  for (auto _ : state) {
    if (kImpl == 0) u::Convert(static_cast<unsigned int>(n), src, dst, -7, true);
    if (kImpl == 2) plain::ConvertRound(n, src, dst, 128.0f);
    benchmark::ClobberMemory();
  }
  Count<float>(state, n, sizeof(float) + sizeof(uint8_t));
}
BENCHMARK(F32ToU8<0>)->Name("convert/f32_to_u8/velsig")->Apply(Sizes);
BENCHMARK(F32ToU8<2>)->Name("convert/f32_to_u8/plain")->Apply(Sizes);

template <int kImpl>
void S32ToF32(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  int32_t* const src = Filled<int32_t>(0, n, -2147483648.0, 2147483647.0);
  float* const dst = In<float>(1);
  for (auto _ : state) {
    if (kImpl == 0) u::Convert(static_cast<unsigned int>(n), src, dst, 31);
    if (kImpl == 1) volk_32i_s32f_convert_32f(dst, src, 2147483648.0f, static_cast<unsigned int>(n));
    if (kImpl == 2) plain::ConvertScale(n, src, dst, 1.0f / 2147483648.0f);
    benchmark::ClobberMemory();
  }
  Count<float>(state, n, 2 * sizeof(float));
}
BENCHMARK(S32ToF32<0>)->Name("convert/s32_to_f32/velsig")->Apply(Sizes);
BENCHMARK(S32ToF32<1>)->Name("convert/s32_to_f32/volk")->Apply(Sizes);
BENCHMARK(S32ToF32<2>)->Name("convert/s32_to_f32/plain")->Apply(Sizes);

template <int kImpl>
void F64ToF32(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  double* const src = Filled<double>(0, n, -1e6, 1e6);
  float* const dst = In<float>(1);
  for (auto _ : state) {
    if (kImpl == 0) u::Convert(static_cast<unsigned int>(n), src, dst);
    if (kImpl == 1) volk_64f_convert_32f(dst, src, static_cast<unsigned int>(n));
    if (kImpl == 2) plain::ConvertSaturate(n, src, dst);
    benchmark::ClobberMemory();
  }
  Count<double>(state, n, sizeof(double) + sizeof(float));
}
BENCHMARK(F64ToF32<0>)->Name("convert/f64_to_f32/velsig")->Apply(Sizes);
BENCHMARK(F64ToF32<1>)->Name("convert/f64_to_f32/volk")->Apply(Sizes);
BENCHMARK(F64ToF32<2>)->Name("convert/f64_to_f32/plain")->Apply(Sizes);

template <int kImpl>
void F32ToF64(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  float* const src = Filled<float>(0, n, -1e6, 1e6);
  double* const dst = In<double>(1);
  for (auto _ : state) {
    if (kImpl == 0) u::Convert(static_cast<unsigned int>(n), src, dst);
    if (kImpl == 1) volk_32f_convert_64f(dst, src, static_cast<unsigned int>(n));
    if (kImpl == 2) plain::Widen(n, src, dst);
    benchmark::ClobberMemory();
  }
  Count<double>(state, n, sizeof(double) + sizeof(float));
}
BENCHMARK(F32ToF64<0>)->Name("convert/f32_to_f64/velsig")->Apply(Sizes);
BENCHMARK(F32ToF64<1>)->Name("convert/f32_to_f64/volk")->Apply(Sizes);
BENCHMARK(F32ToF64<2>)->Name("convert/f32_to_f64/plain")->Apply(Sizes);

}  // namespace
