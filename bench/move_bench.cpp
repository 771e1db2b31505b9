// Data movement against the C library's block functions, VOLK's kernels and the plain loops
// compiled for this processor, every implementation on the same 64-byte-aligned regions.
#include <velsig/utility.h>

#include "block_regions.h"
#include "variants.h"
#include "plain/move_plain.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cstdint>
#include <cstring>

namespace {

using namespace bench::block;
namespace u = velsig::utility;

// ---- Copy, move, fill, byte swap -----------------------------------------------------------------

template <int kImpl>
void CopyF32(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  float* const src = Filled<float>(0, n, -1, 1);
  // The destination is not filled first, because each implementation overwrites all n samples of
  // it.
  float* const dst = In<float>(1);
  for (auto _ : state) {
    if (kImpl == 0) u::Copy(static_cast<unsigned int>(n), src, dst);
    if (kImpl == 1) std::memcpy(dst, src, n * sizeof(float));
    if (kImpl == 2) plain::Copy(n, src, dst);
    // Without this barrier the compiler could treat the repeated copies of unchanged data as
    // redundant and drop them.
    benchmark::ClobberMemory();
  }
  Count<float>(state, n);
}
// The lambda runs during static initialization, so the cases are registered without main naming
// them.
int const registered_copies = [] {
  bench::Register("move/copy_f32/velsig", CopyF32<0>).Apply(Sizes);
  bench::Register("move/copy_f32/memcpy", CopyF32<1>).Apply(Sizes);
  bench::Register("move/copy_f32/plain", CopyF32<2>).Apply(Sizes);
  return 0;
}();

// A block moved by an eighth of its length within one buffer, upward (the destination above the
// source, copied from the end) or downward.
template <int kImpl, bool kUp>
void MoveF32(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  // With n = 4096 the shift is 512: the buffer holds 4608 samples, and source and destination
  // share 3584 of them. Below n = 8 the shift is 0 and the two blocks coincide.
  std::size_t const shift = n / 8;
  float* const buffer = Filled<float>(0, n + shift, -1, 1);
  float* const src = buffer + (kUp ? 0 : shift);
  float* const dst = buffer + (kUp ? shift : 0);
  // Each pass moves what the last one left. Moving up never writes the first eighth, so with n a
  // multiple of 8 that eighth fills the whole buffer after eight passes; the values still come
  // from the original fill.
  for (auto _ : state) {
    if (kImpl == 0) u::Move(static_cast<unsigned int>(n), src, dst);
    // The blocks overlap, which memcpy does not allow, so the C library's peer here is memmove.
    if (kImpl == 1) std::memmove(dst, src, n * sizeof(float));
    if (kImpl == 2) plain::Move(n, src, dst);
    benchmark::ClobberMemory();
  }
  Count<float>(state, n);
}
int const registered_moves = [] {
  bench::Register("move/move_up_f32/velsig", MoveF32<0, true>).Apply(Sizes);
  bench::Register("move/move_up_f32/memmove", MoveF32<1, true>).Apply(Sizes);
  bench::Register("move/move_up_f32/plain", MoveF32<2, true>).Apply(Sizes);
  bench::Register("move/move_down_f32/velsig", MoveF32<0, false>).Apply(Sizes);
  bench::Register("move/move_down_f32/memmove", MoveF32<1, false>).Apply(Sizes);
  bench::Register("move/move_down_f32/plain", MoveF32<2, false>).Apply(Sizes);
  return 0;
}();

// memset writes the same number of bytes, of one repeated byte.
template <int kImpl>
void SetF32(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  float* const dst = In<float>(1);
  for (auto _ : state) {
    if (kImpl == 0) u::Set(static_cast<unsigned int>(n), dst, 0.25f);
    // The float made of four bytes 0x3E is about 0.186, not 0.25. The bytes of 0.25 (0x3E800000)
    // differ from one another, so memset cannot write that value; only the amount of memory
    // written is the same.
    if (kImpl == 1) std::memset(dst, 0x3E, n * sizeof(float));
    if (kImpl == 2) plain::Set(n, dst, 0.25f);
    benchmark::ClobberMemory();
  }
  Count<float>(state, n);
}
int const registered_fills = [] {
  bench::Register("move/set_f32/velsig", SetF32<0>).Apply(Sizes);
  bench::Register("move/set_f32/memset", SetF32<1>).Apply(Sizes);
  bench::Register("move/set_f32/plain", SetF32<2>).Apply(Sizes);
  return 0;
}();

// In place, as VOLK's byte swaps work.
template <typename T, int kImpl>
void SwapInPlace(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  T* const block = In<T>(0);
  // The factor i + 1 makes the elements differ, and the cast keeps the low bits of the wrapped
  // product: for uint16_t the first two are 0xCDEF and 0x9BDE.
  for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<T>(0x0123456789ABCDEFull * (i + 1));
  // Swapping twice restores the block, so the passes alternate between two states and the data
  // never drifts.
  for (auto _ : state) {
    // Each VOLK kernel takes a pointer to one fixed width. With if constexpr the branches for
    // other widths are discarded for this T; a plain if would have to compile them and fail.
    if constexpr (sizeof(T) == 2) {
      if (kImpl == 0) u::SwapBytes(static_cast<unsigned int>(n), reinterpret_cast<unsigned short*>(block));
      if (kImpl == 1) volk_16u_byteswap(block, static_cast<unsigned int>(n));
    } else if constexpr (sizeof(T) == 4) {
      if (kImpl == 0) u::SwapBytes(static_cast<unsigned int>(n), reinterpret_cast<unsigned int*>(block));
      if (kImpl == 1) volk_32u_byteswap(block, static_cast<unsigned int>(n));
    } else {
      // On 64-bit Linux uint64_t is unsigned long, a separate type from unsigned long long though
      // equally wide, so the pointer needs the cast.
      if (kImpl == 0) u::SwapBytes(static_cast<unsigned int>(n), reinterpret_cast<unsigned long long*>(block));
      if (kImpl == 1) volk_64u_byteswap(block, static_cast<unsigned int>(n));
    }
    if (kImpl == 2) plain::SwapBytes(n, block);
    benchmark::ClobberMemory();
  }
  Count<T>(state, n);
}
int const registered_swaps = [] {
  bench::Register("move/swap_u16/velsig", SwapInPlace<uint16_t, 0>).Apply(Sizes);
  bench::Register("move/swap_u16/volk", SwapInPlace<uint16_t, 1>).Apply(Sizes);
  bench::Register("move/swap_u16/plain", SwapInPlace<uint16_t, 2>).Apply(Sizes);
  bench::Register("move/swap_u32/velsig", SwapInPlace<uint32_t, 0>).Apply(Sizes);
  bench::Register("move/swap_u32/volk", SwapInPlace<uint32_t, 1>).Apply(Sizes);
  bench::Register("move/swap_u32/plain", SwapInPlace<uint32_t, 2>).Apply(Sizes);
  bench::Register("move/swap_u64/velsig", SwapInPlace<uint64_t, 0>).Apply(Sizes);
  bench::Register("move/swap_u64/volk", SwapInPlace<uint64_t, 1>).Apply(Sizes);
  bench::Register("move/swap_u64/plain", SwapInPlace<uint64_t, 2>).Apply(Sizes);
  return 0;
}();

}  // namespace
