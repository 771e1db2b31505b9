// FFT states and transforms: each export moves its arguments into the engine's order; the state
// records own the engine's plan memory.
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

// Sets up an all-zero record. Every way out leaves it in one of its two conditions: ready, or
// empty with what the failure left (nothing after a refused order or set-up; the work size after
// the plan memory ran out; the work size and the plan memory, which FFTFree releases, after the
// set-up scratch ran out). The scratch is needed only during the set-up.
void SetUp(FFTStateRecord& record, unsigned int order, fft::Kind kind) {
  int32_t const engine_order = static_cast<int32_t>(order);
  int32_t spec_size = 0;
  int32_t init_size = 0;
  int32_t work_size = 0;
  if (fft::GetSize(kind, engine_order, kFlag, kHint, &spec_size, &init_size, &work_size) != engine::kNoErr) return;
  engine::AlignedBuffer<unsigned char> spec_memory(
      engine::MallocArray<unsigned char>(static_cast<uint32_t>(spec_size)));
  unsigned int const work_bytes = static_cast<unsigned int>(work_size);
  if (spec_memory == nullptr) {
    record.workBufferSize = work_bytes;
    return;
  }
  engine::AlignedBuffer<unsigned char> init_buffer(
      init_size != 0 ? engine::MallocArray<unsigned char>(static_cast<uint32_t>(init_size)) : nullptr);
  if (init_size != 0 && init_buffer == nullptr) {
    record.specMemory = spec_memory.release();
    record.workBufferSize = work_bytes;
    return;
  }
  // A refused set-up leaves the plan null; the plan memory goes with its owner.
  if (fft::Setup(kind, &record.spec, engine_order, kFlag, kHint, spec_memory.get(), init_buffer.get()) !=
      engine::kNoErr) {
    return;
  }
  record.specMemory = spec_memory.release();
  record.workBufferSize = work_bytes;
}

template <typename State>
void Init(State** state, unsigned int order) {
  auto* const record = new State();  // all zero; the heap's failure propagates as its exception
  SetUp(*record, order, State::kKind);
  *state = record;
}

template <typename State>
void GetBufSize(State const* state, unsigned int* size) {
  *size = state->workBufferSize;
}

template <typename State>
void Free(State* state) {
  if (state == nullptr) return;
  engine::Free(state->specMemory);
  delete state;
}

}  // namespace

void FFTInit(FFTState_Float** state, unsigned int order) { Init(state, order); }
void FFTInit(FFTState_Double** state, unsigned int order) { Init(state, order); }
void FFTInit(FFTState_Complex_Float_Interleaved** state, unsigned int order) { Init(state, order); }
void FFTInit(FFTState_Complex_Float_Deinterleaved** state, unsigned int order) { Init(state, order); }
void FFTInit(FFTState_Complex_Double_Interleaved** state, unsigned int order) { Init(state, order); }
void FFTInit(FFTState_Complex_Double_Deinterleaved** state, unsigned int order) { Init(state, order); }

void FFTGetBufSize(FFTState_Float const* state, unsigned int* size) { GetBufSize(state, size); }
void FFTGetBufSize(FFTState_Double const* state, unsigned int* size) { GetBufSize(state, size); }
void FFTGetBufSize(FFTState_Complex_Float_Interleaved const* state, unsigned int* size) { GetBufSize(state, size); }
void FFTGetBufSize(FFTState_Complex_Float_Deinterleaved const* state, unsigned int* size) { GetBufSize(state, size); }
void FFTGetBufSize(FFTState_Complex_Double_Interleaved const* state, unsigned int* size) { GetBufSize(state, size); }
void FFTGetBufSize(FFTState_Complex_Double_Deinterleaved const* state, unsigned int* size) { GetBufSize(state, size); }

void FFTFree(FFTState_Float* state) { Free(state); }
void FFTFree(FFTState_Double* state) { Free(state); }
void FFTFree(FFTState_Complex_Float_Interleaved* state) { Free(state); }
void FFTFree(FFTState_Complex_Float_Deinterleaved* state) { Free(state); }
void FFTFree(FFTState_Complex_Double_Interleaved* state) { Free(state); }
void FFTFree(FFTState_Complex_Double_Deinterleaved* state) { Free(state); }

// ---- Transforms: the state is replaced by its plan, everything else passes unchanged.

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
