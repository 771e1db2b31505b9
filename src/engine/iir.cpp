// IIR filtering kernels, compiled for every processor variant, and the states they run on.
//
// Direct form: the delay line is updated as whole vectors per sample, d[j] for every j in the
// lanes at once, each lane doing the scalar steps b[j+1] x - a[j+1] y + d[j+1]; up to four
// vectors stay in registers, the shift of d by one lane made by a lane permutation. Longer
// delay lines are updated in place in memory.
//
// Cascade: the sections run in the lanes of a pipeline of vectors. At step t, section k works on
// sample t - k, fed by the output section k - 1 gave one step before: the lanes shift up by one
// each step, the new sample entering below the first section, the last section's output leaving
// from the top. So each section does exactly the scalar arithmetic of its sample, and a step costs
// the latency of one section however many sections share it. During the first and the last steps
// of a call the lanes with no sample yet, or none left, keep their delay values unchanged.
// When the sections fill every lane of the K vectors, they are dealt to the vectors in turn
// (section k in lane k / K of vector k % K): each vector's input is then the previous vector's
// output as it stands, and only the first vector's input moves by a lane, so one permutation per
// step, not one per vector, sits on the path from a section's output to the next one's.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/iir.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>
#include "engine/lender.h"  // per variant

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/pass-inl.h"
#include "engine/status.h"

#ifndef VELSIG_ENGINE_IIR_VIEWS_
#define VELSIG_ENGINE_IIR_VIEWS_
namespace velsig::engine::iir {

// Largest vector of any variant, in elements: the padding of the direct form's arrays.
template <typename T>
constexpr std::size_t kMaxLanes = 64 / sizeof(T);

// Direct form of `order`: b[j] and a[j] hold b[j+1] and a[j+1] (divided by a0), zero past the
// order; d the delay line, followed by -0 (which added to any value leaves it as it is) up to
// `padded` + kMaxLanes elements.
template <typename T>
struct Direct {
  T b0;
  T const* b;
  T const* a;
  T* d;
  std::size_t order;
};

// Cascade: per section b0, b1, b2, a1, a2 (divided by a0); d holds d0, d1 per section.
template <typename T>
struct Cascade {
  T const* coef;
  T* d;
  std::size_t sections;
};

}  // namespace velsig::engine::iir
#endif

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Lane i of the result holds lane i + kBy of v (kBy = 1) or lane i - 1 (kBy = -1), cyclically.
template <int kBy, class D>
HWY_INLINE hn::Vec<D> Rotate(D d, hn::Vec<D> v) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  if constexpr (kLanes == 1) {
    (void)d;
    return v;
#if HWY_TARGET != HWY_SCALAR
  } else if constexpr (kLanes * sizeof(hn::TFromD<D>) == 16 && sizeof(hn::TFromD<D>) == 8) {
    // One 128-bit vector: shuffles with the lanes in the instruction.
    return hn::Shuffle01(v);
  } else if constexpr (kLanes * sizeof(hn::TFromD<D>) == 16 && sizeof(hn::TFromD<D>) == 4) {
    if constexpr (kBy == 1) {
      return hn::Shuffle0321(v);
    } else {
      return hn::Shuffle2103(v);
    }
#endif
  } else {
    using TI = hwy::MakeSigned<hn::TFromD<D>>;
    std::size_t const lanes = hn::Lanes(d);
    HWY_ALIGN TI index[kLanes];
    for (std::size_t i = 0; i < lanes; ++i) index[i] = static_cast<TI>((i + lanes + kBy) % lanes);
    return hn::TableLookupLanes(v, hn::SetTableIndices(d, index));
  }
}

// The lanes of `v` one up, lane 0 taking the top lane of `below`. With 128-bit vectors, one
// shuffle of the two, where a rotation and a blend would take two steps; for double, the
// floating-point shuffle, which feeds the multiplications without a move between domains.
template <class D>
HWY_INLINE hn::Vec<D> ShiftUpFrom(D d, hn::Vec<D> v, hn::Vec<D> below) {
#if HWY_TARGET != HWY_SCALAR
  if constexpr (hn::MaxLanes(D()) * sizeof(hn::TFromD<D>) == 16 && sizeof(hn::TFromD<D>) == 8) {
    return hn::Vec<D>{_mm_shuffle_pd(below.raw, v.raw, 1)};
  } else if constexpr (hn::MaxLanes(D()) * sizeof(hn::TFromD<D>) == 16) {
    return hn::CombineShiftRightBytes<16 - sizeof(hn::TFromD<D>)>(d, v, below);
  }
#endif
  return hn::IfThenElse(hn::FirstN(d, 1), Rotate<-1>(d, below), Rotate<-1>(d, v));
}

// The lanes of `v` one up, lane 0 taking x.
template <class D>
HWY_INLINE hn::Vec<D> EnterBelow(D d, hn::Vec<D> v, hn::TFromD<D> x) {
  if constexpr (hn::MaxLanes(D()) == 1) {
    (void)v;
    return hn::Set(d, x);
  }
#if HWY_TARGET != HWY_SCALAR
  if constexpr (hn::MaxLanes(D()) * sizeof(hn::TFromD<D>) == 16 && sizeof(hn::TFromD<D>) == 8) {
    return hn::InterleaveLower(hn::Set(d, x), v);
  }
#endif
  return ShiftUpFrom(d, v, hn::Set(d, x));
}

// ---- Direct form ----------------------------------------------------------------------------------

template <std::size_t V, class D, typename T>
HWY_NOINLINE void DirectInRegisters(D d, iir::Direct<T> const& f, T const* src, T* dst, std::size_t n) {
  using Vec = hn::Vec<D>;
  std::size_t const lanes = hn::Lanes(d);
  Vec b[V], a[V], dl[V], next[V];
  VELSIG_FOR_EACH(v, V) {
    b[v] = hn::LoadU(d, f.b + v * lanes);
    a[v] = hn::LoadU(d, f.a + v * lanes);
    dl[v] = hn::LoadU(d, f.d + v * lanes);
  }
  Vec const negative_zero = hn::Set(d, T(-0.0));
  auto const top = hn::Not(hn::FirstN(d, lanes - 1));
  auto const valid = hn::FirstN(d, f.order - (V - 1) * lanes);
  T const b0 = f.b0;
  for (std::size_t i = 0; i < n; ++i) {
    T const x = src[i];
    T const y = b0 * x + hn::GetLane(dl[0]);
    // d[j + 1] in lane j: each vector moved down a lane, the next one's first lane on top.
    VELSIG_FOR_EACH(v, V) next[v] = Rotate<1>(d, dl[v]);
    VELSIG_FOR_EACH(v, V) next[v] = hn::IfThenElse(top, v + 1 < V ? next[v + 1] : negative_zero, next[v]);
    Vec const xv = hn::Set(d, x);
    Vec const yv = hn::Set(d, y);
    VELSIG_FOR_EACH(v, V) dl[v] = hn::Add(hn::Sub(hn::Mul(b[v], xv), hn::Mul(a[v], yv)), next[v]);
    dl[V - 1] = hn::IfThenElse(valid, dl[V - 1], negative_zero);
    dst[i] = y;
  }
  VELSIG_FOR_EACH(v, V) hn::StoreU(dl[v], d, f.d + v * lanes);
}

template <class D, typename T>
HWY_NOINLINE void DirectInMemory(D d, iir::Direct<T> const& f, T const* src, T* dst, std::size_t n) {
  using Vec = hn::Vec<D>;
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const vectors = (f.order + lanes - 1) / lanes;
  Vec const negative_zero = hn::Set(d, T(-0.0));
  auto const valid = hn::FirstN(d, f.order - (vectors - 1) * lanes);
  T* const dl = f.d;
  for (std::size_t i = 0; i < n; ++i) {
    T const x = src[i];
    T const y = f.b0 * x + dl[0];
    Vec const xv = hn::Set(d, x);
    Vec const yv = hn::Set(d, y);
    // Ascending, so that each vector reads d[j + 1] before the next one overwrites it.
    for (std::size_t v = 0; v + 1 < vectors; ++v) {
      std::size_t const j = v * lanes;
      Vec const t = hn::Sub(hn::Mul(hn::LoadU(d, f.b + j), xv), hn::Mul(hn::LoadU(d, f.a + j), yv));
      hn::StoreU(hn::Add(t, hn::LoadU(d, dl + j + 1)), d, dl + j);
    }
    std::size_t const j = (vectors - 1) * lanes;
    Vec const t = hn::Sub(hn::Mul(hn::LoadU(d, f.b + j), xv), hn::Mul(hn::LoadU(d, f.a + j), yv));
    hn::StoreU(hn::IfThenElse(valid, hn::Add(t, hn::LoadU(d, dl + j + 1)), negative_zero), d, dl + j);
    dst[i] = y;
  }
}

template <typename T>
HWY_INLINE Status DirectForm(iir::Direct<T> const* f, T const* src, T* dst, std::size_t n) {
  hn::ScalableTag<T> const d;
  std::size_t const vectors = (f->order + hn::Lanes(d) - 1) / hn::Lanes(d);
  switch (vectors) {
    case 1: DirectInRegisters<1>(d, *f, src, dst, n); break;
    case 2: DirectInRegisters<2>(d, *f, src, dst, n); break;
    case 3: DirectInRegisters<3>(d, *f, src, dst, n); break;
    case 4: DirectInRegisters<4>(d, *f, src, dst, n); break;
    default: DirectInMemory(d, *f, src, dst, n); break;
  }
  return kNoErr;
}

// ---- Cascade ----------------------------------------------------------------------------------------

// The lanes j of a vector, whose lane j holds section base + j stride, that hold the sections
// [from, to).
template <class D>
HWY_INLINE hn::Mask<D> LaneRange(D d, int64_t from, int64_t to, int64_t base, int64_t stride) {
  int64_t const lanes = static_cast<int64_t>(hn::Lanes(d));
  auto const below = [&](int64_t end) {
    int64_t const ahead = end - base;  // lanes j < ceil(ahead / stride)
    int64_t const count = ahead > 0 ? (ahead + stride - 1) / stride : 0;
    return hn::FirstN(d, static_cast<std::size_t>(std::min(count, lanes)));
  };
  return hn::AndNot(below(from), below(to));
}

// `sections` (at most K vectors of them) sections over n samples from src into dst. Either the
// sections fill the K vectors, dealt in turn (kDealt), or they take the top lanes of the K
// vectors in order, the lanes below the first section idle, their coefficients and delay values
// zero. Either way the last section sits in the top lane of the last vector, and its output
// moves to lane 0 with the step's rotation.
template <std::size_t K, bool kDealt, class D, typename T>
HWY_NOINLINE void CascadePipeline(D d, T const* coef, T* state, std::size_t sections, T const* src, T* dst,
                                  std::size_t n) {
  using Vec = hn::Vec<D>;
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const pad = K * lanes - sections;
  auto const place = [&](std::size_t k) { return kDealt ? k % K * lanes + k / K : pad + k; };
  HWY_ALIGN T lane[7][K * kLanes] = {};
  for (std::size_t k = 0; k < sections; ++k) {
    for (std::size_t c = 0; c < 5; ++c) lane[c][place(k)] = coef[5 * k + c];
    lane[5][place(k)] = state[2 * k];
    lane[6][place(k)] = state[2 * k + 1];
  }
  Vec b0[K], b1[K], b2[K], a1[K], a2[K], d0[K], d1[K], y[K], in[K];
  VELSIG_FOR_EACH(v, K) {
    b0[v] = hn::Load(d, lane[0] + v * lanes);
    b1[v] = hn::Load(d, lane[1] + v * lanes);
    b2[v] = hn::Load(d, lane[2] + v * lanes);
    a1[v] = hn::Load(d, lane[3] + v * lanes);
    a2[v] = hn::Load(d, lane[4] + v * lanes);
    d0[v] = hn::Load(d, lane[5] + v * lanes);
    d1[v] = hn::Load(d, lane[6] + v * lanes);
    y[v] = hn::Zero(d);
  }
  // Lane j of vector v holds section base(v) + j stride.
  int64_t const stride = kDealt ? static_cast<int64_t>(K) : 1;
  auto const base = [&](std::size_t v) {
    return kDealt ? static_cast<int64_t>(v) : static_cast<int64_t>(v * lanes) - static_cast<int64_t>(pad);
  };
  auto const entry = LaneRange(d, 0, 1, base(0), stride);
  std::size_t const depth = sections - 1;  // steps from a sample's entry to its exit
  int64_t const count = static_cast<int64_t>(n);
  // One step: every section takes the output of the one before it, the first the sample x.
  auto const step = [&](T x, int64_t t, auto steady) HWY_ATTR {
    if (t > static_cast<int64_t>(depth)) dst[t - 1 - depth] = hn::GetLane(Rotate<-1>(d, y[K - 1]));
    if constexpr (kDealt) {
      for (std::size_t v = K - 1; v > 0; --v) in[v] = y[v - 1];
      in[0] = EnterBelow(d, y[K - 1], x);
    } else {
      for (std::size_t v = K - 1; v > 0; --v) in[v] = ShiftUpFrom(d, y[v], y[v - 1]);
      in[0] = hn::IfThenElse(entry, hn::Set(d, x), Rotate<-1>(d, y[0]));
    }
    VELSIG_FOR_EACH(v, K) {
      y[v] = hn::Add(hn::Mul(b0[v], in[v]), d0[v]);
      Vec const new_d0 = hn::Add(hn::Sub(hn::Mul(b1[v], in[v]), hn::Mul(a1[v], y[v])), d1[v]);
      Vec const new_d1 = hn::Sub(hn::Mul(b2[v], in[v]), hn::Mul(a2[v], y[v]));
      if constexpr (decltype(steady)::value) {
        d0[v] = new_d0;
        d1[v] = new_d1;
      } else {
        // Section k holds a sample of this call at step t when t - n < k <= t.
        auto const busy = LaneRange(d, t - count + 1, t + 1, base(v), stride);
        d0[v] = hn::IfThenElse(busy, new_d0, d0[v]);
        d1[v] = hn::IfThenElse(busy, new_d1, d1[v]);
      }
    }
  };
  int64_t const steps = count + static_cast<int64_t>(depth);
  int64_t const steady_from = static_cast<int64_t>(depth);
  int64_t t = 0;
  std::false_type const filling;
  std::true_type const steady;
  for (; t < std::min(steady_from, count); ++t) step(src[t], t, filling);
  for (; t < count; ++t) step(src[t], t, steady);
  for (; t < steps; ++t) step(T(0), t, filling);
  VELSIG_FOR_EACH(v, K) in[v] = Rotate<-1>(d, y[v]);
  dst[n - 1] = hn::GetLane(in[K - 1]);

  VELSIG_FOR_EACH(v, K) {
    hn::Store(d0[v], d, lane[5] + v * lanes);
    hn::Store(d1[v], d, lane[6] + v * lanes);
  }
  for (std::size_t k = 0; k < sections; ++k) {
    state[2 * k] = lane[5][place(k)];
    state[2 * k + 1] = lane[6][place(k)];
  }
}

template <std::size_t K, class D, typename T>
HWY_INLINE void CascadeVectors(bool dealt, D d, T const* coef, T* state, std::size_t sections, T const* src, T* dst,
                               std::size_t n) {
  if (dealt) {
    CascadePipeline<K, true>(d, coef, state, sections, src, dst, n);
  } else {
    CascadePipeline<K, false>(d, coef, state, sections, src, dst, n);
  }
}

template <std::size_t kMaxVectors, class D, typename T>
HWY_INLINE void CascadeGroups(D d, iir::Cascade<T> const& f, T const* src, T* dst, std::size_t n) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t const group = kMaxVectors * lanes;
  T const* in = src;
  for (std::size_t s = 0; s < f.sections; s += group, in = dst) {
    std::size_t const g = std::min(group, f.sections - s);
    T const* const coef = f.coef + 5 * s;
    T* const state = f.d + 2 * s;
    bool const dealt = g % lanes == 0;
    switch ((g + lanes - 1) / lanes) {
      case 1: CascadeVectors<1>(dealt, d, coef, state, g, in, dst, n); break;
      case 2: CascadeVectors<2>(dealt, d, coef, state, g, in, dst, n); break;
      case 3: CascadeVectors<3>(dealt, d, coef, state, g, in, dst, n); break;
      default: CascadeVectors<4>(dealt, d, coef, state, g, in, dst, n); break;
    }
  }
}

template <typename T>
HWY_INLINE Status CascadeForm(iir::Cascade<T> const* f, T const* src, T* dst, std::size_t n) {
  // The narrowest vectors that hold the sections in four: a step's latency does not grow with the
  // width, but a wide permutation takes longer than a narrow one. One section runs alone, one
  // lane wide.
  using Narrow = hn::CappedTag<T, 16 / sizeof(T)>;
  if (f->sections == 1) {
    CascadePipeline<1, true>(hn::CappedTag<T, 1>(), f->coef, f->d, 1, src, dst, n);
  } else if (f->sections <= 4 * hn::Lanes(Narrow())) {
    CascadeGroups<4>(Narrow(), *f, src, dst, n);
  } else {
    CascadeGroups<4>(hn::ScalableTag<T>(), *f, src, dst, n);
  }
  return kNoErr;
}

// ---- Kernels ----------------------------------------------------------------------------------------

#ifdef VELSIG_LENDER
VELSIG_LEND(IirDirectF32Kernel);
VELSIG_LEND(IirDirectF64Kernel);
VELSIG_LEND(IirCascadeF32Kernel);
VELSIG_LEND(IirCascadeF64Kernel);
#else
Status IirDirectF32Kernel(iir::Direct<float> const* f, float const* src, float* dst, std::size_t n) {
  return DirectForm(f, src, dst, n);
}
Status IirDirectF64Kernel(iir::Direct<double> const* f, double const* src, double* dst, std::size_t n) {
  return DirectForm(f, src, dst, n);
}
Status IirCascadeF32Kernel(iir::Cascade<float> const* f, float const* src, float* dst, std::size_t n) {
  return CascadeForm(f, src, dst, n);
}
Status IirCascadeF64Kernel(iir::Cascade<double> const* f, double const* src, double* dst, std::size_t n) {
  return CascadeForm(f, src, dst, n);
}
#endif  // VELSIG_LENDER

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/iir.h"
#include "engine/memory.h"
#include "engine/operation.h"

#include <cstring>

namespace velsig::engine {

HWY_EXPORT(IirDirectF32Kernel);
HWY_EXPORT(IirDirectF64Kernel);
HWY_EXPORT(IirCascadeF32Kernel);
HWY_EXPORT(IirCascadeF64Kernel);

constexpr uint32_t kIirTag = 0x49495231;  // "IIR1"

template <typename T>
struct IirState {
  uint32_t tag;
  bool cascade;
  iir::Direct<T> direct;
  iir::Cascade<T> biquad;
};

namespace {

constexpr uint64_t kHeaderBytes = 128;

template <typename T>
uint64_t DirectPadded(uint64_t order) {
  return (order + iir::kMaxLanes<T> - 1) / iir::kMaxLanes<T> * iir::kMaxLanes<T>;
}

// Header, then the arrays, each starting on a 64-byte boundary.
template <typename T>
uint64_t DirectBytes(uint64_t order) {
  uint64_t const padded = DirectPadded<T>(order);
  return kBlockAlignment + kHeaderBytes + (3 * padded + iir::kMaxLanes<T>) * sizeof(T);
}
template <typename T>
uint64_t CascadeBytes(uint64_t sections) {
  return kBlockAlignment + kHeaderBytes + (5 * sections + 2 * sections + iir::kMaxLanes<T>) * sizeof(T);
}

Status SizeOrRefuse(int32_t n, uint64_t bytes, int32_t* out) {
  if (out == nullptr) return kNullPtrErr;
  if (n <= 0 || bytes >= kBlockSizeLimit) return kSizeErr;
  *out = static_cast<int32_t>(bytes);
  return kNoErr;
}

uint8_t* AlignUp(uint8_t* p) {
  auto const address = reinterpret_cast<uintptr_t>(p);
  return p + (kBlockAlignment - address % kBlockAlignment) % kBlockAlignment;
}

template <typename T>
void LoadDelay(T* d, std::size_t count, T const* dly) {
  if (dly != nullptr) {
    std::memmove(d, dly, count * sizeof(T));
  } else {
    for (std::size_t j = 0; j < count; ++j) d[j] = T(0);
  }
}

template <typename T>
std::size_t DelayCount(IirState<T> const& s) {
  return s.cascade ? 2 * s.biquad.sections : s.direct.order;
}

}  // namespace

template <typename T>
Status IirGetStateSize(int32_t order, int32_t* bytes) {
  return SizeOrRefuse(order, order > 0 ? DirectBytes<T>(static_cast<uint64_t>(order)) : 0, bytes);
}
template <typename T>
Status IirGetStateSizeBiQuad(int32_t sections, int32_t* bytes) {
  return SizeOrRefuse(sections, sections > 0 ? CascadeBytes<T>(static_cast<uint64_t>(sections)) : 0, bytes);
}

template <typename T>
Status IirSetup(IirState<T>** state, T const* taps, int32_t order, T const* dly, uint8_t* memory) {
  if (state == nullptr || taps == nullptr || memory == nullptr) return kNullPtrErr;
  if (order <= 0 || DirectBytes<T>(static_cast<uint64_t>(order)) >= kBlockSizeLimit) return kSizeErr;
  std::size_t const n = static_cast<std::size_t>(order);
  T const a0 = taps[n + 1];
  if (a0 == T(0)) return kDivByZeroErr;
  std::size_t const padded = static_cast<std::size_t>(DirectPadded<T>(n));
  uint8_t* const base = AlignUp(memory);
  auto* const s = reinterpret_cast<IirState<T>*>(base);
  T* const b = reinterpret_cast<T*>(base + kHeaderBytes);
  T* const a = b + padded;
  T* const d = a + padded;
  // The delay line first: dly may be what a previous call read out of this very state.
  for (std::size_t j = n; j < padded + iir::kMaxLanes<T>; ++j) d[j] = T(-0.0);
  LoadDelay(d, n, dly);
  for (std::size_t j = 0; j < padded; ++j) {
    b[j] = j < n ? taps[j + 1] / a0 : T(0);
    a[j] = j < n ? taps[n + 2 + j] / a0 : T(0);
  }
  s->tag = kIirTag;
  s->cascade = false;
  s->direct = iir::Direct<T>{taps[0] / a0, b, a, d, n};
  s->biquad = iir::Cascade<T>{nullptr, nullptr, 0};
  *state = s;
  return kNoErr;
}

template <typename T>
Status IirSetupBiQuad(IirState<T>** state, T const* taps, int32_t sections, T const* dly, uint8_t* memory) {
  if (state == nullptr || taps == nullptr || memory == nullptr) return kNullPtrErr;
  if (sections <= 0 || CascadeBytes<T>(static_cast<uint64_t>(sections)) >= kBlockSizeLimit) return kSizeErr;
  std::size_t const n = static_cast<std::size_t>(sections);
  for (std::size_t k = 0; k < n; ++k) {
    if (taps[6 * k + 3] == T(0)) return kDivByZeroErr;
    if (taps[6 * k] == T(0)) return kDivByZeroErr;
  }
  uint8_t* const base = AlignUp(memory);
  auto* const s = reinterpret_cast<IirState<T>*>(base);
  T* const coef = reinterpret_cast<T*>(base + kHeaderBytes);
  T* const d = coef + 5 * n;
  LoadDelay(d, 2 * n, dly);
  for (std::size_t k = 0; k < n; ++k) {
    T const* const t = taps + 6 * k;
    T const a0 = t[3];
    T* const c = coef + 5 * k;
    c[0] = t[0] / a0;
    c[1] = t[1] / a0;
    c[2] = t[2] / a0;
    c[3] = t[4] / a0;
    c[4] = t[5] / a0;
  }
  s->tag = kIirTag;
  s->cascade = true;
  s->direct = iir::Direct<T>{T(0), nullptr, nullptr, nullptr, 0};
  s->biquad = iir::Cascade<T>{coef, d, n};
  *state = s;
  return kNoErr;
}

template <typename T, typename DirectTable, typename CascadeTable>
Status RunIir(DirectTable const& direct, CascadeTable const& cascade, T const* src, T* dst, int32_t count,
              IirState<T>* state) {
  if (Status const s = CheckArguments(count, src, dst, state)) return s;
  if (state->tag != kIirTag) return kContextMatchErr;
  if (state->cascade) return Dispatch(cascade, &state->biquad, src, dst, static_cast<std::size_t>(count));
  return Dispatch(direct, &state->direct, src, dst, static_cast<std::size_t>(count));
}

Status Iir(float const* src, float* dst, int32_t count, IirState<float>* state) {
  return RunIir(VELSIG_KERNEL(IirDirectF32Kernel), VELSIG_KERNEL(IirCascadeF32Kernel), src, dst, count, state);
}
Status Iir(double const* src, double* dst, int32_t count, IirState<double>* state) {
  return RunIir(VELSIG_KERNEL(IirDirectF64Kernel), VELSIG_KERNEL(IirCascadeF64Kernel), src, dst, count, state);
}

template <typename T>
Status IirGetDlyLine(IirState<T> const* state, T* dly) {
  if (state == nullptr || dly == nullptr) return kNullPtrErr;
  if (state->tag != kIirTag) return kContextMatchErr;
  T const* const d = state->cascade ? state->biquad.d : state->direct.d;
  std::memmove(dly, d, DelayCount(*state) * sizeof(T));
  return kNoErr;
}

template <typename T>
Status IirSetDlyLine(IirState<T>* state, T const* dly) {
  if (state == nullptr) return kNullPtrErr;
  if (state->tag != kIirTag) return kContextMatchErr;
  LoadDelay(state->cascade ? state->biquad.d : state->direct.d, DelayCount(*state), dly);
  return kNoErr;
}

#define VELSIG_IIR_INSTANCES(T)                                                                          \
  template Status IirGetStateSize<T>(int32_t, int32_t*);                                                 \
  template Status IirGetStateSizeBiQuad<T>(int32_t, int32_t*);                                           \
  template Status IirSetup<T>(IirState<T>**, T const*, int32_t, T const*, uint8_t*);                     \
  template Status IirSetupBiQuad<T>(IirState<T>**, T const*, int32_t, T const*, uint8_t*);               \
  template Status IirGetDlyLine<T>(IirState<T> const*, T*);                                              \
  template Status IirSetDlyLine<T>(IirState<T>*, T const*);
VELSIG_IIR_INSTANCES(float)
VELSIG_IIR_INSTANCES(double)
#undef VELSIG_IIR_INSTANCES

}  // namespace velsig::engine
#endif  // HWY_ONCE
