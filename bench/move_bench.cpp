// Data movement and conversion against the C library's block functions, VOLK's kernels and the
// plain loops compiled for this processor. Every implementation runs on the same 64-byte-aligned
// buffers. Sizes are in elements; for interleaving, in samples of the interleaved block.
#include <velsig/utility.h>

#include "plain/move_plain.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

namespace u = velsig::utility;

constexpr int64_t kSizes[] = {256, 4096, 65536, 16 << 20};

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : kSizes) b->Arg(n);
  b->UseRealTime();
}

// Every implementation of a case runs on the same memory: three regions of one block, allocated
// and touched once. Regions 1 and 2 begin 1088 bytes past a page boundary relative to region 0,
// as blocks allocated one after another do, so that no implementation meets a placement the
// others do not.
constexpr std::size_t kRegionBytes = std::size_t{144} << 20;

unsigned char* Region(int k) {
  static unsigned char* const base = [] {
    std::size_t const bytes = 3 * kRegionBytes + 4096;
    unsigned char* b = u::Malloc_Byte(static_cast<unsigned int>(bytes));
    std::memset(b, 0, bytes);
    return b;
  }();
  return base + k * (kRegionBytes + 1088);
}

template <typename T>
T* In(int k) {
  return reinterpret_cast<T*>(Region(k));
}

// Uniform values in [low, high], converted to T (a fast generator: large blocks are filled for
// every case).
template <typename T>
T* Filled(int k, std::size_t n, double low, double high) {
  T* p = In<T>(k);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    double const unit = static_cast<double>(x >> 11) * 0x1p-53;
    p[i] = static_cast<T>(low + (high - low) * unit);
  }
  return p;
}

template <typename T>
void Count(benchmark::State& state, std::size_t n, std::size_t bytes_per_element = sizeof(T)) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * bytes_per_element));
}

// ---- Copy, move, fill, byte swap -----------------------------------------------------------------

template <int kImpl>
void CopyF32(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  float* const src = Filled<float>(0, n, -1, 1);
  float* const dst = In<float>(1);
  for (auto _ : state) {
    if (kImpl == 0) u::Copy(static_cast<unsigned int>(n), src, dst);
    if (kImpl == 1) std::memcpy(dst, src, n * sizeof(float));
    if (kImpl == 2) plain::Copy(n, src, dst);
    benchmark::ClobberMemory();
  }
  Count<float>(state, n);
}
BENCHMARK(CopyF32<0>)->Name("move/copy_f32/velsig")->Apply(Sizes);
BENCHMARK(CopyF32<1>)->Name("move/copy_f32/memcpy")->Apply(Sizes);
BENCHMARK(CopyF32<2>)->Name("move/copy_f32/plain")->Apply(Sizes);

// A block moved by an eighth of its length within one buffer, upward (the destination above the
// source, copied from the end) or downward.
template <int kImpl, bool kUp>
void MoveF32(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  std::size_t const shift = n / 8;
  float* const buffer = Filled<float>(0, n + shift, -1, 1);
  float* const src = buffer + (kUp ? 0 : shift);
  float* const dst = buffer + (kUp ? shift : 0);
  for (auto _ : state) {
    if (kImpl == 0) u::Move(static_cast<unsigned int>(n), src, dst);
    if (kImpl == 1) std::memmove(dst, src, n * sizeof(float));
    if (kImpl == 2) plain::Move(n, src, dst);
    benchmark::ClobberMemory();
  }
  Count<float>(state, n);
}
BENCHMARK(MoveF32<0, true>)->Name("move/move_up_f32/velsig")->Apply(Sizes);
BENCHMARK(MoveF32<1, true>)->Name("move/move_up_f32/memmove")->Apply(Sizes);
BENCHMARK(MoveF32<2, true>)->Name("move/move_up_f32/plain")->Apply(Sizes);
BENCHMARK(MoveF32<0, false>)->Name("move/move_down_f32/velsig")->Apply(Sizes);
BENCHMARK(MoveF32<1, false>)->Name("move/move_down_f32/memmove")->Apply(Sizes);
BENCHMARK(MoveF32<2, false>)->Name("move/move_down_f32/plain")->Apply(Sizes);

// memset writes the same number of bytes, of one repeated byte.
template <int kImpl>
void SetF32(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  float* const dst = In<float>(1);
  for (auto _ : state) {
    if (kImpl == 0) u::Set(static_cast<unsigned int>(n), dst, 0.25f);
    if (kImpl == 1) std::memset(dst, 0x3E, n * sizeof(float));
    if (kImpl == 2) plain::Set(n, dst, 0.25f);
    benchmark::ClobberMemory();
  }
  Count<float>(state, n);
}
BENCHMARK(SetF32<0>)->Name("move/set_f32/velsig")->Apply(Sizes);
BENCHMARK(SetF32<1>)->Name("move/set_f32/memset")->Apply(Sizes);
BENCHMARK(SetF32<2>)->Name("move/set_f32/plain")->Apply(Sizes);

// In place, as VOLK's byte swaps work.
template <typename T, int kImpl>
void SwapInPlace(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  T* const block = In<T>(0);
  for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<T>(0x0123456789ABCDEFull * (i + 1));
  for (auto _ : state) {
    if constexpr (sizeof(T) == 2) {
      if (kImpl == 0) u::SwapBytes(static_cast<unsigned int>(n), reinterpret_cast<unsigned short*>(block));
      if (kImpl == 1) volk_16u_byteswap(block, static_cast<unsigned int>(n));
    } else if constexpr (sizeof(T) == 4) {
      if (kImpl == 0) u::SwapBytes(static_cast<unsigned int>(n), reinterpret_cast<unsigned int*>(block));
      if (kImpl == 1) volk_32u_byteswap(block, static_cast<unsigned int>(n));
    } else {
      if (kImpl == 0) u::SwapBytes(static_cast<unsigned int>(n), reinterpret_cast<unsigned long long*>(block));
      if (kImpl == 1) volk_64u_byteswap(block, static_cast<unsigned int>(n));
    }
    if (kImpl == 2) plain::SwapBytes(n, block);
    benchmark::ClobberMemory();
  }
  Count<T>(state, n);
}
BENCHMARK(SwapInPlace<uint16_t, 0>)->Name("move/swap_u16/velsig")->Apply(Sizes);
BENCHMARK(SwapInPlace<uint16_t, 1>)->Name("move/swap_u16/volk")->Apply(Sizes);
BENCHMARK(SwapInPlace<uint16_t, 2>)->Name("move/swap_u16/plain")->Apply(Sizes);
BENCHMARK(SwapInPlace<uint32_t, 0>)->Name("move/swap_u32/velsig")->Apply(Sizes);
BENCHMARK(SwapInPlace<uint32_t, 1>)->Name("move/swap_u32/volk")->Apply(Sizes);
BENCHMARK(SwapInPlace<uint32_t, 2>)->Name("move/swap_u32/plain")->Apply(Sizes);
BENCHMARK(SwapInPlace<uint64_t, 0>)->Name("move/swap_u64/velsig")->Apply(Sizes);
BENCHMARK(SwapInPlace<uint64_t, 1>)->Name("move/swap_u64/volk")->Apply(Sizes);
BENCHMARK(SwapInPlace<uint64_t, 2>)->Name("move/swap_u64/plain")->Apply(Sizes);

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

// ---- Interleaving -----------------------------------------------------------------------------------
// n samples in all: n / channels frames. The channel blocks lie one after another in region 0,
// the interleaved block in region 1.

template <int kImpl, bool kForward>
void TwoChannels(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  std::size_t const frames = n / 2;
  float* const first = Filled<float>(0, n, -1, 1);
  float* const second = first + frames;
  float* const interleaved = Filled<float>(1, n, -1, 1);
  auto* const complex = reinterpret_cast<lv_32fc_t*>(interleaved);
  auto const f = static_cast<unsigned int>(frames);
  for (auto _ : state) {
    if (kForward) {
      if (kImpl == 0) u::Interleave(f, first, second, interleaved);
      if (kImpl == 1) volk_32f_x2_interleave_32fc(complex, first, second, f);
      if (kImpl == 2) plain::Interleave2(frames, first, second, interleaved);
    } else {
      if (kImpl == 0) u::Deinterleave(f, interleaved, first, second);
      if (kImpl == 1) volk_32fc_deinterleave_32f_x2(first, second, complex, f);
      if (kImpl == 2) plain::Deinterleave2(frames, interleaved, first, second);
    }
    benchmark::ClobberMemory();
  }
  Count<float>(state, n, 2 * sizeof(float));
}
BENCHMARK(TwoChannels<0, true>)->Name("interleave/interleave_2ch/velsig")->Apply(Sizes);
BENCHMARK(TwoChannels<1, true>)->Name("interleave/interleave_2ch/volk")->Apply(Sizes);
BENCHMARK(TwoChannels<2, true>)->Name("interleave/interleave_2ch/plain")->Apply(Sizes);
BENCHMARK(TwoChannels<0, false>)->Name("interleave/deinterleave_2ch/velsig")->Apply(Sizes);
BENCHMARK(TwoChannels<1, false>)->Name("interleave/deinterleave_2ch/volk")->Apply(Sizes);
BENCHMARK(TwoChannels<2, false>)->Name("interleave/deinterleave_2ch/plain")->Apply(Sizes);

template <int kImpl, bool kForward>
void EightChannels(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  std::size_t const frames = n / 8;
  float* const planar = Filled<float>(0, n, -1, 1);
  float* const interleaved = Filled<float>(1, n, -1, 1);
  float* channels[8];
  for (std::size_t c = 0; c < 8; ++c) channels[c] = planar + c * frames;
  for (auto _ : state) {
    if (kForward) {
      if (kImpl == 0) u::Interleave(8, static_cast<unsigned int>(frames), channels, interleaved);
      if (kImpl == 2) plain::Interleave(8, frames, channels, interleaved);
    } else {
      if (kImpl == 0) u::Deinterleave(8, static_cast<unsigned int>(frames), interleaved, channels);
      if (kImpl == 2) plain::Deinterleave(8, frames, interleaved, channels);
    }
    benchmark::ClobberMemory();
  }
  Count<float>(state, n, 2 * sizeof(float));
}
BENCHMARK(EightChannels<0, true>)->Name("interleave/interleave_8ch/velsig")->Apply(Sizes);
BENCHMARK(EightChannels<2, true>)->Name("interleave/interleave_8ch/plain")->Apply(Sizes);
BENCHMARK(EightChannels<0, false>)->Name("interleave/deinterleave_8ch/velsig")->Apply(Sizes);
BENCHMARK(EightChannels<2, false>)->Name("interleave/deinterleave_8ch/plain")->Apply(Sizes);

}  // namespace
