#pragma once
// Power-of-two fast Fourier transforms.
//
// A state fixes the length N = 2^order and the kind of transform; FFTInit creates it (always
// storing a record, which is empty when the order is out of range or memory ran out), FFTFree
// releases it. Orders 0 to 28 work for FFTState_Float, 0 to 27 for FFTState_Double and the
// complex float states, 0 to 26 for the complex double states.
//
// Every transform takes a work buffer of at least FFTGetBufSize bytes, of any alignment (null when
// that size is 0). Transforms only read the state: any number of threads may use one state at
// once, each with its own work buffer. The forward transform is unscaled, the inverse is scaled
// by 1/N. The destination may be the source.
//
// Real transforms use the packed spectrum of N + 2 values: Re X[0], 0, Re X[1], Im X[1], ...,
// Re X[N/2], 0. The inverse ignores positions 1 and N + 1. For N = 1 the forward transform writes
// x[0], 0 only; a real forward transform in place needs a buffer of N + 2 elements.

#include <velsig/export.h>
#include <velsig/types.h>

namespace velsig::transform {

// ---- FFT states -----------------------------------------------------------------------------
VELSIG_API void FFTInit(FFTState_Float** state, unsigned int order);
VELSIG_API void FFTInit(FFTState_Double** state, unsigned int order);
VELSIG_API void FFTInit(FFTState_Complex_Float_Interleaved** state, unsigned int order);
VELSIG_API void FFTInit(FFTState_Complex_Float_Deinterleaved** state, unsigned int order);
VELSIG_API void FFTInit(FFTState_Complex_Double_Interleaved** state, unsigned int order);
VELSIG_API void FFTInit(FFTState_Complex_Double_Deinterleaved** state, unsigned int order);

VELSIG_API void FFTGetBufSize(FFTState_Float const* state, unsigned int* size);
VELSIG_API void FFTGetBufSize(FFTState_Double const* state, unsigned int* size);
VELSIG_API void FFTGetBufSize(FFTState_Complex_Float_Interleaved const* state, unsigned int* size);
VELSIG_API void FFTGetBufSize(FFTState_Complex_Float_Deinterleaved const* state, unsigned int* size);
VELSIG_API void FFTGetBufSize(FFTState_Complex_Double_Interleaved const* state, unsigned int* size);
VELSIG_API void FFTGetBufSize(FFTState_Complex_Double_Deinterleaved const* state, unsigned int* size);

VELSIG_API void FFTFree(FFTState_Float* state);
VELSIG_API void FFTFree(FFTState_Double* state);
VELSIG_API void FFTFree(FFTState_Complex_Float_Interleaved* state);
VELSIG_API void FFTFree(FFTState_Complex_Float_Deinterleaved* state);
VELSIG_API void FFTFree(FFTState_Complex_Double_Interleaved* state);
VELSIG_API void FFTFree(FFTState_Complex_Double_Deinterleaved* state);

// ---- Transforms -----------------------------------------------------------------------------
// Real: N samples to N + 2 values of packed spectrum, and back.
VELSIG_API void FFTFwd(float const* src, float* dst, FFTState_Float* state, unsigned char* workBuffer);
VELSIG_API void FFTInv(float const* src, float* dst, FFTState_Float* state, unsigned char* workBuffer);
VELSIG_API void FFTFwd(double const* src, double* dst, FFTState_Double* state, unsigned char* workBuffer);
VELSIG_API void FFTInv(double const* src, double* dst, FFTState_Double* state, unsigned char* workBuffer);

// Complex, interleaved: N values.
VELSIG_API void FFTFwd(Complex_Float const* src, Complex_Float* dst, FFTState_Complex_Float_Interleaved* state,
                       unsigned char* workBuffer);
VELSIG_API void FFTInv(Complex_Float const* src, Complex_Float* dst, FFTState_Complex_Float_Interleaved* state,
                       unsigned char* workBuffer);
VELSIG_API void FFTFwd(Complex_Double const* src, Complex_Double* dst, FFTState_Complex_Double_Interleaved* state,
                       unsigned char* workBuffer);
VELSIG_API void FFTInv(Complex_Double const* src, Complex_Double* dst, FFTState_Complex_Double_Interleaved* state,
                       unsigned char* workBuffer);

// Complex, deinterleaved: N real parts and N imaginary parts in separate arrays.
VELSIG_API void FFTFwd(float const* srcRe, float const* srcIm, float* dstRe, float* dstIm,
                       FFTState_Complex_Float_Deinterleaved* state, unsigned char* workBuffer);
VELSIG_API void FFTInv(float const* srcRe, float const* srcIm, float* dstRe, float* dstIm,
                       FFTState_Complex_Float_Deinterleaved* state, unsigned char* workBuffer);
VELSIG_API void FFTFwd(double const* srcRe, double const* srcIm, double* dstRe, double* dstIm,
                       FFTState_Complex_Double_Deinterleaved* state, unsigned char* workBuffer);
VELSIG_API void FFTInv(double const* srcRe, double const* srcIm, double* dstRe, double* dstIm,
                       FFTState_Complex_Double_Deinterleaved* state, unsigned char* workBuffer);

}  // namespace velsig::transform
