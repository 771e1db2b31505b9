// Convolution, dot product and sample-rate primitives: each export is one engine operation with its
// operands in the engine's order; refused calls write nothing and DotProduct then returns 0.
#include <velsig/utility.h>

#include "engine/convolve.h"
#include "engine/memory.h"
#include "engine/sample.h"
#include "frame/count.h"
#include "frame/result.h"

#include <cstdint>

namespace velsig::utility {

using frame::EngineLength;

namespace {

// The work buffer of a Convolve without one: the size query, one aligned block owned for the call
// (released on every way out), then the convolution; a failed allocation leaves a null buffer,
// which the engine refuses.
template <typename T>
void ConvolveWithOwnBuffer(unsigned int len1, T const* src1, unsigned int len2, T const* src2, T* dst) {
  int64_t elements = 0;
  if (engine::ConvolveWorkElements(EngineLength(len1), EngineLength(len2), &elements) != engine::kNoErr) return;
  if (elements > UINT32_MAX) return;
  engine::AlignedBuffer<T> const work(engine::MallocArray<T>(static_cast<uint32_t>(elements)));
  engine::Convolve(src1, EngineLength(len1), src2, EngineLength(len2), dst, work.get());
}

// The phase crosses as the engine's signed value, so that values of 2^31 and more are refused as
// negative; it is written back only by an accepted call.
template <typename T, typename Sample>
void Sampled(Sample sample, unsigned int count, T const* src, T* dst, unsigned int factor, unsigned int* phase) {
  int32_t p = phase != nullptr ? static_cast<int32_t>(*phase) : 0;
  int32_t written = 0;
  if (sample(src, EngineLength(count), dst, &written, static_cast<int32_t>(factor), phase != nullptr ? &p : nullptr) ==
      engine::kNoErr) {
    *phase = static_cast<unsigned int>(p);
  }
}

}  // namespace

unsigned long long ConvolutionWorkBufferSize(unsigned int len1, unsigned int len2) {
  int64_t elements = 0;
  if (engine::ConvolveWorkElements(EngineLength(len1), EngineLength(len2), &elements) != engine::kNoErr) return 0;
  return static_cast<unsigned long long>(elements);
}

void Convolve(unsigned int len1, float const* src1, unsigned int len2, float const* src2, float* dst, float* workBuffer) {
  engine::Convolve(src1, EngineLength(len1), src2, EngineLength(len2), dst, workBuffer);
}
void Convolve(unsigned int len1, float const* src1, unsigned int len2, float const* src2, float* dst) {
  ConvolveWithOwnBuffer(len1, src1, len2, src2, dst);
}
void Convolve(unsigned int len1, double const* src1, unsigned int len2, double const* src2, double* dst,
              double* workBuffer) {
  engine::Convolve(src1, EngineLength(len1), src2, EngineLength(len2), dst, workBuffer);
}
void Convolve(unsigned int len1, double const* src1, unsigned int len2, double const* src2, double* dst) {
  ConvolveWithOwnBuffer(len1, src1, len2, src2, dst);
}

float DotProduct(unsigned int count, float const* src1, float const* src2) {
  return frame::ResultOr(0.0f, [&](float* r) { return engine::DotProduct(src1, src2, EngineLength(count), r); });
}
double DotProduct(unsigned int count, double const* src1, double const* src2) {
  return frame::ResultOr(0.0, [&](double* r) { return engine::DotProduct(src1, src2, EngineLength(count), r); });
}

void DownSample(unsigned int count, float const* src, float* dst, unsigned int factor, unsigned int* phase) {
  Sampled<float>([](auto... a) { return engine::DownSample(a...); }, count, src, dst, factor, phase);
}
void DownSample(unsigned int count, double const* src, double* dst, unsigned int factor, unsigned int* phase) {
  Sampled<double>([](auto... a) { return engine::DownSample(a...); }, count, src, dst, factor, phase);
}
void UpSample(unsigned int count, float const* src, float* dst, unsigned int factor, unsigned int* phase) {
  Sampled<float>([](auto... a) { return engine::UpSample(a...); }, count, src, dst, factor, phase);
}
void UpSample(unsigned int count, double const* src, double* dst, unsigned int factor, unsigned int* phase) {
  Sampled<double>([](auto... a) { return engine::UpSample(a...); }, count, src, dst, factor, phase);
}

}  // namespace velsig::utility
