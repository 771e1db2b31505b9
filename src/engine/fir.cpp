// FIR filtering: the windowed dot products, compiled for every processor variant, and the
// single-rate filter built on them.
//
// A block of outputs is computed side by side, one output per lane, kTile vectors at a time so
// that the additions of independent outputs overlap: for each tap, the tap is broadcast, the
// window of every output in the tile is loaded at that tap's position, multiplied and added to
// the output's sum. The taps are taken in blocks of kTapBlock and the outputs in chunks of
// kOutputChunk, the sums of a chunk waiting in the destination between tap blocks, so a long
// filter's taps and the window they meet stay in the first-level cache. Each output's sum runs
// over its taps in order whatever the tile, block, chunk or lane it falls in: the outputs that
// fill no whole vector are computed in the low lanes of one more, by the very same steps.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fir.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>
#define VELSIG_LEND_SSE4  // no blend, rounding or integer step in these kernels
#include "engine/lender.h"  // per variant

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/fir.h"
#include "engine/pass-inl.h"
#include "engine/status.h"

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

constexpr std::size_t kTile = 8;            // vectors of outputs per step
constexpr std::size_t kTapBlock = 512;      // taps per pass over a chunk of outputs
constexpr std::size_t kOutputChunk = 1024;  // outputs whose sums wait in the destination

// The window of tap j starts at base + j.
struct Contiguous {
  HWY_INLINE std::ptrdiff_t operator()(std::size_t j) const { return static_cast<std::ptrdiff_t>(j); }
};
// ... or at base + offsets[j].
struct Table {
  int32_t const* offsets;
  HWY_INLINE std::ptrdiff_t operator()(std::size_t j) const { return offsets[j]; }
};

// out[0 .. K lanes) of the sums over taps [j, end): started from the first product when `start`,
// otherwise continued from the partial sums in out.
template <std::size_t K, class D, typename T, class Offset>
HWY_INLINE void DotTile(D d, T const* HWY_RESTRICT coef, Offset const& offset, std::size_t j, std::size_t end,
                        T const* base, T* out, bool start) {
  using V = hn::Vec<D>;
  std::size_t const lanes = hn::Lanes(d);
  V acc[K];
  if (start) {
    V const c = hn::Set(d, coef[j]);
    T const* const w = base + offset(j);
    VELSIG_FOR_EACH(k, K) acc[k] = hn::Mul(c, hn::LoadU(d, w + k * lanes));
    ++j;
  } else {
    VELSIG_FOR_EACH(k, K) acc[k] = hn::LoadU(d, out + k * lanes);
  }
  for (; j < end; ++j) {
    V const c = hn::Set(d, coef[j]);
    T const* const w = base + offset(j);
    VELSIG_FOR_EACH(k, K) acc[k] = hn::Add(acc[k], hn::Mul(c, hn::LoadU(d, w + k * lanes)));
  }
  VELSIG_FOR_EACH(k, K) hn::StoreU(acc[k], d, out + k * lanes);
}

// The same for the first `count` (fewer than a vector) outputs alone: the lanes past them load
// zeros and are not stored, so nothing outside the windows and the outputs is touched.
template <class D, typename T, class Offset>
HWY_NOINLINE void DotPartial(D d, T const* HWY_RESTRICT coef, Offset const offset, std::size_t j, std::size_t end,
                             T const* base, T* out, bool start, std::size_t count) {
  using V = hn::Vec<D>;
  V acc;
  if (start) {
    acc = hn::Mul(hn::Set(d, coef[j]), pass::LoadPartialZeros(d, base + offset(j), count));
    ++j;
  } else {
    acc = pass::LoadPartialZeros(d, out, count);
  }
  for (; j < end; ++j) {
    acc = hn::Add(acc, hn::Mul(hn::Set(d, coef[j]), pass::LoadPartialZeros(d, base + offset(j), count)));
  }
  pass::StorePartial(acc, d, out, count);
}

template <typename T, class Offset>
HWY_INLINE Status DotWindows(T const* coef, Offset const offset, std::size_t taps, T const* base, T* out,
                             std::size_t m) {
  hn::ScalableTag<T> const d;
  std::size_t const lanes = hn::Lanes(d);
  for (std::size_t o = 0; o < m; o += kOutputChunk) {
    std::size_t const o_end = std::min(m, o + kOutputChunk);
    for (std::size_t j = 0; j < taps; j += kTapBlock) {
      std::size_t const j_end = std::min(taps, j + kTapBlock);
      bool const start = j == 0;
      std::size_t q = o;
      for (; q + kTile * lanes <= o_end; q += kTile * lanes) {
        DotTile<kTile>(d, coef, offset, j, j_end, base + q, out + q, start);
      }
      // The whole vectors left, as one tile, so that short runs of outputs still overlap.
      std::size_t const left = (o_end - q) / lanes;
      switch (left) {
        case 7: DotTile<7>(d, coef, offset, j, j_end, base + q, out + q, start); break;
        case 6: DotTile<6>(d, coef, offset, j, j_end, base + q, out + q, start); break;
        case 5: DotTile<5>(d, coef, offset, j, j_end, base + q, out + q, start); break;
        case 4: DotTile<4>(d, coef, offset, j, j_end, base + q, out + q, start); break;
        case 3: DotTile<3>(d, coef, offset, j, j_end, base + q, out + q, start); break;
        case 2: DotTile<2>(d, coef, offset, j, j_end, base + q, out + q, start); break;
        case 1: DotTile<1>(d, coef, offset, j, j_end, base + q, out + q, start); break;
        default: break;
      }
      q += left * lanes;
      if (q < o_end) DotPartial(d, coef, offset, j, j_end, base + q, out + q, start, o_end - q);
    }
  }
  return kNoErr;
}

// Several rows of outputs at once, each with its own taps and offsets but the same tap count:
// kRows rows of K vectors each (with kPartial, the last vector holds only the row's last `partial`
// outputs, in its low lanes), so that short runs of outputs of many rows (a multi-rate filter's output phases)
// still overlap. Tap j of row r is coef[j * stride + r] at offsets[j * stride + r]; row r's
// outputs go to out + r * out_stride. Each output's sum is the one DotWindows gives.
template <std::size_t kRows, std::size_t K, bool kPartial, class D, typename T>
HWY_INLINE void DotRowTile(D d, RowSet<T> const& set, std::size_t row, std::size_t q, std::size_t partial) {
  using V = hn::Vec<D>;
  std::size_t const lanes = hn::Lanes(d);
  auto const load = [&](T const* p, std::size_t k) HWY_ATTR {
    if (kPartial && k + 1 == K) return pass::LoadPartialZeros(d, p, partial);
    return hn::LoadU(d, p);
  };
  T const* HWY_RESTRICT coef = set.coef + row;
  int32_t const* HWY_RESTRICT offsets = set.offsets + row;
  T const* const base = set.base + q;
  V acc[kRows][K];
  VELSIG_FOR_EACH(r, kRows) {
    V const c = hn::Set(d, coef[r]);
    T const* const w = base + offsets[r];
    VELSIG_FOR_EACH(k, K) acc[r][k] = hn::Mul(c, load(w + k * lanes, k));
  }
  for (std::size_t j = 1; j < set.taps; ++j) {
    coef += set.rows;
    offsets += set.rows;
    VELSIG_FOR_EACH(r, kRows) {
      V const c = hn::Set(d, coef[r]);
      T const* const w = base + offsets[r];
      VELSIG_FOR_EACH(k, K) acc[r][k] = hn::Add(acc[r][k], hn::Mul(c, load(w + k * lanes, k)));
    }
  }
  VELSIG_FOR_EACH(r, kRows) {
    T* const out = set.out + (row + r) * set.out_stride + q;
    VELSIG_FOR_EACH(k, K) {
      if (kPartial && k + 1 == K) {
        pass::StorePartial(acc[r][k], d, out + k * lanes, partial);
      } else {
        hn::StoreU(acc[r][k], d, out + k * lanes);
      }
    }
  }
}

// kRows rows from `row` over m outputs: K vectors at a time, then single vectors, then the
// partial one.
template <std::size_t kRows, std::size_t K, class D, typename T>
HWY_NOINLINE void DotRowRun(D d, RowSet<T> const& set, std::size_t row, std::size_t m) {
  std::size_t const lanes = hn::Lanes(d);
  std::size_t q = 0;
  for (; q + K * lanes <= m; q += K * lanes) DotRowTile<kRows, K, false>(d, set, row, q, 0);
  for (; q + lanes <= m; q += lanes) DotRowTile<kRows, 1, false>(d, set, row, q, 0);
  if (q < m) DotRowTile<kRows, 1, true>(d, set, row, q, m - q);
}

// Rows of at most K vectors of outputs, each row as one tile of K vectors (the last one partial
// where m is not a whole number of vectors): each tap's coefficient and offset are then loaded
// once for all of a row's outputs, where a full tile and a partial one would load them twice.
template <std::size_t kRows, std::size_t K, class D, typename T>
HWY_NOINLINE void DotShortRows(D d, RowSet<T> const& set, std::size_t m) {
  std::size_t const partial = m - (K - 1) * hn::Lanes(d);
  bool const whole = partial == hn::Lanes(d);
  std::size_t r = 0;
  for (; r + kRows <= set.rows; r += kRows) {
    if (whole) {
      DotRowTile<kRows, K, false>(d, set, r, 0, 0);
    } else {
      DotRowTile<kRows, K, true>(d, set, r, 0, partial);
    }
  }
  for (; r < set.rows; ++r) {
    if (whole) {
      DotRowTile<1, K, false>(d, set, r, 0, 0);
    } else {
      DotRowTile<1, K, true>(d, set, r, 0, partial);
    }
  }
}

template <typename T>
HWY_INLINE Status DotRows(RowSet<T> const* set, std::size_t m) {
  hn::ScalableTag<T> const d;
  std::size_t const lanes = hn::Lanes(d);
  // About eight sums in flight in every case.
  switch ((m + lanes - 1) / lanes) {
    case 2: DotShortRows<4, 2>(d, *set, m); return kNoErr;
    case 3: DotShortRows<2, 3>(d, *set, m); return kNoErr;
    case 4: DotShortRows<2, 4>(d, *set, m); return kNoErr;
    default: break;
  }
  std::size_t const count = set->rows;
  std::size_t r = 0;
  for (; r + 8 <= count; r += 8) DotRowRun<8, 1>(d, *set, r, m);
  if (r + 4 <= count) {
    DotRowRun<4, 2>(d, *set, r, m);
    r += 4;
  }
  if (r + 2 <= count) {
    DotRowRun<2, 4>(d, *set, r, m);
    r += 2;
  }
  if (r < count) DotRowRun<1, 8>(d, *set, r, m);
  return kNoErr;
}

#ifdef VELSIG_LENDER
VELSIG_LEND(DotRowsF32Kernel);
VELSIG_LEND(DotRowsF64Kernel);
VELSIG_LEND(DotContiguousF32Kernel);
VELSIG_LEND(DotContiguousF64Kernel);
VELSIG_LEND(DotTableF32Kernel);
VELSIG_LEND(DotTableF64Kernel);
#else
Status DotRowsF32Kernel(RowSet<float> const* set, std::size_t m) { return DotRows(set, m); }
Status DotRowsF64Kernel(RowSet<double> const* set, std::size_t m) { return DotRows(set, m); }

Status DotContiguousF32Kernel(float const* coef, std::size_t taps, float const* base, float* out, std::size_t m) {
  return DotWindows(coef, Contiguous(), taps, base, out, m);
}
Status DotContiguousF64Kernel(double const* coef, std::size_t taps, double const* base, double* out, std::size_t m) {
  return DotWindows(coef, Contiguous(), taps, base, out, m);
}
Status DotTableF32Kernel(float const* coef, int32_t const* offsets, std::size_t taps, float const* base, float* out,
                         std::size_t m) {
  return DotWindows(coef, Table{offsets}, taps, base, out, m);
}
Status DotTableF64Kernel(double const* coef, int32_t const* offsets, std::size_t taps, double const* base,
                         double* out, std::size_t m) {
  return DotWindows(coef, Table{offsets}, taps, base, out, m);
}
#endif  // VELSIG_LENDER

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/memory.h"
#include "engine/operation.h"

#include <cstring>

namespace velsig::engine {

HWY_EXPORT(DotContiguousF32Kernel);
HWY_EXPORT(DotContiguousF64Kernel);
HWY_EXPORT(DotTableF32Kernel);
HWY_EXPORT(DotTableF64Kernel);
HWY_EXPORT(DotRowsF32Kernel);
HWY_EXPORT(DotRowsF64Kernel);

Status DotRows(RowSet<float> const& set, int32_t m) {
  if (Status const s = CheckArguments(m, set.coef, set.offsets, set.base, set.out)) return s;
  if (set.rows == 0 || set.taps == 0) return kSizeErr;
  return Dispatch(VELSIG_KERNEL(DotRowsF32Kernel), &set, static_cast<std::size_t>(m));
}
Status DotRows(RowSet<double> const& set, int32_t m) {
  if (Status const s = CheckArguments(m, set.coef, set.offsets, set.base, set.out)) return s;
  if (set.rows == 0 || set.taps == 0) return kSizeErr;
  return Dispatch(VELSIG_KERNEL(DotRowsF64Kernel), &set, static_cast<std::size_t>(m));
}

Status DotWindows(float const* coef, int32_t const* offsets, int32_t taps, float const* base, float* out, int32_t m) {
  Refusal const refusal = RefuseIf(taps <= 0, kSizeErr);
  std::size_t const count = taps > 0 ? static_cast<std::size_t>(taps) : 0;
  if (offsets == nullptr) return Run(VELSIG_KERNEL(DotContiguousF32Kernel), m, refusal, coef, count, base, out);
  return Run(VELSIG_KERNEL(DotTableF32Kernel), m, refusal, coef, offsets, count, base, out);
}
Status DotWindows(double const* coef, int32_t const* offsets, int32_t taps, double const* base, double* out,
                  int32_t m) {
  Refusal const refusal = RefuseIf(taps <= 0, kSizeErr);
  std::size_t const count = taps > 0 ? static_cast<std::size_t>(taps) : 0;
  if (offsets == nullptr) return Run(VELSIG_KERNEL(DotContiguousF64Kernel), m, refusal, coef, count, base, out);
  return Run(VELSIG_KERNEL(DotTableF64Kernel), m, refusal, coef, offsets, count, base, out);
}

namespace {

// Outputs per pass through the work buffer, where the window of the first outputs (the delay
// line followed by the block) and of every output of an in-place call is staged.
constexpr int32_t kStagedOutputs = 1024;
constexpr uint32_t kFirTag = 0x46495231;  // "FIR1"

struct FirHeader {
  uint32_t tag;
  int32_t taps_len;
};
constexpr std::size_t kHeaderBytes = 64;

uint8_t* AlignUp(uint8_t* p) {
  auto const address = reinterpret_cast<uintptr_t>(p);
  return p + (kBlockAlignment - address % kBlockAlignment) % kBlockAlignment;
}
uint8_t const* AlignUp(uint8_t const* p) { return AlignUp(const_cast<uint8_t*>(p)); }

// The reversed taps, after the header.
float* ReversedTaps(uint8_t* spec) { return reinterpret_cast<float*>(AlignUp(spec) + kHeaderBytes); }
FirHeader const* Header(uint8_t const* spec) { return reinterpret_cast<FirHeader const*>(AlignUp(spec)); }

}  // namespace

Status FirGetSize(int32_t taps_len, int32_t* spec_size, int32_t* work_size) {
  if (spec_size == nullptr || work_size == nullptr) return kNullPtrErr;
  if (taps_len <= 0) return kSizeErr;
  uint64_t const taps = static_cast<uint64_t>(taps_len);
  uint64_t const spec_bytes = kBlockAlignment + kHeaderBytes + taps * sizeof(float);
  uint64_t const work_bytes = (taps - 1 + kStagedOutputs) * sizeof(float);
  if (spec_bytes >= kBlockSizeLimit || work_bytes >= kBlockSizeLimit) return kSizeErr;
  *spec_size = static_cast<int32_t>(spec_bytes);
  *work_size = static_cast<int32_t>(work_bytes);
  return kNoErr;
}

Status FirSetup(float const* taps, int32_t taps_len, int32_t algorithm, uint8_t* spec) {
  if (taps == nullptr || spec == nullptr) return kNullPtrErr;
  if (taps_len <= 0) return kSizeErr;
  if (algorithm != kFirAlgDirect) return kContextMatchErr;
  float* const reversed = ReversedTaps(spec);
  std::size_t const n = static_cast<std::size_t>(taps_len);
  for (std::size_t k = 0; k < n; ++k) reversed[n - 1 - k] = taps[k];
  auto* const header = reinterpret_cast<FirHeader*>(AlignUp(spec));
  header->tag = kFirTag;
  header->taps_len = taps_len;
  return kNoErr;
}

Status Fir(float const* src, float* dst, int32_t count, uint8_t const* spec, float const* dly_src, float* dly_dst,
           uint8_t* work) {
  if (Status const s = CheckArguments(count, src, dst, spec, work)) return s;
  FirHeader const* const header = Header(spec);
  if (header->tag != kFirTag || header->taps_len <= 0) return kContextMatchErr;
  int32_t const taps = header->taps_len;
  float const* const coef = ReversedTaps(const_cast<uint8_t*>(spec));
  std::size_t const history = static_cast<std::size_t>(taps) - 1;
  std::size_t const n = static_cast<std::size_t>(count);
  bool const in_place = src == dst;

  // window = the history followed by the samples of this pass.
  float* const window = reinterpret_cast<float*>(work);
  if (history != 0) {
    if (dly_src != nullptr) {
      std::memmove(window, dly_src, history * sizeof(float));
    } else {
      std::memset(window, 0, history * sizeof(float));
    }
  }
  std::size_t o = 0;
  bool staged_last = true;
  while (o < n) {
    if (!in_place && o >= history) {
      // From here on every window lies in the source itself.
      DotWindows(coef, nullptr, taps, src + (o - history), dst + o, static_cast<int32_t>(n - o));
      staged_last = false;
      break;
    }
    std::size_t const c = std::min<std::size_t>(kStagedOutputs, n - o);
    std::memcpy(window + history, src + o, c * sizeof(float));
    DotWindows(coef, nullptr, taps, window, dst + o, static_cast<int32_t>(c));
    std::memmove(window, window + c, history * sizeof(float));
    o += c;
  }
  if (dly_dst != nullptr && history != 0) {
    // The last L - 1 inputs: in the work buffer after a staged pass, in the source otherwise.
    float const* const last = staged_last ? window : src + (n - history);
    std::memmove(dly_dst, last, history * sizeof(float));
  }
  return kNoErr;
}

}  // namespace velsig::engine
#endif  // HWY_ONCE
