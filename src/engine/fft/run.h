#pragma once
// The dispatched FFT kernels, one entry per kind and element type, after the arguments have been
// checked. Each is defined beside its kernels (real_f32.cpp, interleaved_f32.cpp, ...).

#include "engine/fft/layout.h"
#include "engine/status.h"

#include <cstdint>

namespace velsig::engine::fft {

Status RunReal(Spec const* spec, float const* src, float* dst, bool inverse, uint8_t* work);
Status RunReal(Spec const* spec, double const* src, double* dst, bool inverse, uint8_t* work);
// Interleaved complex data: re, im, re, im, ...
Status RunInterleaved(Spec const* spec, float const* src, float* dst, bool inverse, uint8_t* work);
Status RunInterleaved(Spec const* spec, double const* src, double* dst, bool inverse, uint8_t* work);
// Deinterleaved complex data: one array of real parts, one of imaginary parts.
Status RunDeinterleaved(Spec const* spec, float const* src_re, float const* src_im, float* dst_re, float* dst_im,
                      bool inverse, uint8_t* work);
Status RunDeinterleaved(Spec const* spec, double const* src_re, double const* src_im, double* dst_re, double* dst_im,
                      bool inverse, uint8_t* work);

}  // namespace velsig::engine::fft
