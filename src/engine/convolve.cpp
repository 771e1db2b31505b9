// Convolution and dot product kernels, compiled for every processor variant, and the FFT
// convolution built on the engine's transforms.
//
// Direct summation runs over the outputs, a vector of them at a time: every output adds its
// products in the order of k, starting from +0, in the vector body and in the scalar edges alike,
// so every variant gives the same bits. FFT convolution is overlap-add: the shorter input's
// transform once, then per block of the longer input a forward transform, the spectral product
// (the complex product of the arithmetic family) and the inverse, scaled by 1/B, added into dst.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/convolve.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>
#define VELSIG_LEND_SSE4  // no blend, rounding or integer step in these kernels
#include "engine/lender.h"  // per variant

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/pass-inl.h"
#include "engine/status.h"

#ifndef VELSIG_ENGINE_CONVOLVE_SHARED
#define VELSIG_ENGINE_CONVOLVE_SHARED
namespace velsig::engine::convolve_detail {
// Partial sums of the dot product: element i goes to partial i mod kPartials<T>, whatever the
// vector width. Enough of them that the widest variant keeps four accumulators in flight.
template <typename T>
constexpr std::size_t kPartials = sizeof(T) == 4 ? 64 : 32;
}  // namespace velsig::engine::convolve_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// ---- Direct summation ------------------------------------------------------------------------

// Output n of short (length ns) with long (length nl), over the k that exist, in order.
template <typename T>
HWY_INLINE T EdgeOutput(T const* HWY_RESTRICT s, std::size_t ns, T const* HWY_RESTRICT l, std::size_t nl,
                        std::size_t n) {
  std::size_t const first = n >= nl ? n - nl + 1 : 0;
  std::size_t const last = std::min(ns - 1, n);
  T acc = T(0);
  for (std::size_t k = first; k <= last; ++k) acc = acc + s[k] * l[n - k];
  return acc;
}

template <typename T>
HWY_INLINE Status Direct(T const* HWY_RESTRICT s, std::size_t ns, T const* HWY_RESTRICT l, std::size_t nl,
                         T* HWY_RESTRICT dst) {
  hn::ScalableTag<T> const d;
  using V = hn::Vec<decltype(d)>;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const out = ns + nl - 1;
  std::size_t n = 0;
  for (; n + 1 < ns; ++n) dst[n] = EdgeOutput(s, ns, l, nl, n);
  // Outputs ns - 1 .. nl - 1 take every k.
  for (; n + 4 * lanes <= nl; n += 4 * lanes) {
    V a0 = hn::Zero(d), a1 = hn::Zero(d), a2 = hn::Zero(d), a3 = hn::Zero(d);
    for (std::size_t k = 0; k < ns; ++k) {
      V const sk = hn::Set(d, s[k]);
      T const* p = l + n - k;
      a0 = hn::Add(a0, hn::Mul(sk, hn::LoadU(d, p)));
      a1 = hn::Add(a1, hn::Mul(sk, hn::LoadU(d, p + lanes)));
      a2 = hn::Add(a2, hn::Mul(sk, hn::LoadU(d, p + 2 * lanes)));
      a3 = hn::Add(a3, hn::Mul(sk, hn::LoadU(d, p + 3 * lanes)));
    }
    hn::StoreU(a0, d, dst + n);
    hn::StoreU(a1, d, dst + n + lanes);
    hn::StoreU(a2, d, dst + n + 2 * lanes);
    hn::StoreU(a3, d, dst + n + 3 * lanes);
  }
  for (; n + lanes <= nl; n += lanes) {
    V a = hn::Zero(d);
    for (std::size_t k = 0; k < ns; ++k) a = hn::Add(a, hn::Mul(hn::Set(d, s[k]), hn::LoadU(d, l + n - k)));
    hn::StoreU(a, d, dst + n);
  }
  for (; n < out; ++n) dst[n] = EdgeOutput(s, ns, l, nl, n);
  return kNoErr;
}

#ifdef VELSIG_LENDER
VELSIG_LEND(DirectF32Kernel);
VELSIG_LEND(DirectF64Kernel);
#else
Status DirectF32Kernel(float const* s, std::size_t ns, float const* l, std::size_t nl, float* dst) {
  return Direct(s, ns, l, nl, dst);
}
Status DirectF64Kernel(double const* s, std::size_t ns, double const* l, std::size_t nl, double* dst) {
  return Direct(s, ns, l, nl, dst);
}
#endif  // VELSIG_LENDER

// ---- Dot product -----------------------------------------------------------------------------

template <typename T>
HWY_INLINE Status Dot(T const* HWY_RESTRICT a, T const* HWY_RESTRICT b, T* HWY_RESTRICT result, std::size_t n) {
  hn::ScalableTag<T> const d;
  using V = hn::Vec<decltype(d)>;
  constexpr std::size_t kPartials = convolve_detail::kPartials<T>;
  constexpr std::size_t kLanes = hn::MaxLanes(decltype(d)());
  static_assert(kPartials % kLanes == 0, "partials must fill whole vectors");
  constexpr std::size_t kVectors = kPartials / kLanes;
  V acc[kVectors];
  for (V& v : acc) v = hn::Zero(d);
  auto const fold = [&](T const* HWY_RESTRICT x, T const* HWY_RESTRICT y) HWY_ATTR {
    for (std::size_t v = 0; v < kVectors; ++v) {
      acc[v] = hn::Add(acc[v], hn::Mul(hn::LoadU(d, x + v * kLanes), hn::LoadU(d, y + v * kLanes)));
    }
  };
  std::size_t i = 0;
  for (; i + kPartials <= n; i += kPartials) fold(a + i, b + i);
  if (i < n) {
    // The rest as one zero-padded group, in every variant alike.
    HWY_ALIGN T x[kPartials] = {};
    HWY_ALIGN T y[kPartials] = {};
    std::memcpy(x, a + i, (n - i) * sizeof(T));
    std::memcpy(y, b + i, (n - i) * sizeof(T));
    fold(x, y);
  }
  *result = pass::SumPairwise(d, acc);
  return kNoErr;
}

#ifdef VELSIG_LENDER
VELSIG_LEND(DotF32Kernel);
VELSIG_LEND(DotF64Kernel);
#else
Status DotF32Kernel(float const* a, float const* b, float* result, std::size_t n) { return Dot(a, b, result, n); }
Status DotF64Kernel(double const* a, double const* b, double* result, std::size_t n) { return Dot(a, b, result, n); }
#endif  // VELSIG_LENDER

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/arith.h"
#include "engine/convolve.h"
#include "engine/fft/fft.h"
#include "engine/memory.h"
#include "engine/operation.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <new>

namespace velsig::engine {

HWY_EXPORT(DirectF32Kernel);
HWY_EXPORT(DirectF64Kernel);
HWY_EXPORT(DotF32Kernel);
HWY_EXPORT(DotF64Kernel);

namespace {

// ---- The plans -------------------------------------------------------------------------------
//
// One process-wide table of real-transform plans (inverse scaled by 1/B), one slot per kind and
// order. A caller that finds its slot empty makes a plan in memory of its own and publishes it
// with one compare-and-swap; a caller that loses the race releases its copy and takes the
// winner's. So no caller ever waits for another, each plan is made once in the common case, the
// table holds at most one plan per kind and order up to kMaxOrder (a few times the largest plan
// used), and the plans are released when the library is unloaded.
constexpr int kMaxOrder = 25;

struct Plan {
  void* memory;
  fft::Spec* spec;
};

class PlanTable {
 public:
  PlanTable() = default;
  PlanTable(PlanTable const&) = delete;
  PlanTable& operator=(PlanTable const&) = delete;
  ~PlanTable() { Release(); }

  // Empties the table; only while no convolution runs.
  void Release() {
    for (auto& kind : slots_) {
      for (auto& slot : kind) {
        Plan* const plan = slot.exchange(nullptr);
        if (plan != nullptr) {
          Free(plan->memory);
          delete plan;
        }
      }
    }
  }

  // The plan for a real transform of `kind` and `order`, or null when it cannot be made.
  fft::Spec const* Get(fft::Kind kind, int order) {
    std::atomic<Plan*>& slot = slots_[kind == fft::Kind::kRealFloat ? 0 : 1][order];
    if (Plan const* plan = slot.load(std::memory_order_acquire)) return plan->spec;
    Plan* made = Make(kind, order);
    if (made == nullptr) return nullptr;
    Plan* expected = nullptr;
    if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
      return made->spec;
    }
    Free(made->memory);
    delete made;
    return expected->spec;
  }

 private:
  static Plan* Make(fft::Kind kind, int order) {
    int32_t spec_size = 0, init_size = 0, work_size = 0;
    if (fft::GetSize(kind, order, fft::kDivInvByN, fft::kAlgHintNone, &spec_size, &init_size, &work_size) != kNoErr) {
      return nullptr;
    }
    AlignedBuffer<uint8_t> memory(MallocArray<uint8_t>(static_cast<uint32_t>(std::max(spec_size, 1))));
    AlignedBuffer<uint8_t> init(MallocArray<uint8_t>(static_cast<uint32_t>(std::max(init_size, 1))));
    if (!memory || !init) return nullptr;
    fft::Spec* spec = nullptr;
    if (fft::Setup(kind, &spec, order, fft::kDivInvByN, fft::kAlgHintNone, memory.get(), init.get()) != kNoErr) {
      return nullptr;
    }
    return new (std::nothrow) Plan{memory.release(), spec};
  }

  std::atomic<Plan*> slots_[2][kMaxOrder + 1] = {};
};

PlanTable& Plans() {
  static PlanTable table;
  return table;
}

// ---- The choice of method --------------------------------------------------------------------
//
// Estimated costs in nanoseconds on a current x86 core, the same for both precisions (both scale
// alike) and for every variant, so that the choice, and with it the work-buffer size, depends on
// the lengths alone. The outputs at the two ends, where the shorter input only partly overlaps the
// longer, are summed one by one; a transform costs more per point once it leaves the caches.
constexpr double kDirectPerProduct = 0.025;
constexpr double kEdgePerProduct = 0.6;
constexpr double kTransformPerPointStage = 0.05;  // per point and per log2 of the length, in cache
constexpr double kTransformGrowth = 0.01;         // added per order above kCachedOrder
constexpr int kCachedOrder = 15;
constexpr double kBlockPerPoint = 0.3;            // copy, padding, spectral product, overlap-add

struct Method {
  int order;  // 0: direct summation; otherwise log2 of the block transform
};

int CeilLog2(uint64_t n) {
  int b = 0;
  while ((uint64_t{1} << b) < n) ++b;
  return b;
}

// Direct summation when the output is short or the shorter input has fewer than 32 elements;
// otherwise the cheapest of direct summation and overlap-add with every block length from twice
// the shorter input to the whole output.
Method Choose(uint64_t ns, uint64_t nl) {
  uint64_t const out = ns + nl - 1;
  if (out < 150 || ns < 32) return {0};
  double const edges = static_cast<double>(ns) * static_cast<double>(ns - 1);
  double best = kDirectPerProduct * static_cast<double>(ns) * static_cast<double>(nl - ns + 1) + kEdgePerProduct * edges;
  Method method{0};
  int const first = std::max(CeilLog2(2 * ns), 4);
  int const last = std::min(CeilLog2(out), kMaxOrder);
  for (int order = first; order <= last; ++order) {
    double const points = std::ldexp(1.0, order);
    double const step = points - static_cast<double>(ns) + 1;
    double const blocks = std::ceil(static_cast<double>(nl) / step);
    double const per_stage = kTransformPerPointStage + kTransformGrowth * std::max(0, order - kCachedOrder);
    double const transform = per_stage * points * order;
    double const cost = transform + blocks * (2 * transform + kBlockPerPoint * points);
    if (cost < best) {
      best = cost;
      method = {order};
    }
  }
  return method;
}

constexpr int64_t kDirectElements = 16;

// Regions of the work buffer for a block transform of 2^order points: the shorter input's
// spectrum, the block, and the transforms' scratch, each on a 64-byte boundary.
template <typename T>
struct Regions {
  T* kernel;
  T* block;
  uint8_t* scratch;
};

template <typename T>
constexpr fft::Kind RealKind() {
  return sizeof(T) == 4 ? fft::Kind::kRealFloat : fft::Kind::kRealDouble;
}

// Elements of T the FFT method needs at `order`, or -1 when the size query refuses.
template <typename T>
int64_t FftElements(int order) {
  int32_t spec_size = 0, init_size = 0, work_size = 0;
  if (fft::GetSize(RealKind<T>(), order, fft::kDivInvByN, fft::kAlgHintNone, &spec_size, &init_size, &work_size) !=
      kNoErr) {
    return -1;
  }
  int64_t const points = int64_t{1} << order;
  int64_t const align = 64 / sizeof(T);
  int64_t const scratch = (static_cast<int64_t>(work_size) + sizeof(T) - 1) / sizeof(T);
  return 2 * (points + 2) + scratch + 3 * align;
}

template <typename T>
Regions<T> Carve(T* work, int order) {
  int64_t const points = int64_t{1} << order;
  auto const align = [](T* p) {
    auto const a = reinterpret_cast<uintptr_t>(p);
    uintptr_t const up = (a + 63) & ~uintptr_t{63};
    return p + (up - a) / sizeof(T);  // a work buffer of T is aligned to T at least
  };
  T* const kernel = align(work);
  T* const block = align(kernel + points + 2);
  T* const scratch = align(block + points + 2);
  return {kernel, block, reinterpret_cast<uint8_t*>(scratch)};
}

Status Forward(float* x, fft::Spec const* spec, uint8_t* scratch) { return fft::FwdRealFloat(x, x, spec, scratch); }
Status Forward(double* x, fft::Spec const* spec, uint8_t* scratch) { return fft::FwdRealDouble(x, x, spec, scratch); }
Status Inverse(float* x, fft::Spec const* spec, uint8_t* scratch) { return fft::InvRealFloat(x, x, spec, scratch); }
Status Inverse(double* x, fft::Spec const* spec, uint8_t* scratch) { return fft::InvRealDouble(x, x, spec, scratch); }

// Overlap-add with blocks of 2^order - ns + 1 elements of the longer input; false (nothing
// written) when the plan cannot be made.
template <typename T>
bool OverlapAdd(T const* s, std::size_t ns, T const* l, std::size_t nl, T* dst, T* work, int order) {
  fft::Spec const* const spec = Plans().Get(RealKind<T>(), order);
  if (spec == nullptr) return false;
  std::size_t const points = std::size_t{1} << order;
  std::size_t const pairs = points / 2 + 1;
  std::size_t const step = points - ns + 1;
  Regions<T> const r = Carve(work, order);
  std::copy(s, s + ns, r.kernel);
  std::fill(r.kernel + ns, r.kernel + points, T(0));
  Forward(r.kernel, spec, r.scratch);
  for (std::size_t start = 0; start < nl; start += step) {
    std::size_t const count = std::min(step, nl - start);
    std::copy(l + start, l + start + count, r.block);
    std::fill(r.block + count, r.block + points, T(0));
    Forward(r.block, spec, r.scratch);
    ComplexMul(r.block, r.kernel, r.block, static_cast<int32_t>(pairs));
    Inverse(r.block, spec, r.scratch);
    // The first ns - 1 outputs overlap the previous block's tail; the others are new.
    std::size_t const produced = count + ns - 1;
    std::size_t const overlap = start == 0 ? 0 : ns - 1;
    T* const out = dst + start;
    for (std::size_t i = 0; i < overlap; ++i) out[i] = out[i] + r.block[i];
    std::copy(r.block + overlap, r.block + produced, out + overlap);
  }
  return true;
}

template <typename T, typename Kernel, std::size_t kVariants>
Status ConvolveWith(Kernel const (&direct)[kVariants], T const* src1, int32_t len1, T const* src2, int32_t len2,
                    T* dst, T* work) {
  if (Status const s = CheckPointers(src1, src2, dst, work)) return s;
  if (len1 <= 0 || len2 <= 0) return kSizeErr;
  bool const first_shorter = len1 <= len2;
  T const* const s = first_shorter ? src1 : src2;
  T const* const l = first_shorter ? src2 : src1;
  auto const ns = static_cast<std::size_t>(first_shorter ? len1 : len2);
  auto const nl = static_cast<std::size_t>(first_shorter ? len2 : len1);
  Method const method = Choose(ns, nl);
  if (method.order != 0 && OverlapAdd(s, ns, l, nl, dst, work, method.order)) return kNoErr;
  return Dispatch(direct, s, ns, l, nl, dst);
}

}  // namespace

Status ConvolveWorkElements(int32_t len1, int32_t len2, int64_t* elements) {
  if (Status const s = CheckPointers(elements)) return s;
  if (len1 <= 0 || len2 <= 0) return kSizeErr;
  uint64_t const ns = static_cast<uint64_t>(std::min(len1, len2));
  uint64_t const nl = static_cast<uint64_t>(std::max(len1, len2));
  Method const method = Choose(ns, nl);
  int64_t count = kDirectElements;
  if (method.order != 0) count = std::max({count, FftElements<float>(method.order), FftElements<double>(method.order)});
  *elements = count;
  return kNoErr;
}

Status Convolve(float const* src1, int32_t len1, float const* src2, int32_t len2, float* dst, float* work) {
  return ConvolveWith(VELSIG_KERNEL(DirectF32Kernel), src1, len1, src2, len2, dst, work);
}
Status Convolve(double const* src1, int32_t len1, double const* src2, int32_t len2, double* dst, double* work) {
  return ConvolveWith(VELSIG_KERNEL(DirectF64Kernel), src1, len1, src2, len2, dst, work);
}

Status DotProduct(float const* a, float const* b, int32_t length, float* result) {
  return Run(VELSIG_KERNEL(DotF32Kernel), length, a, b, result);
}
Status DotProduct(double const* a, double const* b, int32_t length, double* result) {
  return Run(VELSIG_KERNEL(DotF64Kernel), length, a, b, result);
}

namespace testing {
void ReleaseConvolutionPlans() { Plans().Release(); }

int ConvolveMethod(int32_t len1, int32_t len2) {
  if (len1 <= 0 || len2 <= 0) return 0;
  return Choose(static_cast<uint64_t>(std::min(len1, len2)), static_cast<uint64_t>(std::max(len1, len2))).order;
}
}  // namespace testing

}  // namespace velsig::engine
#endif  // HWY_ONCE
