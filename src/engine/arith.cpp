// Element-wise arithmetic kernels, compiled for every processor variant.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/arith.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void AddKernel(float const* HWY_RESTRICT a, float const* HWY_RESTRICT b, float* HWY_RESTRICT dst, int32_t length) {
  hn::ScalableTag<float> const d;
  std::size_t const n = static_cast<std::size_t>(length);
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) hn::StoreU(hn::Add(hn::LoadU(d, a + i), hn::LoadU(d, b + i)), d, dst + i);
  for (; i < n; ++i) dst[i] = a[i] + b[i];
}

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/arith.h"
#include "engine/check.h"
#include "engine/dispatch.h"

namespace velsig::engine {

HWY_EXPORT(AddKernel);

Status Add(float const* a, float const* b, float* dst, int32_t length) {
  if (Status const s = CheckArguments(length, a, b, dst)) return s;
  VELSIG_DISPATCH(AddKernel)(a, b, dst, length);
  return kNoErr;
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
