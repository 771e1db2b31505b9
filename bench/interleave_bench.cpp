// Interleaving against VOLK's two-channel kernels and the plain loops compiled for this processor,
// every implementation on the same 64-byte-aligned regions. Sizes are in samples of the
// interleaved block.
#include <velsig/utility.h>

#include "block_regions.h"
#include "variants.h"
#include "plain/interleave_plain.h"

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cstddef>

namespace {

using namespace bench::block;
namespace u = velsig::utility;

// ---- Interleaving -----------------------------------------------------------------------------------
// n samples in all: n / channels frames. The channel blocks lie one after another in region 0,
// the interleaved block in region 1.

template <int kImpl, bool kForward>
void TwoChannels(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  // n counts the samples of both channels together, so 4096 samples make 2048 frames; an odd n
  // would leave its last sample out of the conversion.
  std::size_t const frames = n / 2;
  float* const first = Filled<float>(0, n, -1, 1);
  // One fill covers both channels, so the second starts where the frames of the first end. It
  // keeps the 64-byte alignment of the region only when frames is a multiple of 16.
  float* const second = first + frames;
  float* const interleaved = Filled<float>(1, n, -1, 1);
  // VOLK takes the interleaved block as complex numbers, each a pair of floats, so the first
  // channel becomes the real parts and the second the imaginary parts.
  auto* const complex = reinterpret_cast<lv_32fc_t*>(interleaved);
  auto const f = static_cast<unsigned int>(frames);
  for (auto _ : state) {
    // Both conditions are template constants, so the compiler can drop the untaken calls and the
    // timed loop holds just the one measured.
    if (kForward) {
      if (kImpl == 0) u::Interleave(f, first, second, interleaved);
      if (kImpl == 1) volk_32f_x2_interleave_32fc(complex, first, second, f);
      if (kImpl == 2) plain::Interleave2(frames, first, second, interleaved);
    } else {
      if (kImpl == 0) u::Deinterleave(f, interleaved, first, second);
      if (kImpl == 1) volk_32fc_deinterleave_32f_x2(first, second, complex, f);
      if (kImpl == 2) plain::Deinterleave2(frames, interleaved, first, second);
    }
    // Counts as a use of all memory, so the compiler cannot discard the stores of a pass whose
    // results are never read.
    benchmark::ClobberMemory();
  }
  Count<float>(state, n, 2 * sizeof(float));
}
// The constant exists for its initializer: running the lambda at start-up is what registers the
// cases.
int const registered_two_channels = [] {
  bench::Register("interleave/interleave_2ch/velsig", TwoChannels<0, true>).Apply(Sizes);
  bench::Register("interleave/interleave_2ch/volk", TwoChannels<1, true>).Apply(Sizes);
  bench::Register("interleave/interleave_2ch/plain", TwoChannels<2, true>).Apply(Sizes);
  bench::Register("interleave/deinterleave_2ch/velsig", TwoChannels<0, false>).Apply(Sizes);
  bench::Register("interleave/deinterleave_2ch/volk", TwoChannels<1, false>).Apply(Sizes);
  bench::Register("interleave/deinterleave_2ch/plain", TwoChannels<2, false>).Apply(Sizes);
  return 0;
}();

// kImpl keeps the numbering of TwoChannels, 0 for ours and 2 for the plain loop. The value 1 has
// no branch here, so an instance with it would time an empty loop.
template <int kImpl, bool kForward>
void EightChannels(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  std::size_t const frames = n / 8;
  float* const planar = Filled<float>(0, n, -1, 1);
  float* const interleaved = Filled<float>(1, n, -1, 1);
  float* channels[8];
  // Channel pointers into one planar block: with n = 4096, frames is 512 and channel 3 starts at
  // sample 1536.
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
int const registered_eight_channels = [] {
  bench::Register("interleave/interleave_8ch/velsig", EightChannels<0, true>).Apply(Sizes);
  bench::Register("interleave/interleave_8ch/plain", EightChannels<2, true>).Apply(Sizes);
  bench::Register("interleave/deinterleave_8ch/velsig", EightChannels<0, false>).Apply(Sizes);
  bench::Register("interleave/deinterleave_8ch/plain", EightChannels<2, false>).Apply(Sizes);
  return 0;
}();

}  // namespace
