// Loops shared by the element-wise kernels, compiled once per processor variant. A kernel source
// includes this header after <hwy/foreach_target.h> and before its own HWY_NAMESPACE section; the
// per-target guard below lets Highway include it once for every target.
//
// The last elements, fewer than one vector, are copied into a vector-sized buffer, run through the
// same vector code as the others and copied back, so that every element of a call is computed by
// the same instructions and nothing outside the range is read or written.

#if defined(VELSIG_ENGINE_ELEMENTWISE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VELSIG_ENGINE_ELEMENTWISE_INL_H_
#undef VELSIG_ENGINE_ELEMENTWISE_INL_H_
#else
#define VELSIG_ENGINE_ELEMENTWISE_INL_H_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace elementwise {
namespace hn = hwy::HWY_NAMESPACE;

// dst[i] = op(a[i]) vector by vector; `a` may be `dst`. `pad` fills the unused lanes of the last
// vector: a value for which `op` takes its common path.
template <class D, typename T, class Op>
HWY_INLINE void Transform(D d, T const* a, T* dst, std::size_t n, T pad, Op op) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) hn::StoreU(op(hn::LoadU(d, a + i)), d, dst + i);
  if (i < n) {
    HWY_ALIGN T buffer[hn::MaxLanes(d)];
    std::fill(buffer, buffer + lanes, pad);
    std::memcpy(buffer, a + i, (n - i) * sizeof(T));
    hn::Store(op(hn::Load(d, buffer)), d, buffer);
    std::memcpy(dst + i, buffer, (n - i) * sizeof(T));
  }
}

// The same over interleaved (re, im) pairs, n pairs; op(re, im) replaces both in place.
template <class D, typename T, class Op>
HWY_INLINE void TransformPairs(D d, T* x, std::size_t n, Op op) {
  using V = hn::VFromD<D>;
  std::size_t const lanes = hn::Lanes(d);
  auto run = [&](T* p) {
    V re, im;
#if HWY_TARGET == HWY_SCALAR
    re = hn::LoadU(d, p);
    im = hn::LoadU(d, p + 1);
    op(re, im);
    hn::StoreU(re, d, p);
    hn::StoreU(im, d, p + 1);
#else
    hn::LoadInterleaved2(d, p, re, im);
    op(re, im);
    hn::StoreInterleaved2(re, im, d, p);
#endif
  };
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) run(x + 2 * i);
  if (i < n) {
    HWY_ALIGN T buffer[2 * hn::MaxLanes(d)];
    std::fill(buffer, buffer + 2 * lanes, T(1));
    std::memcpy(buffer, x + 2 * i, 2 * (n - i) * sizeof(T));
    run(buffer);
    std::memcpy(x + 2 * i, buffer, 2 * (n - i) * sizeof(T));
  }
}

}  // namespace elementwise
}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#endif  // per-target guard
