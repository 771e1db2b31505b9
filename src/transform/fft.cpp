// FFT states and transforms: each export moves its arguments into the engine's order; the state
// records own the engine's spec memory.
#include <velsig/transform.h>

#include "engine/fft/fft.h"
#include "engine/memory.h"
#include "transform/fft_state.h"

#include <cstdint>

namespace velsig::transform {
namespace {

namespace fft = engine::fft;

// Every state asks for an inverse scaled by 1/N and prefers speed.
constexpr int32_t kFlag = fft::kDivInvByN;
constexpr int32_t kHint = fft::kAlgHintFast;

template <typename State>
void Init(State** state, unsigned int order, fft::Kind kind) {
  auto* record = new State();  // all zero; the heap's failure propagates as its exception
  int32_t const engine_order = static_cast<int32_t>(order);
  int32_t spec_size = 0;
  int32_t init_size = 0;
  int32_t work_size = 0;
  if (fft::GetSize(kind, engine_order, kFlag, kHint, &spec_size, &init_size, &work_size) == engine::kNoErr) {
    auto* const spec_memory = static_cast<unsigned char*>(engine::Malloc(static_cast<uint32_t>(spec_size), 1));
    if (spec_memory == nullptr) {
      record->workBufferSize = static_cast<unsigned int>(work_size);
    } else {
      unsigned char* init_buffer = nullptr;
      if (init_size != 0) init_buffer = static_cast<unsigned char*>(engine::Malloc(static_cast<uint32_t>(init_size), 1));
      if (init_size != 0 && init_buffer == nullptr) {
        record->specMemory = spec_memory;
        record->workBufferSize = static_cast<unsigned int>(work_size);
      } else {
        engine::Status const setup =
            fft::Setup(kind, &record->spec, engine_order, kFlag, kHint, spec_memory, init_buffer);
        engine::Free(init_buffer);
        if (setup != engine::kNoErr) {
          engine::Free(spec_memory);
          record->spec = nullptr;
        } else {
          record->specMemory = spec_memory;
          record->workBufferSize = static_cast<unsigned int>(work_size);
        }
      }
    }
  }
  *state = record;
}

void Release(FFTStateRecord* state) {
  if (state == nullptr) return;
  engine::Free(state->specMemory);
  state->specMemory = nullptr;
}

}  // namespace

void FFTInit(FFTState_Float** state, unsigned int order) { Init(state, order, fft::Kind::kRealFloat); }
void FFTInit(FFTState_Double** state, unsigned int order) { Init(state, order, fft::Kind::kRealDouble); }
void FFTInit(FFTState_Complex_Float_Interleaved** state, unsigned int order) {
  Init(state, order, fft::Kind::kComplexFloatInterleaved);
}
void FFTInit(FFTState_Complex_Float_Deinterleaved** state, unsigned int order) {
  Init(state, order, fft::Kind::kComplexFloatDeinterleaved);
}
void FFTInit(FFTState_Complex_Double_Interleaved** state, unsigned int order) {
  Init(state, order, fft::Kind::kComplexDoubleInterleaved);
}
void FFTInit(FFTState_Complex_Double_Deinterleaved** state, unsigned int order) {
  Init(state, order, fft::Kind::kComplexDoubleDeinterleaved);
}

void FFTGetBufSize(FFTState_Float const* state, unsigned int* size) { *size = state->workBufferSize; }
void FFTGetBufSize(FFTState_Double const* state, unsigned int* size) { *size = state->workBufferSize; }
void FFTGetBufSize(FFTState_Complex_Float_Interleaved const* state, unsigned int* size) {
  *size = state->workBufferSize;
}
void FFTGetBufSize(FFTState_Complex_Float_Deinterleaved const* state, unsigned int* size) {
  *size = state->workBufferSize;
}
void FFTGetBufSize(FFTState_Complex_Double_Interleaved const* state, unsigned int* size) {
  *size = state->workBufferSize;
}
void FFTGetBufSize(FFTState_Complex_Double_Deinterleaved const* state, unsigned int* size) {
  *size = state->workBufferSize;
}

void FFTFree(FFTState_Float* state) {
  Release(state);
  delete state;
}
void FFTFree(FFTState_Double* state) {
  Release(state);
  delete state;
}
void FFTFree(FFTState_Complex_Float_Interleaved* state) {
  Release(state);
  delete state;
}
void FFTFree(FFTState_Complex_Float_Deinterleaved* state) {
  Release(state);
  delete state;
}
void FFTFree(FFTState_Complex_Double_Interleaved* state) {
  Release(state);
  delete state;
}
void FFTFree(FFTState_Complex_Double_Deinterleaved* state) {
  Release(state);
  delete state;
}

// ---- Transforms: the state is replaced by its spec, everything else passes unchanged.

void FFTFwd(float const* src, float* dst, FFTState_Float* state, unsigned char* workBuffer) {
  fft::FwdRealFloat(src, dst, state->spec, workBuffer);
}
void FFTInv(float const* src, float* dst, FFTState_Float* state, unsigned char* workBuffer) {
  fft::InvRealFloat(src, dst, state->spec, workBuffer);
}
void FFTFwd(double const* src, double* dst, FFTState_Double* state, unsigned char* workBuffer) {
  fft::FwdRealDouble(src, dst, state->spec, workBuffer);
}
void FFTInv(double const* src, double* dst, FFTState_Double* state, unsigned char* workBuffer) {
  fft::InvRealDouble(src, dst, state->spec, workBuffer);
}

void FFTFwd(Complex_Float const* src, Complex_Float* dst, FFTState_Complex_Float_Interleaved* state,
            unsigned char* workBuffer) {
  fft::FwdComplexFloat(reinterpret_cast<float const*>(src), reinterpret_cast<float*>(dst), state->spec, workBuffer);
}
void FFTInv(Complex_Float const* src, Complex_Float* dst, FFTState_Complex_Float_Interleaved* state,
            unsigned char* workBuffer) {
  fft::InvComplexFloat(reinterpret_cast<float const*>(src), reinterpret_cast<float*>(dst), state->spec, workBuffer);
}
void FFTFwd(Complex_Double const* src, Complex_Double* dst, FFTState_Complex_Double_Interleaved* state,
            unsigned char* workBuffer) {
  fft::FwdComplexDouble(reinterpret_cast<double const*>(src), reinterpret_cast<double*>(dst), state->spec,
                        workBuffer);
}
void FFTInv(Complex_Double const* src, Complex_Double* dst, FFTState_Complex_Double_Interleaved* state,
            unsigned char* workBuffer) {
  fft::InvComplexDouble(reinterpret_cast<double const*>(src), reinterpret_cast<double*>(dst), state->spec,
                        workBuffer);
}

void FFTFwd(float const* srcRe, float const* srcIm, float* dstRe, float* dstIm,
            FFTState_Complex_Float_Deinterleaved* state, unsigned char* workBuffer) {
  fft::FwdDeinterleavedFloat(srcRe, srcIm, dstRe, dstIm, state->spec, workBuffer);
}
void FFTInv(float const* srcRe, float const* srcIm, float* dstRe, float* dstIm,
            FFTState_Complex_Float_Deinterleaved* state, unsigned char* workBuffer) {
  fft::InvDeinterleavedFloat(srcRe, srcIm, dstRe, dstIm, state->spec, workBuffer);
}
void FFTFwd(double const* srcRe, double const* srcIm, double* dstRe, double* dstIm,
            FFTState_Complex_Double_Deinterleaved* state, unsigned char* workBuffer) {
  fft::FwdDeinterleavedDouble(srcRe, srcIm, dstRe, dstIm, state->spec, workBuffer);
}
void FFTInv(double const* srcRe, double const* srcIm, double* dstRe, double* dstIm,
            FFTState_Complex_Double_Deinterleaved* state, unsigned char* workBuffer) {
  fft::InvDeinterleavedDouble(srcRe, srcIm, dstRe, dstIm, state->spec, workBuffer);
}

}  // namespace velsig::transform
