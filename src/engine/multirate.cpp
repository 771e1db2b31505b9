// Multi-rate filtering in polyphase form, on the dot products of engine/fir.h.
//
// The input is taken in chunks of Q iterations. Each chunk's window (the history of D samples
// followed by the chunk's Q down inputs) is staged in the work buffer split into `down` streams,
// stream s holding the window's samples s, s + down, s + 2 down, ...: the outputs of one output
// phase r (i = q up + r) read, for each tap, one sample per q with a step of `down` in the window,
// which is one contiguous run of one stream. So each output phase is one call of the windowed dot
// products over Q outputs, the window of tap j at a fixed offset in the streams, and its outputs
// are then set in their places, up apart. Where both factors exceed 1, runs of output phases with
// branches of the same length go side by side through the dot products of several rows, so that
// the few outputs a phase has per chunk still fill the vector lanes.
//
// Both the split of the window into streams and the setting of a run's outputs in their places
// are transpositions of a block (rows of the window into streams; rows of phase outputs into
// iterations of `up` outputs), made tile by tile in registers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/multirate.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>
#define VELSIG_LEND_SSE4  // moves alone
#include "engine/lender.h"  // per variant

#include "engine/fft/transpose-inl.h"
#include "engine/pass-inl.h"
#include "engine/status.h"

#include <cstddef>

#ifndef VELSIG_ENGINE_MULTIRATE_BLOCK_
#define VELSIG_ENGINE_MULTIRATE_BLOCK_
namespace velsig::engine::multirate {

// `rows` rows of a block, row i at src + i * src_stride, written transposed: element j of row i to
// dst[j * dst_stride + i]. The two must not overlap.
template <typename T>
struct Block {
  T const* src;
  std::size_t src_stride;
  std::size_t rows;
  T* dst;
  std::size_t dst_stride;
};

}  // namespace velsig::engine::multirate
#endif

HWY_BEFORE_NAMESPACE();
namespace velsig::engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Two to four rows that go to one run of dst are interleaved. Any other block goes in square
// tiles of as many rows as a vector of up to 256 bits has lanes, then the rows and columns left
// over one element at a time; column tiles outermost, so that the few destination rows being
// written stay in cache while the source rows go by.
template <typename T>
HWY_INLINE Status TransposeBlock(multirate::Block<T> const* b, std::size_t cols) {
#if HWY_TARGET != HWY_SCALAR
  if (b->dst_stride == b->rows && b->rows >= 2 && b->rows <= 4) {
    hn::ScalableTag<T> const dv;
    std::size_t const lanes = hn::Lanes(dv);
    std::size_t const rows = b->rows;
    T const* const s0 = b->src;
    T const* const s1 = s0 + b->src_stride;
    T const* const s2 = s1 + b->src_stride;
    T const* const s3 = s2 + b->src_stride;
    std::size_t j = 0;
    for (; j + lanes <= cols; j += lanes) {
      T* const to = b->dst + j * rows;
      if (rows == 2) {
        hn::StoreInterleaved2(hn::LoadU(dv, s0 + j), hn::LoadU(dv, s1 + j), dv, to);
      } else if (rows == 3) {
        hn::StoreInterleaved3(hn::LoadU(dv, s0 + j), hn::LoadU(dv, s1 + j), hn::LoadU(dv, s2 + j), dv, to);
      } else {
        hn::StoreInterleaved4(hn::LoadU(dv, s0 + j), hn::LoadU(dv, s1 + j), hn::LoadU(dv, s2 + j),
                              hn::LoadU(dv, s3 + j), dv, to);
      }
    }
    for (; j < cols; ++j) {
      for (std::size_t i = 0; i < rows; ++i) b->dst[j * rows + i] = b->src[i * b->src_stride + j];
    }
    return kNoErr;
  }
#endif
  hn::CappedTag<T, 32 / sizeof(T)> const d;
  constexpr std::size_t kTile = hn::MaxLanes(decltype(d)());
  T const* const src = b->src;
  T* const dst = b->dst;
  std::size_t const ss = b->src_stride;
  std::size_t const ds = b->dst_stride;
  std::size_t const rows = b->rows / kTile * kTile;
  std::size_t const whole = cols / kTile * kTile;
  for (std::size_t j = 0; j < whole; j += kTile) {
    for (std::size_t i = 0; i < rows; i += kTile) {
      hn::Vec<decltype(d)> v[kTile];
      VELSIG_FOR_EACH(r, kTile) v[r] = hn::LoadU(d, src + (i + r) * ss + j);
      fft::HWY_NAMESPACE::Transpose(d, v);
      VELSIG_FOR_EACH(c, kTile) hn::StoreU(v[c], d, dst + (j + c) * ds + i);
    }
  }
  for (std::size_t j = whole; j < cols; ++j) {
    for (std::size_t i = 0; i < rows; ++i) dst[j * ds + i] = src[i * ss + j];
  }
  for (std::size_t i = rows; i < b->rows; ++i) {
    for (std::size_t j = 0; j < cols; ++j) dst[j * ds + i] = src[i * ss + j];
  }
  return kNoErr;
}

#ifdef VELSIG_LENDER
VELSIG_LEND(TransposeF32Kernel);
VELSIG_LEND(TransposeF64Kernel);
#else
Status TransposeF32Kernel(multirate::Block<float> const* b, std::size_t cols) { return TransposeBlock(b, cols); }
Status TransposeF64Kernel(multirate::Block<double> const* b, std::size_t cols) { return TransposeBlock(b, cols); }
#endif  // VELSIG_LENDER

}  // namespace HWY_NAMESPACE
}  // namespace velsig::engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "engine/multirate.h"

#include "engine/fir.h"
#include "engine/memory.h"
#include "engine/operation.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace velsig::engine {

HWY_EXPORT(TransposeF32Kernel);
HWY_EXPORT(TransposeF64Kernel);

namespace {

constexpr uint32_t kMrfTag = 0x4D524631;  // "MRF1"
constexpr uint64_t kHeaderBytes = 64;
constexpr uint64_t kChunkInputs = 4096;  // inputs per chunk, when down allows
constexpr uint64_t kMinChunk = 64;       // iterations per chunk at least
// Output phases computed side by side, when up and down both exceed 1 and their branches have at
// most kRowTaps taps.
constexpr std::size_t kRows = 16;
constexpr int32_t kRowTaps = 512;

struct MrfHeader {
  uint32_t tag;
  uint32_t element_size;
  int32_t up;
  int32_t down;
  int32_t taps_len;
  int32_t delay;          // D
  int32_t chunk;          // Q, iterations per chunk
  int32_t stream_length;  // A, samples per stream
};

// Output phase r: the newest input its first output meets, relative to the chunk, and its branch.
// A run of `rows` consecutive phases whose branches have the same length may share one set of
// coefficients and offsets, interleaved tap by tap (tap j of the run's row k at first + j rows + k);
// a phase alone is a run of one.
struct Phase {
  int32_t taps;    // taps in the branch; 0: the output is 0
  int32_t first;   // index of its run's first coefficient and offset
  int32_t window;  // for down = 1: where tap 0's window starts in the one stream
  int32_t rows;    // phases in the run this one starts; 0 inside a run
};

struct Layout {
  uint64_t phases;  // byte offsets from the aligned start
  uint64_t coef;
  uint64_t offsets;
  uint64_t bytes;   // whole description, the alignment slack included
};

uint64_t Round64(uint64_t bytes) { return (bytes + 63) / 64 * 64; }

template <typename T>
Layout DescriptionLayout(uint64_t taps_len, uint64_t up) {
  Layout l{};
  l.phases = kHeaderBytes;
  l.coef = Round64(l.phases + up * sizeof(Phase));
  uint64_t const branch_taps = taps_len + up;  // the branches hold at most this many taps in all
  l.offsets = Round64(l.coef + branch_taps * sizeof(T));
  l.bytes = kBlockAlignment + l.offsets + branch_taps * sizeof(int32_t);
  return l;
}

uint64_t Delay(uint64_t taps_len, uint64_t up) { return (taps_len + up - 1) / up; }
uint64_t Chunk(uint64_t down) { return std::max(kMinChunk, (kChunkInputs + down - 1) / down); }
// Samples per stream, a whole number of 64-byte lines (of 16 elements, for either type), so that
// with the streams starting on a line the loads of a window at the start of a stream cross none.
uint64_t StreamLength(uint64_t delay, uint64_t down, uint64_t chunk) {
  return (chunk + (delay + down - 1) / down + 1 + 15) / 16 * 16;
}

template <typename T>
uint64_t WorkBytes(uint64_t delay, uint64_t down, uint64_t chunk) {
  return kBlockAlignment + (delay + down * StreamLength(delay, down, chunk) + kRows * chunk) * sizeof(T);
}

template <typename P>
P* AlignUp(P* p) {
  auto const address = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<P*>(address + (kBlockAlignment - address % kBlockAlignment) % kBlockAlignment);
}

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Element j of each of the block's rows to place j of the destination rows; `cols` of at least 1.
void Transpose(multirate::Block<float> const& block, std::size_t cols) {
  Dispatch(VELSIG_KERNEL(TransposeF32Kernel), &block, cols);
}
void Transpose(multirate::Block<double> const& block, std::size_t cols) {
  Dispatch(VELSIG_KERNEL(TransposeF64Kernel), &block, cols);
}

// The window (the history's D samples, then the input) as rows of `down` samples, row a going to
// place a of the streams: the rows wholly in the input as one transposed block, the others (the
// history's, the last one partly past the window) sample by sample.
template <typename T>
void SplitStreams(T const* history, std::size_t delay, T const* in, std::size_t total, std::size_t down, T* streams,
                  std::size_t stream_length) {
  std::size_t const first = (delay + down - 1) / down;  // first row wholly in the input
  std::size_t const last = std::max(first, total / down);
  auto const one_by_one = [&](std::size_t from, std::size_t to) {
    for (std::size_t a = from; a < to; ++a) {
      for (std::size_t s = 0, g = a * down; s < down && g < total; ++s, ++g) {
        streams[s * stream_length + a] = g < delay ? history[g] : in[g - delay];
      }
    }
  };
  one_by_one(0, first);
  if (last > first) {
    Transpose(multirate::Block<T>{in + (first * down - delay), down, last - first, streams + first, stream_length},
              down);
  }
  one_by_one(last, (total + down - 1) / down);
}

template <typename T>
Status Filter(T const* src, T* dst, int32_t count, uint8_t const* spec, T const* dly_src, T* dly_dst,
              uint8_t* work) {
  if (Status const s = CheckArguments(count, src, dst, spec, work)) return s;
  uint8_t const* const base = AlignUp(spec);
  auto const* const h = reinterpret_cast<MrfHeader const*>(base);
  if (h->tag != kMrfTag || h->element_size != sizeof(T)) return kContextMatchErr;
  std::size_t const up = static_cast<std::size_t>(h->up);
  std::size_t const down = static_cast<std::size_t>(h->down);
  std::size_t const delay = static_cast<std::size_t>(h->delay);
  std::size_t const chunk = static_cast<std::size_t>(h->chunk);
  std::size_t const stream_length = static_cast<std::size_t>(h->stream_length);
  Layout const layout = DescriptionLayout<T>(static_cast<uint64_t>(h->taps_len), up);
  auto const* const phases = reinterpret_cast<Phase const*>(base + layout.phases);
  auto const* const coef = reinterpret_cast<T const*>(base + layout.coef);
  auto const* const offsets = reinterpret_cast<int32_t const*>(base + layout.offsets);

  T* const history = reinterpret_cast<T*>(work);
  T* const streams = AlignUp(history + delay);
  T* const out = streams + down * stream_length;
  if (dly_src != nullptr) {
    std::memmove(history, dly_src, delay * sizeof(T));
  } else {
    std::fill(history, history + delay, T(0));
  }
  std::size_t const n = static_cast<std::size_t>(count);
  for (std::size_t q0 = 0; q0 < n; q0 += chunk) {
    std::size_t const qc = std::min(chunk, n - q0);
    T const* const in = src + q0 * down;
    std::size_t const shift = qc * down;
    std::size_t const total = delay + shift;
    if (down == 1) {
      std::memcpy(streams, history, delay * sizeof(T));
      std::memcpy(streams + delay, in, shift * sizeof(T));
    } else {
      SplitStreams(history, delay, in, total, down, streams, stream_length);
    }
    // With up of at most kRows, each output phase's outputs wait in its row of `out` and all go to
    // their places in one transposition; else each run, or phase, goes as soon as it is made.
    bool const gathered = up > 1 && up <= kRows;
    for (std::size_t r = 0; r < up; ++r) {
      Phase const& p = phases[r];
      T* const row = gathered ? out + r * chunk : out;
      if (p.rows > 1) {
        std::size_t const rows = static_cast<std::size_t>(p.rows);
        RowSet<T> const set{coef + p.first, offsets + p.first, rows, static_cast<std::size_t>(p.taps), streams,
                            row, chunk};
        DotRows(set, static_cast<int32_t>(qc));
        // The run's outputs of one iteration are neighbours in dst.
        if (!gathered) Transpose(multirate::Block<T>{out, chunk, rows, dst + q0 * up + r, up}, qc);
        r += rows - 1;
        continue;
      }
      T* const o = up == 1 ? dst + q0 : row;
      if (p.taps == 0) {
        std::fill(o, o + qc, T(0));
      } else if (down == 1) {
        DotWindows(coef + p.first, nullptr, p.taps, streams + p.window, o, static_cast<int32_t>(qc));
      } else {
        DotWindows(coef + p.first, offsets + p.first, p.taps, streams, o, static_cast<int32_t>(qc));
      }
      if (up != 1 && !gathered) Transpose(multirate::Block<T>{out, chunk, 1, dst + q0 * up + r, up}, qc);
    }
    if (gathered) Transpose(multirate::Block<T>{out, chunk, up, dst + q0 * up, up}, qc);
    // The window's last D samples are the next chunk's history.
    if (shift >= delay) {
      std::memcpy(history, in + (shift - delay), delay * sizeof(T));
    } else {
      std::memmove(history, history + shift, (delay - shift) * sizeof(T));
      std::memcpy(history + (delay - shift), in, shift * sizeof(T));
    }
  }
  if (dly_dst != nullptr) std::memmove(dly_dst, history, delay * sizeof(T));
  return kNoErr;
}

}  // namespace

template <typename T>
Status MrfGetSize(int32_t taps_len, int32_t up, int32_t down, int32_t* spec_size, int32_t* work_size) {
  if (spec_size == nullptr || work_size == nullptr) return kNullPtrErr;
  if (taps_len <= 0 || up <= 0 || down <= 0) return kSizeErr;
  uint64_t const l = static_cast<uint64_t>(taps_len);
  uint64_t const u = static_cast<uint64_t>(up);
  uint64_t const dn = static_cast<uint64_t>(down);
  uint64_t const spec_bytes = DescriptionLayout<T>(l, u).bytes;
  uint64_t const work_bytes = WorkBytes<T>(Delay(l, u), dn, Chunk(dn));
  if (spec_bytes >= kBlockSizeLimit || work_bytes >= kBlockSizeLimit) return kSizeErr;
  *spec_size = static_cast<int32_t>(spec_bytes);
  *work_size = static_cast<int32_t>(work_bytes);
  return kNoErr;
}

template <typename T>
Status MrfSetup(T const* taps, int32_t taps_len, int32_t up, int32_t up_phase, int32_t down, int32_t down_phase,
                uint8_t* spec) {
  if (taps == nullptr || spec == nullptr) return kNullPtrErr;
  if (taps_len <= 0 || up <= 0 || down <= 0) return kSizeErr;
  if (up_phase < 0 || up_phase >= up || down_phase < 0 || down_phase >= down) return kSizeErr;
  uint64_t const l = static_cast<uint64_t>(taps_len);
  uint64_t const u = static_cast<uint64_t>(up);
  uint64_t const dn = static_cast<uint64_t>(down);
  Layout const layout = DescriptionLayout<T>(l, u);
  if (layout.bytes >= kBlockSizeLimit || WorkBytes<T>(Delay(l, u), dn, Chunk(dn)) >= kBlockSizeLimit) {
    return kSizeErr;
  }
  uint8_t* const base = AlignUp(spec);
  auto* const h = reinterpret_cast<MrfHeader*>(base);
  int64_t const delay = static_cast<int64_t>(Delay(l, u));
  int64_t const chunk = static_cast<int64_t>(Chunk(dn));
  int64_t const stream_length = static_cast<int64_t>(StreamLength(Delay(l, u), dn, Chunk(dn)));
  auto* const phases = reinterpret_cast<Phase*>(base + layout.phases);
  auto* const coef = reinterpret_cast<T*>(base + layout.coef);
  auto* const offsets = reinterpret_cast<int32_t*>(base + layout.offsets);
  // Output phase r: the input its first output in a chunk meets last, its branch and its length.
  struct Branch {
    int64_t newest, p, taps;
  };
  auto const branch_of = [&](int64_t r) {
    int64_t const m = r * down + down_phase - up_phase;
    int64_t const newest = FloorDiv(m, up);
    int64_t const p = m - newest * up;
    return Branch{newest, p, p < taps_len ? (taps_len - p + up - 1) / up : 0};
  };
  int64_t next = 0;
  for (int64_t r = 0; r < up;) {
    Branch const b = branch_of(r);
    int64_t rows = 1;
    if (up > 1 && down > 1 && b.taps > 0 && b.taps <= kRowTaps) {
      while (rows < static_cast<int64_t>(kRows) && r + rows < up && branch_of(r + rows).taps == b.taps) ++rows;
    }
    for (int64_t k = 0; k < rows; ++k) {
      Branch const bk = branch_of(r + k);
      phases[r + k] = Phase{static_cast<int32_t>(bk.taps), static_cast<int32_t>(next),
                            static_cast<int32_t>(bk.newest - bk.taps + 1 + delay),
                            static_cast<int32_t>(k == 0 ? rows : 0)};
      for (int64_t j = 0; j < bk.taps; ++j) {
        // Oldest sample first: tap p + (taps - 1 - j) up meets x[newest - taps + 1 + j].
        coef[next + j * rows + k] = taps[bk.p + (bk.taps - 1 - j) * up];
        int64_t const g = bk.newest - bk.taps + 1 + j + delay;  // its place in the chunk's window
        offsets[next + j * rows + k] = static_cast<int32_t>(g % down * stream_length + g / down);
      }
    }
    next += b.taps * rows;
    r += rows;
  }
  *h = MrfHeader{kMrfTag,
                 static_cast<uint32_t>(sizeof(T)),
                 up,
                 down,
                 taps_len,
                 static_cast<int32_t>(delay),
                 static_cast<int32_t>(chunk),
                 static_cast<int32_t>(stream_length)};
  return kNoErr;
}

template <typename T>
int32_t MrfDelayLength(uint8_t const* spec) {
  auto const* const h = reinterpret_cast<MrfHeader const*>(AlignUp(spec));
  return h->tag == kMrfTag && h->element_size == sizeof(T) ? h->delay : 0;
}

Status Mrf(float const* src, float* dst, int32_t count, uint8_t const* spec, float const* dly_src, float* dly_dst,
           uint8_t* work) {
  return Filter(src, dst, count, spec, dly_src, dly_dst, work);
}
Status Mrf(double const* src, double* dst, int32_t count, uint8_t const* spec, double const* dly_src,
           double* dly_dst, uint8_t* work) {
  return Filter(src, dst, count, spec, dly_src, dly_dst, work);
}

template Status MrfGetSize<float>(int32_t, int32_t, int32_t, int32_t*, int32_t*);
template Status MrfGetSize<double>(int32_t, int32_t, int32_t, int32_t*, int32_t*);
template Status MrfSetup<float>(float const*, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*);
template Status MrfSetup<double>(double const*, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*);
template int32_t MrfDelayLength<float>(uint8_t const*);
template int32_t MrfDelayLength<double>(uint8_t const*);

}  // namespace velsig::engine
#endif  // HWY_ONCE
