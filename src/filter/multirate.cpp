// The multi-rate filter states: the record owns the engine's description, its work buffer and a
// private copy of the caller's delay vector.
#include <velsig/filter.h>

#include "engine/memory.h"
#include "engine/multirate.h"
#include "filter/records.h"
#include "frame/count.h"

#include <algorithm>

namespace velsig::filter {
namespace {

template <typename State>
void ReleaseBlocks(State* state) {
  engine::Free(state->workBuffer);
  engine::Free(state->spec);
  engine::Free(state->delayBegin);
  delete state;
}

// The ready record, or null after a refused size or set-up or a block that could not be had. A
// delay vector shorter than the filter's delay line (but not empty) is padded with zeros to it,
// so that the filter is continuous from the first call on and never reads or writes beyond it.
template <typename State, typename T = typename State::Element>
State* SetUp(unsigned int up, unsigned int down, T const* taps, unsigned int tapsLen, T const* dly,
             std::size_t dlyLen, unsigned int upPhase, unsigned int downPhase) {
  int32_t spec_size = 0;
  int32_t work_size = 0;
  if (engine::MrfGetSize<T>(frame::EngineLength(tapsLen), frame::EngineLength(up), frame::EngineLength(down),
                            &spec_size, &work_size) != engine::kNoErr) {
    return nullptr;
  }
  RecordOwner<State> record(new State());
  // D = ceil(tapsLen / up) fits: the work buffer of the size query holds that many values.
  std::size_t const delay = (static_cast<std::size_t>(tapsLen) + up - 1) / up;
  std::size_t const kept = dlyLen == 0 ? 0 : std::max(dlyLen, delay);
  if (kept != 0) {
    if (kept > 0x7FFFFFFFu) return nullptr;
    record->delayBegin = engine::MallocArray<T>(static_cast<uint32_t>(kept));
    if (record->delayBegin == nullptr) return nullptr;
    std::copy(dly, dly + dlyLen, record->delayBegin);
    std::fill(record->delayBegin + dlyLen, record->delayBegin + kept, T(0));
    record->delayEnd = record->delayCapacity = record->delayBegin + kept;
  }
  record->spec = engine::MallocArray<uint8_t>(static_cast<uint32_t>(spec_size));
  record->workBuffer = engine::MallocArray<uint8_t>(static_cast<uint32_t>(work_size));
  if (record->spec == nullptr || record->workBuffer == nullptr) return nullptr;
  if (engine::MrfSetup(taps, frame::EngineLength(tapsLen), frame::EngineLength(up), frame::EngineLength(upPhase),
                       frame::EngineLength(down), frame::EngineLength(downPhase), record->spec) != engine::kNoErr) {
    return nullptr;
  }
  return record.release();
}

// A failed Init leaves the caller's pointer as it was.
template <typename State, typename T, typename Vector>
void Init(State** state, unsigned int up, unsigned int down, T const* taps, unsigned int tapsLen, Vector const& dly,
          unsigned int upPhase, unsigned int downPhase) {
  if (state == nullptr) return;
  if (State* const record = SetUp<State>(up, down, taps, tapsLen, dly.data(), dly.size(), upPhase, downPhase)) {
    *state = record;
  }
}

// The delay line is the copy's first D values when there is one; without one every call starts
// from rest and keeps nothing.
template <typename State, typename T>
void Process(T const* src, T* dst, unsigned int count, State* state) {
  if (state == nullptr) return;
  T* const p = state->delayBegin != state->delayEnd ? state->delayBegin : nullptr;
  engine::Mrf(src, dst, frame::EngineLength(count), state->spec, p, p, state->workBuffer);
}

}  // namespace

void Release(MRFState_Float* state) { ReleaseBlocks(state); }
void Release(MRFState_Double* state) { ReleaseBlocks(state); }

void MRFInit(MRFState_Float** state, unsigned int up, unsigned int down, float const* taps, unsigned int tapsLen,
             brenlo::utility::SmallBlockAllocator::vector<float> const& dly, unsigned int upPhase,
             unsigned int downPhase) {
  Init(state, up, down, taps, tapsLen, dly, upPhase, downPhase);
}
void MRFInit(MRFState_Double** state, unsigned int up, unsigned int down, double const* taps, unsigned int tapsLen,
             brenlo::utility::SmallBlockAllocator::vector<double> const& dly, unsigned int upPhase,
             unsigned int downPhase) {
  Init(state, up, down, taps, tapsLen, dly, upPhase, downPhase);
}

void MRFProcess(float const* src, float* dst, unsigned int count, MRFState_Float* state) {
  Process(src, dst, count, state);
}
void MRFProcess(double const* src, double* dst, unsigned int count, MRFState_Double* state) {
  Process(src, dst, count, state);
}

void MRFFree(MRFState_Float* state) { FreeRecord(state); }
void MRFFree(MRFState_Double* state) { FreeRecord(state); }

}  // namespace velsig::filter
