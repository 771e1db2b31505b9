#pragma once
// The dispatched FFT kernels, one entry per element type, after the arguments have been checked.

#include "engine/fft/description.h"

#include <cstdint>

namespace velsig::engine::fft {

// Complex transform: interleaved data uses re as the base of re, im pairs (im unused); split data
// uses both arrays.
void RunComplex(Description const* desc, float const* src_re, float const* src_im, float* dst_re, float* dst_im,
                bool interleaved, bool inverse, uint8_t* work);
void RunComplex(Description const* desc, double const* src_re, double const* src_im, double* dst_re, double* dst_im,
                bool interleaved, bool inverse, uint8_t* work);
void RunReal(Description const* desc, float const* src, float* dst, bool inverse, uint8_t* work);
void RunReal(Description const* desc, double const* src, double* dst, bool inverse, uint8_t* work);

}  // namespace velsig::engine::fft
