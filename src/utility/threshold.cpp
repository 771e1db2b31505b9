// Thresholds, clamps and limited reciprocals: each export is one engine operation, its status
// dropped.
#include <velsig/utility.h>

#include "engine/threshold.h"
#include "frame/count.h"

namespace velsig::utility {

using frame::EngineLength;

// EngineLength turns the unsigned count into the length type the engine takes. The buffer is
// passed once, so the operation reads and overwrites the same elements.
void Threshold_GT_InPlace(unsigned int count, float* x, float level) {
  engine::ThresholdGT(x, EngineLength(count), level);
}
void Threshold_GT_InPlace(unsigned int count, double* x, double level) {
  engine::ThresholdGT(x, EngineLength(count), level);
}
void Threshold_LT_InPlace(unsigned int count, float* x, float level) {
  engine::ThresholdLT(x, EngineLength(count), level);
}
void Threshold_LT_InPlace(unsigned int count, double* x, double level) {
  engine::ThresholdLT(x, EngineLength(count), level);
}

void Invert_Threshold_InPlace(unsigned int count, float* x, float level) {
  engine::InvertThreshold(x, EngineLength(count), level);
}
void Invert_Threshold_InPlace(unsigned int count, double* x, double level) {
  engine::InvertThreshold(x, EngineLength(count), level);
}
// The engine sees the complex array as interleaved scalars, but the length stays the number of
// complex elements: it is not doubled for the two parts.
void Invert_Threshold_InPlace(unsigned int count, Complex_Float* x, float level) {
  engine::InvertThresholdComplex(reinterpret_cast<float*>(x), EngineLength(count), level);
}
void Invert_Threshold_InPlace(unsigned int count, Complex_Double* x, double level) {
  engine::InvertThresholdComplex(reinterpret_cast<double*>(x), EngineLength(count), level);
}

// A clamp is the two-sided threshold whose replacement values are its levels.
void Trim(unsigned int count, float* x, float low, float high) {
  // Both levels are passed twice, as level and as replacement. With low = -1 and high = 1, -3
  // becomes -1, 4 becomes 1 and 0.5 stays.
  engine::ThresholdLTValGTVal(x, EngineLength(count), low, low, high, high);
}

}  // namespace velsig::utility
