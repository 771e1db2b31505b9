#pragma once
// The filter state records. Each owns the engine's description or state memory, its delay line
// and its work buffers, all of them aligned blocks (engine/memory.h), and is itself allocated with
// new and released by its Free.

#include <velsig/types.h>

#include "engine/iir.h"

#include <cstdint>
#include <memory>

namespace velsig::filter {

struct FIRState_Float {
  uint8_t* spec = nullptr;        // the engine's description: the taps, reversed
  float* delayLine = nullptr;     // the last tapsLen - 1 inputs, oldest first; null for one tap
  uint8_t* workBuffer = nullptr;
  unsigned int tapsLen = 0;
  unsigned int delayLen = 0;      // tapsLen - 1
  float* sampleScratch = nullptr; // 5 floats: the single-sample call's input in element 0
};

template <typename T>
struct IIRStateRecord {
  engine::IirState<T>* engineState = nullptr;  // inside stateMemory
  uint8_t* stateMemory = nullptr;
  T* delayScratch = nullptr;  // carries the delay line across IIRSetTaps
  unsigned int stateMemorySize = 0;
  unsigned int order = 0;         // N, or 2 for a cascade
  unsigned int sectionCount = 0;  // 0 for the direct form
  unsigned int delayScratchSize = 0;
  using Element = T;
};
struct IIRState_Float : IIRStateRecord<float> {};
struct IIRState_Double : IIRStateRecord<double> {};

template <typename T>
struct MRFStateRecord {
  uint8_t* spec = nullptr;
  uint8_t* workBuffer = nullptr;
  // A private copy of the caller's delay vector: first element, end of elements, end of capacity.
  T* delayBegin = nullptr;
  T* delayEnd = nullptr;
  T* delayCapacity = nullptr;
  using Element = T;
};
struct MRFState_Float : MRFStateRecord<float> {};
struct MRFState_Double : MRFStateRecord<double> {};

// Releases a record and every block it owns (each if present); defined with each family.
void Release(FIRState_Float* state);
void Release(IIRState_Float* state);
void Release(IIRState_Double* state);
void Release(MRFState_Float* state);
void Release(MRFState_Double* state);

// Owner of a record while an Init sets it up: every way out but the last releases it.
struct ReleaseRecord {
  template <typename State>
  void operator()(State* state) const {
    Release(state);
  }
};
template <typename State>
using RecordOwner = std::unique_ptr<State, ReleaseRecord>;

// Every Free: null does nothing.
template <typename State>
void FreeRecord(State* state) {
  if (state != nullptr) Release(state);
}

}  // namespace velsig::filter
