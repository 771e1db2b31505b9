#pragma once
// Types shared by the whole interface.

namespace velsig {

// A complex value, real part first; an array of them is interleaved re, im, re, im.
struct Complex_Float {
  float re;
  float im;
};

struct Complex_Double {
  double re;
  double im;
};

namespace transform {
// FFT states: created by FFTInit, released by FFTFree, opaque to callers.
struct FFTState_Float;
struct FFTState_Double;
struct FFTState_Complex_Float_Interleaved;
struct FFTState_Complex_Float_Deinterleaved;
struct FFTState_Complex_Double_Interleaved;
struct FFTState_Complex_Double_Deinterleaved;
}  // namespace transform

namespace filter {
// Filter states: created by their Init, released by their Free, opaque to callers.
struct FIRState_Float;
struct IIRState_Float;
struct IIRState_Double;
struct MRFState_Float;
struct MRFState_Double;
}  // namespace filter

}  // namespace velsig
