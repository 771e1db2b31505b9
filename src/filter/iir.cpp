// The IIR filter states: the record owns the memory of the engine's filter state and a scratch
// area that carries the delay line across a change of coefficients.
#include <velsig/filter.h>

#include "engine/iir.h"
#include "engine/memory.h"
#include "filter/records.h"
#include "frame/count.h"
#include "frame/result.h"

namespace velsig::filter {
namespace {

template <typename State>
void ReleaseBlocks(State* state) {
  engine::Free(state->delayScratch);
  engine::Free(state->stateMemory);
  delete state;
}

// The ready record, or null after a refused size or set-up or a block that could not be had.
// n is the order of a direct form, or the number of sections of a cascade.
template <typename State, typename T = typename State::Element>
State* SetUp(T const* taps, unsigned int n, bool cascade, T const* dly) {
  int32_t const length = frame::EngineLength(n);
  int32_t size = 0;
  engine::Status const sized =
      cascade ? engine::IirGetStateSizeBiQuad<T>(length, &size) : engine::IirGetStateSize<T>(length, &size);
  if (sized != engine::kNoErr) return nullptr;
  RecordOwner<State> record(new State());
  record->stateMemorySize = static_cast<unsigned int>(size);
  record->order = cascade ? 2 : n;
  record->sectionCount = cascade ? n : 0;
  // The state memory fits one block, so this count of delay values does too.
  unsigned int const delay_count = cascade ? 2 * n : n;
  record->delayScratchSize = delay_count * static_cast<unsigned int>(sizeof(T));
  record->stateMemory = engine::MallocArray<uint8_t>(static_cast<uint32_t>(size));
  record->delayScratch = engine::MallocArray<T>(delay_count);
  if (record->stateMemory == nullptr || record->delayScratch == nullptr) return nullptr;
  engine::Status const set = cascade
                                 ? engine::IirSetupBiQuad(&record->engineState, taps, length, dly, record->stateMemory)
                                 : engine::IirSetup(&record->engineState, taps, length, dly, record->stateMemory);
  if (set != engine::kNoErr) return nullptr;
  return record.release();
}

// A failed Init leaves the caller's pointer as it was.
template <typename State, typename T>
void Init(State** state, T const* taps, unsigned int n, bool cascade, T const* dly) {
  if (state == nullptr) return;
  if (State* const record = SetUp<State>(taps, n, cascade, dly)) *state = record;
}

template <typename State, typename T>
T FilterOne(T x, State* state) {
  if (state == nullptr) return T(0);
  return frame::ResultOr(T(0), [&](T* y) { return engine::Iir(&x, y, 1, state->engineState); });
}

template <typename State, typename T>
void Filter(unsigned int count, T const* src, T* dst, State* state) {
  if (state == nullptr) return;
  engine::Iir(src, dst, frame::EngineLength(count), state->engineState);
}

template <typename State, typename T>
void GetDlyLine(State const* state, T* dly) {
  if (state == nullptr) return;
  engine::IirGetDlyLine(state->engineState, dly);
}

template <typename State, typename T>
void SetDlyLine(State* state, T const* dly) {
  if (state == nullptr) return;
  engine::IirSetDlyLine(state->engineState, dly);
}

}  // namespace

void Release(IIRState_Float* state) { ReleaseBlocks(state); }
void Release(IIRState_Double* state) { ReleaseBlocks(state); }

void IIRInit(IIRState_Float** state, float const* taps, unsigned int order, float const* dly) {
  Init(state, taps, order, false, dly);
}
void IIRInit(IIRState_Double** state, double const* taps, unsigned int order, double const* dly) {
  Init(state, taps, order, false, dly);
}
void IIRInit_BiQuad(IIRState_Float** state, float const* taps, unsigned int sections, float const* dly) {
  Init(state, taps, sections, true, dly);
}
void IIRInit_BiQuad(IIRState_Double** state, double const* taps, unsigned int sections, double const* dly) {
  Init(state, taps, sections, true, dly);
}

float IIR(float x, IIRState_Float* state) { return FilterOne(x, state); }
double IIR(double x, IIRState_Double* state) { return FilterOne(x, state); }
void IIR(unsigned int count, float const* src, float* dst, IIRState_Float* state) { Filter(count, src, dst, state); }
void IIR(unsigned int count, double const* src, double* dst, IIRState_Double* state) {
  Filter(count, src, dst, state);
}
void IIR_InPlace(unsigned int count, float* srcDst, IIRState_Float* state) { Filter(count, srcDst, srcDst, state); }
void IIR_InPlace(unsigned int count, double* srcDst, IIRState_Double* state) { Filter(count, srcDst, srcDst, state); }

void IIRGetDlyLine(IIRState_Float const* state, float* dly) { GetDlyLine(state, dly); }
void IIRGetDlyLine(IIRState_Double const* state, double* dly) { GetDlyLine(state, dly); }
void IIRSetDlyLine(IIRState_Float* state, float const* dly) { SetDlyLine(state, dly); }
void IIRSetDlyLine(IIRState_Double* state, double const* dly) { SetDlyLine(state, dly); }

void IIRFree(IIRState_Float* state) { FreeRecord(state); }
void IIRFree(IIRState_Double* state) { FreeRecord(state); }

// The new coefficients act on the unchanged delay line; coefficients the set-up refuses (or null
// taps) leave the filter as it was, since the set-up checks every section before it writes.
void IIRSetTaps(IIRState_Double* state, double const* taps) {
  if (state == nullptr) return;
  engine::IirGetDlyLine(state->engineState, state->delayScratch);
  int32_t const length = frame::EngineLength(state->sectionCount != 0 ? state->sectionCount : state->order);
  if (state->sectionCount != 0) {
    engine::IirSetupBiQuad(&state->engineState, taps, length, state->delayScratch, state->stateMemory);
  } else {
    engine::IirSetup(&state->engineState, taps, length, state->delayScratch, state->stateMemory);
  }
}

}  // namespace velsig::filter
