// Sampling kernels, compiled for every processor variant: strided copies. Down-sampling by 2 to 4
// deinterleaves whole vectors; other factors, and up-sampling, are left to the compiler.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/sample.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/status.h"

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Outputs dst[j] = p[j kFactor] from whole groups of kFactor vectors; returns how many were
// written. Factors 2 and 4 keep the even lanes once or twice (a shuffle within blocks and one
// across them, where the processor has blocks), 3 deinterleaves the group. The group of the last
// output may end past the source, so vectors stop short of it: the groups read end at
// p[(m - 1) kFactor] at most.
template <std::size_t kFactor, typename T>
HWY_INLINE std::size_t DownVectors(T const* HWY_RESTRICT p, T* HWY_RESTRICT dst, std::size_t m) {
#if HWY_TARGET == HWY_SCALAR
  (void)p, (void)dst, (void)m;
  return 0;  // one lane: the strided loop is the kernel
#else
  hn::ScalableTag<T> const d;
  std::size_t const L = hn::Lanes(d);
  std::size_t j = 0;
  for (; j + L < m; j += L) {
    T const* const g = p + j * kFactor;
    hn::Vec<decltype(d)> kept;
    if constexpr (kFactor == 2) {
      kept = hn::ConcatEven(d, hn::LoadU(d, g + L), hn::LoadU(d, g));
    } else if constexpr (kFactor == 4) {
      auto const low = hn::ConcatEven(d, hn::LoadU(d, g + L), hn::LoadU(d, g));
      auto const high = hn::ConcatEven(d, hn::LoadU(d, g + 3 * L), hn::LoadU(d, g + 2 * L));
      kept = hn::ConcatEven(d, high, low);
    } else {
      hn::Vec<decltype(d)> other1, other2;
      hn::LoadInterleaved3(d, g, kept, other1, other2);
    }
    hn::StoreU(kept, d, dst + j);
  }
  return j;
#endif
}

// m outputs dst[j] = src[phase + j factor].
template <typename T>
HWY_INLINE Status Down(T const* HWY_RESTRICT src, T* HWY_RESTRICT dst, std::size_t m, std::size_t factor,
                       std::size_t phase) {
  if (factor == 1) {
    std::memcpy(dst, src, m * sizeof(T));
    return kNoErr;
  }
  T const* const p = src + phase;
  std::size_t j = 0;
  if (factor == 2) j = DownVectors<2>(p, dst, m);
  if (factor == 3) j = DownVectors<3>(p, dst, m);
  if (factor == 4) j = DownVectors<4>(p, dst, m);
  for (; j < m; ++j) dst[j] = p[j * factor];
  return kNoErr;
}

// count * factor outputs: zeros, then src[k] at k factor + phase.
template <typename T>
HWY_INLINE Status Up(T const* HWY_RESTRICT src, T* HWY_RESTRICT dst, std::size_t count, std::size_t factor,
                     std::size_t phase) {
  if (factor == 1) {
    std::memcpy(dst, src, count * sizeof(T));
    return kNoErr;
  }
  std::memset(dst, 0, count * factor * sizeof(T));
  T* p = dst + phase;
  for (std::size_t k = 0; k < count; ++k, p += factor) *p = src[k];
  return kNoErr;
}

Status DownF32Kernel(float const* src, float* dst, std::size_t m, std::size_t factor, std::size_t phase) {
  return Down(src, dst, m, factor, phase);
}
Status DownF64Kernel(double const* src, double* dst, std::size_t m, std::size_t factor, std::size_t phase) {
  return Down(src, dst, m, factor, phase);
}
Status UpF32Kernel(float const* src, float* dst, std::size_t count, std::size_t factor, std::size_t phase) {
  return Up(src, dst, count, factor, phase);
}
Status UpF64Kernel(double const* src, double* dst, std::size_t count, std::size_t factor, std::size_t phase) {
  return Up(src, dst, count, factor, phase);
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/operation.h"
#include "engine/sample.h"

namespace velsig::engine {

HWY_EXPORT(DownF32Kernel);
HWY_EXPORT(DownF64Kernel);
HWY_EXPORT(UpF32Kernel);
HWY_EXPORT(UpF64Kernel);

namespace {

Status CheckSampling(void const* src, int32_t count, void const* dst, int32_t factor, int32_t const* phase) {
  if (Status const s = CheckArguments(count, src, dst, phase)) return s;
  if (factor < 1) return kSampleFactorErr;
  if (*phase < 0 || *phase >= factor) return kSamplePhaseErr;
  return kNoErr;
}

template <typename T, typename Kernel, std::size_t kVariants>
Status DownWith(Kernel const (&table)[kVariants], T const* src, int32_t count, T* dst, int32_t* written,
                int32_t factor, int32_t* phase) {
  if (Status const s = CheckSampling(src, count, dst, factor, phase)) return s;
  int64_t const p = factor == 1 ? 0 : *phase;
  int64_t const m = p < count ? (count - p + factor - 1) / factor : 0;
  if (m > 0) Dispatch(table, src, dst, static_cast<std::size_t>(m), static_cast<std::size_t>(factor), static_cast<std::size_t>(p));
  *phase = static_cast<int32_t>(p + m * factor - count);
  if (written != nullptr) *written = static_cast<int32_t>(m);
  return kNoErr;
}

template <typename T, typename Kernel, std::size_t kVariants>
Status UpWith(Kernel const (&table)[kVariants], T const* src, int32_t count, T* dst, int32_t* written, int32_t factor,
              int32_t* phase) {
  if (Status const s = CheckSampling(src, count, dst, factor, phase)) return s;
  Dispatch(table, src, dst, static_cast<std::size_t>(count), static_cast<std::size_t>(factor),
           static_cast<std::size_t>(*phase));
  if (written != nullptr) *written = static_cast<int32_t>(static_cast<int64_t>(count) * factor);
  return kNoErr;
}

}  // namespace

Status DownSample(float const* src, int32_t count, float* dst, int32_t* written, int32_t factor, int32_t* phase) {
  return DownWith(VELSIG_KERNEL(DownF32Kernel), src, count, dst, written, factor, phase);
}
Status DownSample(double const* src, int32_t count, double* dst, int32_t* written, int32_t factor, int32_t* phase) {
  return DownWith(VELSIG_KERNEL(DownF64Kernel), src, count, dst, written, factor, phase);
}
Status UpSample(float const* src, int32_t count, float* dst, int32_t* written, int32_t factor, int32_t* phase) {
  return UpWith(VELSIG_KERNEL(UpF32Kernel), src, count, dst, written, factor, phase);
}
Status UpSample(double const* src, int32_t count, double* dst, int32_t* written, int32_t factor, int32_t* phase) {
  return UpWith(VELSIG_KERNEL(UpF64Kernel), src, count, dst, written, factor, phase);
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
