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
// vector: a value that `op` handles without note (no warning flag, no special case).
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

// Repeats a statement for j = 0 .. K-1, unrolled. Kernels written as one such statement per step
// interleave K independent computations, so that a long chain of dependent operations does not
// leave the processor waiting.
#define VELSIG_FOR_EACH(j, K) _Pragma("GCC unroll 16") for (std::size_t j = 0; j < (K); ++j)

// dst[i] = f(a[i]) for a function with a common path and a general one; `a` may be `dst`. `op`
// provides
//   auto guard = op.Begin();      // the record of the arguments seen
//   op.Fast<K>(V (&x)[K], guard)  // the common path for K vectors in place, noting them in the guard
//   bool op.Common(guard)         // whether every argument noted may take the common path
//   V op.Full(V x)                // the general path, for any argument
//   Op::kInterleave               // how many vectors Fast takes at once out of place.
// Out of place, blocks of 2 kUnroll vectors go through the common path straight into dst and are
// computed again from the untouched source by the general path if the check fails; in place,
// kUnroll vectors at a time are held and stored only if all of them qualify. Either way the check
// costs one instruction per vector and one branch per block, and the last elements always take
// the general path.
template <std::size_t kCount, class D, typename T, class Op>
HWY_NOINLINE void FullPath(D d, T const* a, T* dst, Op& op) {
  std::size_t const lanes = hn::Lanes(d);
  for (std::size_t j = 0; j < kCount; ++j) hn::StoreU(op.Full(hn::LoadU(d, a + j * lanes)), d, dst + j * lanes);
}

template <std::size_t kCount, class D, typename T, class Op>
HWY_INLINE void CommonPathBlock(D d, T const* a, T* dst, Op& op) {
  std::size_t const lanes = hn::Lanes(d);
  hn::VFromD<D> v[kCount];
  VELSIG_FOR_EACH(j, kCount) v[j] = hn::LoadU(d, a + j * lanes);
  auto guard = op.Begin();
  op.template Fast<kCount>(v, guard);
  if (HWY_LIKELY(op.Common(guard))) {
    VELSIG_FOR_EACH(j, kCount) hn::StoreU(v[j], d, dst + j * lanes);
  } else {
    FullPath<kCount>(d, a, dst, op);
  }
}

template <std::size_t kUnroll, class D, typename T, class Op>
HWY_INLINE void TransformWithCommonPath(D d, T const* a, T* dst, std::size_t n, T pad, Op& op) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t i = 0;
  if (a != dst) {
    // The source stays as it is: results go straight to dst, and a block whose check fails is
    // recomputed from the source.
    constexpr std::size_t kBlock = 2 * kUnroll;
    constexpr std::size_t kStep = Op::kInterleave;
    for (; i + kBlock * lanes <= n; i += kBlock * lanes) {
      auto guard = op.Begin();
      for (std::size_t j = 0; j < kBlock; j += kStep) {
        hn::VFromD<D> v[kStep];
        VELSIG_FOR_EACH(q, kStep) v[q] = hn::LoadU(d, a + i + (j + q) * lanes);
        op.template Fast<kStep>(v, guard);
        VELSIG_FOR_EACH(q, kStep) hn::StoreU(v[q], d, dst + i + (j + q) * lanes);
      }
      if (HWY_UNLIKELY(!op.Common(guard))) FullPath<kBlock>(d, a + i, dst + i, op);
    }
  } else {
    for (; i + kUnroll * lanes <= n; i += kUnroll * lanes) CommonPathBlock<kUnroll>(d, a + i, dst + i, op);
  }
  for (; i + lanes <= n; i += lanes) CommonPathBlock<1>(d, a + i, dst + i, op);
  if (i < n) {
    HWY_ALIGN T buffer[hn::MaxLanes(d)];
    std::fill(buffer, buffer + lanes, pad);
    std::memcpy(buffer, a + i, (n - i) * sizeof(T));
    FullPath<1>(d, buffer, buffer, op);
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
