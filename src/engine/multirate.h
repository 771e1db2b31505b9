#pragma once
// Multi-rate FIR filtering of the engine: up-sampling by `up`, filtering, down-sampling by `down`
// in one polyphase pass, for float and double.
//
// For an input x continued across calls: u[k up + up_phase] = x[k] (zero elsewhere),
// v[m] = sum_j taps[j] u[m - j], y[i] = v[i down + down_phase]. Only the taps that meet an input
// sample and only the kept outputs are computed: output i uses the branch of the taps
// taps[p], taps[p + up], ... that meets the inputs x[n], x[n - 1], ..., where
// n up + p = i down + down_phase - up_phase, 0 <= p < up. A call of `count` iterations reads
// count * down samples and writes count * up. Each output's sum runs from its oldest sample's
// product to its newest, in the order and with the dot products of the single-rate filter
// (engine/fir.h), so with up = down = 1 it gives that filter's bits.
//
// The delay line holds D = ceil(taps_len / up) samples, the last D inputs, oldest first.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

// Bytes of the description and of the work buffer. Refuse a tap count or a factor of 0 or less
// and memory that would not fit one aligned block (kSizeErr), and null out-pointers.
template <typename T>
Status MrfGetSize(int32_t taps_len, int32_t up, int32_t down, int32_t* spec_size, int32_t* work_size);

// Writes the description into `spec` (at least the queried size, any alignment). Refuses null
// pointers, sizes of 0 or less and a phase that is negative or not below its factor.
template <typename T>
Status MrfSetup(T const* taps, int32_t taps_len, int32_t up, int32_t up_phase, int32_t down, int32_t down_phase,
                uint8_t* spec);

// The delay line of a description: D.
template <typename T>
int32_t MrfDelayLength(uint8_t const* spec);

// Runs `count` iterations. The D samples before src come from dly_src (zeros when it is null);
// the last D inputs go to dly_dst (not kept when it is null); the two may be the same array.
// Refuses null src, dst, spec or work, a count of 0 or less and memory that holds no description
// of this element type; writes nothing then.
Status Mrf(float const* src, float* dst, int32_t count, uint8_t const* spec, float const* dly_src, float* dly_dst,
           uint8_t* work);
Status Mrf(double const* src, double* dst, int32_t count, uint8_t const* spec, double const* dly_src,
           double* dly_dst, uint8_t* work);

}  // namespace velsig::engine
