#pragma once
// The FFT state records. All six kinds share one layout: the engine's spec, the block that
// holds it, and the number of bytes of work buffer every transform on the state needs.

#include <velsig/types.h>

#include "engine/fft/fft.h"

namespace velsig::transform {

struct FFTStateRecord {
  engine::fft::Spec* spec = nullptr;  // points into specMemory; null when the state is empty
  unsigned char* specMemory = nullptr;       // aligned block owned by the record, or null
  unsigned int workBufferSize = 0;
};

struct FFTState_Float : FFTStateRecord {};
struct FFTState_Double : FFTStateRecord {};
struct FFTState_Complex_Float_Interleaved : FFTStateRecord {};
struct FFTState_Complex_Float_Deinterleaved : FFTStateRecord {};
struct FFTState_Complex_Double_Interleaved : FFTStateRecord {};
struct FFTState_Complex_Double_Deinterleaved : FFTStateRecord {};

}  // namespace velsig::transform
