#pragma once
// The FFT state records. All six kinds share one layout: the engine's plan, the block that
// holds it, and the number of bytes of work buffer every transform on the state needs.

#include <velsig/types.h>

#include "engine/fft/fft.h"

#include <cstddef>

namespace velsig::transform {

struct FFTStateRecord {
  engine::fft::Spec* spec = nullptr;  // points into specMemory; null when the state is empty
  unsigned char* specMemory = nullptr;       // aligned block owned by the record, or null
  unsigned int workBufferSize = 0;

  // Records come from the ordinary heap, whose failure leaves FFTInit as std::bad_alloc; these
  // let a test make that happen (testing::FailNextRecordAllocation).
  static void* operator new(std::size_t bytes);
  static void operator delete(void* record) noexcept;
};

namespace testing {
// Makes the next record allocation fail (once) as an exhausted heap would. Tests only.
void FailNextRecordAllocation();
}  // namespace testing

// Each kind names the engine transform its plan is made for.
struct FFTState_Float : FFTStateRecord {
  static constexpr engine::fft::Kind kKind = engine::fft::Kind::kRealFloat;
};
struct FFTState_Double : FFTStateRecord {
  static constexpr engine::fft::Kind kKind = engine::fft::Kind::kRealDouble;
};
struct FFTState_Complex_Float_Interleaved : FFTStateRecord {
  static constexpr engine::fft::Kind kKind = engine::fft::Kind::kComplexFloatInterleaved;
};
struct FFTState_Complex_Float_Deinterleaved : FFTStateRecord {
  static constexpr engine::fft::Kind kKind = engine::fft::Kind::kComplexFloatDeinterleaved;
};
struct FFTState_Complex_Double_Interleaved : FFTStateRecord {
  static constexpr engine::fft::Kind kKind = engine::fft::Kind::kComplexDoubleInterleaved;
};
struct FFTState_Complex_Double_Deinterleaved : FFTStateRecord {
  static constexpr engine::fft::Kind kKind = engine::fft::Kind::kComplexDoubleDeinterleaved;
};

}  // namespace velsig::transform
