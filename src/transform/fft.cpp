// FFT states and transforms: each export moves its arguments into the engine's order; the state
// records own the engine's plan memory.
#include <velsig/transform.h>

#include "engine/fft/fft.h"
#include "engine/memory.h"
#include "transform/fft_state.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

namespace velsig::transform {
namespace {

namespace fft = engine::fft;

std::atomic<bool> g_fail_next_record{false};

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

// Nothing after the record's allocation allocates from the heap or throws, so the heap's failure
// there is the one exception that can leave; every aligned block is owned by the record or by a
// scope. Without an out-pointer there is nowhere to put a record: nothing is made.
template <typename State>
void Init(State** state, unsigned int order) {
  if (state == nullptr) return;
  std::unique_ptr<State> record(new State());  // all zero
  SetUp(*record, order, State::kKind);
  *state = record.release();
}

template <typename State>
void GetBufSize(State const* state, unsigned int* size) {
  if (state == nullptr || size == nullptr) return;
  *size = state->workBufferSize;
}

// The plan of a state; a null state has none, which the engine refuses like an empty state's.
fft::Spec const* PlanOf(FFTStateRecord const* state) { return state != nullptr ? state->spec : nullptr; }

template <typename State>
void Free(State* state) {
  if (state == nullptr) return;
  engine::Free(state->specMemory);
  delete state;
}

}  // namespace

void* FFTStateRecord::operator new(std::size_t bytes) {
  if (g_fail_next_record.load(std::memory_order_relaxed) && g_fail_next_record.exchange(false)) throw std::bad_alloc();
  return ::operator new(bytes);
}
void FFTStateRecord::operator delete(void* record) noexcept { ::operator delete(record); }

namespace testing {
void FailNextRecordAllocation() { g_fail_next_record.store(true, std::memory_order_relaxed); }
}  // namespace testing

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
  fft::FwdRealFloat(src, dst, PlanOf(state), workBuffer);
}
void FFTInv(float const* src, float* dst, FFTState_Float* state, unsigned char* workBuffer) {
  fft::InvRealFloat(src, dst, PlanOf(state), workBuffer);
}
void FFTFwd(double const* src, double* dst, FFTState_Double* state, unsigned char* workBuffer) {
  fft::FwdRealDouble(src, dst, PlanOf(state), workBuffer);
}
void FFTInv(double const* src, double* dst, FFTState_Double* state, unsigned char* workBuffer) {
  fft::InvRealDouble(src, dst, PlanOf(state), workBuffer);
}

void FFTFwd(Complex_Float const* src, Complex_Float* dst, FFTState_Complex_Float_Interleaved* state,
            unsigned char* workBuffer) {
  fft::FwdComplexFloat(reinterpret_cast<float const*>(src), reinterpret_cast<float*>(dst), PlanOf(state), workBuffer);
}
void FFTInv(Complex_Float const* src, Complex_Float* dst, FFTState_Complex_Float_Interleaved* state,
            unsigned char* workBuffer) {
  fft::InvComplexFloat(reinterpret_cast<float const*>(src), reinterpret_cast<float*>(dst), PlanOf(state), workBuffer);
}
void FFTFwd(Complex_Double const* src, Complex_Double* dst, FFTState_Complex_Double_Interleaved* state,
            unsigned char* workBuffer) {
  fft::FwdComplexDouble(reinterpret_cast<double const*>(src), reinterpret_cast<double*>(dst), PlanOf(state),
                        workBuffer);
}
void FFTInv(Complex_Double const* src, Complex_Double* dst, FFTState_Complex_Double_Interleaved* state,
            unsigned char* workBuffer) {
  fft::InvComplexDouble(reinterpret_cast<double const*>(src), reinterpret_cast<double*>(dst), PlanOf(state),
                        workBuffer);
}

void FFTFwd(float const* srcRe, float const* srcIm, float* dstRe, float* dstIm,
            FFTState_Complex_Float_Deinterleaved* state, unsigned char* workBuffer) {
  fft::FwdDeinterleavedFloat(srcRe, srcIm, dstRe, dstIm, PlanOf(state), workBuffer);
}
void FFTInv(float const* srcRe, float const* srcIm, float* dstRe, float* dstIm,
            FFTState_Complex_Float_Deinterleaved* state, unsigned char* workBuffer) {
  fft::InvDeinterleavedFloat(srcRe, srcIm, dstRe, dstIm, PlanOf(state), workBuffer);
}
void FFTFwd(double const* srcRe, double const* srcIm, double* dstRe, double* dstIm,
            FFTState_Complex_Double_Deinterleaved* state, unsigned char* workBuffer) {
  fft::FwdDeinterleavedDouble(srcRe, srcIm, dstRe, dstIm, PlanOf(state), workBuffer);
}
void FFTInv(double const* srcRe, double const* srcIm, double* dstRe, double* dstIm,
            FFTState_Complex_Double_Deinterleaved* state, unsigned char* workBuffer) {
  fft::InvDeinterleavedDouble(srcRe, srcIm, dstRe, dstIm, PlanOf(state), workBuffer);
}

}  // namespace velsig::transform
