// The FIR filter state: the record keeps the delay line and hands it to the engine's filter,
// which keeps no history of its own, on every call.
#include <velsig/filter.h>

#include "engine/fir.h"
#include "engine/memory.h"
#include "filter/records.h"
#include "frame/count.h"
#include "frame/result.h"

#include <cstring>

namespace velsig::filter {
namespace {

constexpr unsigned int kScratchFloats = 5;

// The ready record, or null after a refused size or set-up or a block that could not be had.
FIRState_Float* SetUp(float const* taps, unsigned int tapsLen, float const* dly) {
  // The engine names both sizes before anything is allocated, so a refused length returns null at
  // no cost.
  int32_t spec_size = 0;
  int32_t work_size = 0;
  if (engine::FirGetSize(frame::EngineLength(tapsLen), &spec_size, &work_size) != engine::kNoErr) return nullptr;
  RecordOwner<FIRState_Float> record(new FIRState_Float());
  record->tapsLen = tapsLen;
  // The newest sample comes with the call, so only the earlier ones are kept: 4 taps need 3 delay
  // values, 1 tap needs none.
  record->delayLen = tapsLen - 1;
  record->workBuffer = engine::MallocArray<uint8_t>(static_cast<uint32_t>(work_size));
  record->spec = engine::MallocArray<uint8_t>(static_cast<uint32_t>(spec_size));
  if (record->delayLen != 0) record->delayLine = engine::MallocArray<float>(record->delayLen);
  record->sampleScratch = engine::MallocArray<float>(kScratchFloats);
  // With a single tap delayLine stays unallocated, so its null counts as a failure only when
  // delayLen is not 0.
  if (record->workBuffer == nullptr || record->spec == nullptr || record->sampleScratch == nullptr ||
      (record->delayLen != 0 && record->delayLine == nullptr)) {
    return nullptr;
  }
  std::memset(record->sampleScratch, 0, kScratchFloats * sizeof(float));
  if (record->delayLen != 0) {
    std::memset(record->delayLine, 0, record->delayLen * sizeof(float));
  }
  if (engine::FirSetup(taps, frame::EngineLength(tapsLen), engine::kFirAlgDirect, record->spec) != engine::kNoErr) {
    return nullptr;
  }
  // A null dly leaves the zeros set above, so the filter starts as if all earlier input had been
  // 0.
  if (dly != nullptr && record->delayLen != 0) {
    std::memcpy(record->delayLine, dly, record->delayLen * sizeof(float));
  }
  return record.release();
}

// The same delay line goes in as both the history to read and the place for the updated one, so a
// stream cut into several calls carries on from one to the next.
engine::Status Filter(FIRState_Float* state, float const* src, float* dst, unsigned int count) {
  return engine::Fir(src, dst, frame::EngineLength(count), state->spec, state->delayLine, state->delayLine,
                     state->workBuffer);
}

}  // namespace

// The blocks go first because their pointers are held in the record itself.
void Release(FIRState_Float* state) {
  engine::Free(state->sampleScratch);
  engine::Free(state->delayLine);
  engine::Free(state->spec);
  engine::Free(state->workBuffer);
  delete state;
}

// The caller's pointer is cleared before the set-up, so a failure leaves null there, and an
// earlier record must be freed beforehand or its pointer is lost.
void FIRInit(FIRState_Float** state, float const* taps, unsigned int tapsLen, float const* dly) {
  if (state == nullptr) return;
  *state = nullptr;
  *state = SetUp(taps, tapsLen, dly);
}

// Runs a block of length 1 through the same delay line, so single samples and blocks can be mixed
// in one stream.
float FIR(FIRState_Float* state, float x) {
  if (state == nullptr) return 0.0f;
  state->sampleScratch[0] = x;
  return frame::ResultOr(0.0f, [&](float* y) { return Filter(state, state->sampleScratch, y, 1); });
}

void FIR(FIRState_Float* state, unsigned int count, float const* src, float* dst) {
  if (state == nullptr) return;
  Filter(state, src, dst, count);
}

// dly needs room for tapsLen - 1 floats; with one tap it is left untouched.
void FIRGetDlyLine(FIRState_Float const* state, float* dly) {
  if (state == nullptr || dly == nullptr || state->delayLen == 0) return;
  std::memcpy(dly, state->delayLine, state->delayLen * sizeof(float));
}

void FIRSetDlyLine(FIRState_Float* state, float const* dly) {
  if (state == nullptr || state->delayLen == 0) return;
  if (dly != nullptr) {
    std::memcpy(state->delayLine, dly, state->delayLen * sizeof(float));
  } else {
    std::memset(state->delayLine, 0, state->delayLen * sizeof(float));
  }
}

// Rebuilds spec in place for the tap count fixed at init, so taps must hold tapsLen values; the
// delay line is kept and the next output applies the new taps to the old history.
void FIRSetTaps(FIRState_Float* state, float const* taps) {
  if (state == nullptr) return;
  engine::FirSetup(taps, frame::EngineLength(state->tapsLen), engine::kFirAlgDirect, state->spec);
}

void FIRFree(FIRState_Float* state) { FreeRecord(state); }

}  // namespace velsig::filter
