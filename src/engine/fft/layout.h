#pragma once
// The layout of an FFT plan (`Spec`): a header with the decomposition, followed by the tables it refers to
// by byte offsets from the header. Shared by the set-up (which writes it) and the kernels (which
// only read it). A plan may differ by the processor variant selected when it was made (where one
// variant measured faster with a layout of its own), but every variant runs every plan, so a plan
// made under one variant serves every other.

#include "engine/fft/fft.h"

#include <cstddef>
#include <cstdint>

namespace velsig::engine::fft {

// The widest vector the kernels use holds this many elements of T (256 bits); plans keep every
// dimension a multiple of it so that every narrower vector divides it too.
template <typename T>
constexpr uint32_t kMaxLanes = 32 / sizeof(T);

// Transforms of up to this many complex points run in one pass, in registers: 16 rows of
// 128-bit vectors.
template <typename T>
constexpr uint32_t kSmallMax = 16 * (16 / sizeof(T));

constexpr uint32_t kMaxStages = 10;

// One radix pass of a batched decimation-in-frequency FFT of length `length`: the input splits
// into `groups` blocks of radix * span elements; in each block, elements p + j * span (j <
// radix) form one butterfly whose output j is multiplied by w^(p j) of the block's length.
struct Stage {
  uint32_t radix;
  uint32_t span;
  uint32_t groups;
  uint32_t twiddles;  // offset of (re, im) pairs [p][j - 1], p < span; 0 for span 1
};

// A batched FFT of one length, computed on vectors whose lanes are independent transforms. The
// output comes in digit-reversed order: the last stage's block b holds the frequencies
// block_base[b] + j * block_step.
struct VecPlan {
  uint32_t length;
  uint32_t stages;
  Stage stage[kMaxStages];
  uint32_t block_base;  // offset of uint32_t[length / last radix]
  uint32_t block_step;
};

// The complex transform of n points. Small n is one batched FFT on single lanes. Larger n is
// split n = L1 x M (n = n1 M + m, k = k1 + L1 k'): first the M column FFTs of length L1 with the
// twiddle w_n^(m k1), transposed so that each group of Lanes rows k1 holds its M elements as
// vectors of Lanes lanes (a "chunk"); then per chunk the row FFTs of length M, lane by lane.
// Rows too long for the cache are split once more, M = L2 x M2 (m = n2 M2 + m2, k' = k2 + L2 k3):
// the chunk is a matrix of L2 rows of M2 vectors (stride M2 plus padding), first its column FFTs
// of length L2 with the twiddle w_M^(m2 k2), then its rows of length M2. X[k1 + L1 (k2 + L2 k3)].
struct ComplexPlan {
  uint32_t n;
  uint32_t passes;  // 1 (small), 2, or 3 (rows split again)
  uint32_t l1, m;
  uint32_t l2, m2;       // l2 = 1, m2 = m with two passes
  uint32_t m2_stride;    // vectors from one chunk row to the next
  uint32_t m2_bits;      // log2 M2
  uint32_t chunk;        // vectors from one chunk to the next: l2 * m2_stride, or that and a padding
  VecPlan columns;  // length L1
  VecPlan inner;    // length L2 (three passes)
  VecPlan rows;     // length M2, or n with one pass
  // w_n^(k1 m) = t[k1][m mod G] * s[k1][m / G]: t split (re block, im block), s pairs; no s when
  // G == M.
  uint32_t group;
  uint32_t group_bits, m_bits;  // log2 G, log2 M
  uint32_t tw_t;
  uint32_t tw_t_stride;  // elements from one row k1 of t to the next: G, or G and a padding
  uint32_t tw_s;
  uint32_t tw_inner;  // three passes: w_M^(m2 k2) as pairs [m2][k2]
  // One pass, in registers: n = R x C on vectors of C = 2, 4, 8 lanes; w_n^(k1 n2) as [k1][n2]
  // (re block, im block), or 0 where that C does not apply.
  uint32_t tw_small[4];
  // Double transforms of 16 to 2048 points on AVX2 as R x C (R x 4, 8 x 8, and from 128 points on
  // R x J x C2): w_n^(k1 n2) as [k1][n2] (re block, im block), each group of four n2 in lane order
  // for interleaved data (0, 2, 1, 3: the order one shuffle loads them in), then from 128 points on
  // w_C^(j1 m2) as pairs [m2][j1]. Float transforms of 256 to 2048 points (8 x 8 x 4,
  // 8 x 8 x 8, 8 x 8 x 16, 8 x 16 x 16), and the column pass of the interleaved ones of 4096,
  // likewise, with groups of eight (0, 1, 4, 5, 2, 3, 6, 7). 0 elsewhere.
  uint32_t tw_quad;
  // Interleaved double data of 64 to 2048 points: the [k1][n2] part of tw_quad times the
  // inverse's factor (tw_quad itself where that is 1), the twiddles of the AVX2 inverse, which
  // multiplies by the factor there and in row k1 = 0 in place of its inputs; 0 elsewhere.
  uint32_t tw_quad_scaled;
  // Work buffer (byte offsets from the aligned base): the chunks (re block, im block of
  // l1 * chunk vectors' worth of elements each) and, with three passes, the panel of the inner
  // columns; where the plan batches its rows, the batch buffer after them.
  uint32_t work_im;
  uint32_t work_panel;
  // Three passes: the row FFTs go to the destination `batch` rows (of kMaxLanes lanes) at a time,
  // through the batch buffer at work_batch; 0: each row straight to the destination.
  uint32_t batch;
  uint32_t work_batch;
};

// The real transform of N = 2n points: the complex transform of n points of the even and odd
// samples, then a pass that separates their spectra, with u_k = -i w_N^k / 2 for k < n / 2, either
// as one table or as lo[k mod 2^lo_bits] * hi[k >> lo_bits].
struct RealPlan {
  uint32_t lo_bits;  // 0: one table
  uint32_t u_lo;     // split (re block, im block), with kMaxLanes extra entries
  uint32_t u_lo_count;
  uint32_t u_hi;  // pairs
  // Double plans of 32 to 2^15 points: u_k as (re, im) pairs for k <= n / 2, the order in which
  // the AVX2 pass reads them with the data interleaved; 0 elsewhere.
  uint32_t u_pairs;
  // Double plans above 2^15 points (lo_bits != 0): w_N^r as (re, im) pairs for r <= 2^lo_bits, the
  // low factor of the AVX2 pass on interleaved data (the high one is u_hi); 0 elsewhere.
  uint32_t u_lo_pairs;
};

struct Spec {
  uint32_t tag;  // kind-specific: the transforms refuse a plan of another kind
  Kind kind;
  int32_t order;
  int32_t flag;
  double scale_fwd;
  double scale_inv;
  uint32_t spec_bytes;
  uint32_t work_bytes;
  ComplexPlan complex;
  RealPlan real;
};

// The factor every input of a complex transform is multiplied by in this direction.
template <typename T>
T ScaleOf(Spec const* spec, bool inverse) {
  return static_cast<T>(inverse ? spec->scale_inv : spec->scale_fwd);
}

constexpr uint32_t TagOf(Kind kind) { return 0x46465400u + static_cast<uint32_t>(kind); }  // "FFT" + kind

template <typename P>
inline P const* At(Spec const* d, uint32_t offset) {
  return reinterpret_cast<P const*>(reinterpret_cast<unsigned char const*>(d) + offset);
}

inline constexpr std::size_t kWorkAlignment = 64;

inline uint8_t* AlignWork(uint8_t* work) {
  auto const p = reinterpret_cast<uintptr_t>(work);
  return reinterpret_cast<uint8_t*>((p + kWorkAlignment - 1) & ~uintptr_t{kWorkAlignment - 1});
}

}  // namespace velsig::engine::fft
