// Planning: the size query and the set-up that writes a plan with its tables.
#include "engine/check.h"
#include "engine/dispatch.h"
#include "engine/fft/layout.h"
#include "engine/fft/fft.h"
#include "engine/fft/trig.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace velsig::engine::fft {
namespace {

std::atomic<bool> g_refuse_next_setup{false};

bool IsFloat(Kind kind) {
  return kind == Kind::kRealFloat || kind == Kind::kComplexFloatInterleaved || kind == Kind::kComplexFloatDeinterleaved;
}
bool IsReal(Kind kind) { return kind == Kind::kRealFloat || kind == Kind::kRealDouble; }

bool ValidKind(Kind kind) {
  return static_cast<uint32_t>(kind) <= static_cast<uint32_t>(Kind::kComplexDoubleDeinterleaved);
}

bool ValidFlag(int32_t flag) {
  return flag == kDivFwdByN || flag == kDivInvByN || flag == kDivBySqrtN || flag == kNoDivByAny;
}

constexpr uint64_t AlignUp(uint64_t x, uint64_t a) { return (x + a - 1) & ~(a - 1); }

// Byte offsets are handed out from a running cursor, each region on a 64-byte boundary.
class Cursor {
 public:
  explicit Cursor(uint64_t start) : at_(AlignUp(start, 64)) {}
  uint32_t Take(uint64_t bytes) {
    uint64_t const offset = at_;
    at_ = AlignUp(at_ + bytes, 64);
    return offset > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(offset);
  }
  uint64_t size() const { return at_; }

 private:
  uint64_t at_;
};

int Log2(uint64_t n) {
  int b = 0;
  while ((uint64_t{1} << b) < n) ++b;
  return b;
}

// Radices of a batched FFT of length 2^b, first stage first. Radix-8 passes do the bulk; the last
// (twiddle-free) pass is radix 8 as well, small lengths are a single butterfly. A fixed array, so
// that planning allocates nothing.
struct Radices {
  uint32_t count = 0;
  uint32_t radix[kMaxStages] = {};
  void Push(uint32_t r) { radix[count++] = r; }
};

Radices RadicesOf(int b) {
  Radices r;
  if (b == 0) return r;
  if (b <= 4) {
    r.Push(1u << b);
    return r;
  }
  int rest = b - 3;
  if (rest % 3 == 1) {
    r.Push(4);
    r.Push(4);
    rest -= 4;
  } else if (rest % 3 == 2) {
    r.Push(4);
    rest -= 2;
  }
  for (; rest > 0; rest -= 3) r.Push(8);
  r.Push(8);
  return r;
}

void PlanVec(VecPlan& plan, uint32_t length, std::size_t elem, Cursor& cursor) {
  plan = VecPlan{};
  plan.length = length;
  Radices const radices = RadicesOf(Log2(length));
  plan.stages = radices.count;
  uint32_t sub = length;  // length of the blocks this stage works on
  for (uint32_t t = 0; t < plan.stages; ++t) {
    Stage& s = plan.stage[t];
    s.radix = radices.radix[t];
    s.span = sub / s.radix;
    s.groups = length / sub;
    s.twiddles = s.span > 1 ? cursor.Take(uint64_t{s.span} * (s.radix - 1) * 2 * elem) : 0;
    sub = s.span;
  }
  if (plan.stages > 1) {
    uint32_t const last = plan.stage[plan.stages - 1].radix;
    plan.block_base = cursor.Take(uint64_t{length / last} * sizeof(uint32_t));
    plan.block_step = length / last;
  } else {
    plan.block_step = 1;
  }
}

// What the plans of one processor variant do differently, chosen from the variant alone; every
// variant runs every plan, so a plan made under one still serves the others.
struct Style {
  // Strides of the column pass that would be a multiple of 4 KiB get a cache line of padding: the
  // rows k1 of the column twiddle table and the chunks of the intermediate. The pass reads all
  // twiddle rows and writes all chunks at once, beside the source rows, which are a multiple of
  // 4 KiB apart themselves, and on AVX2 (measured on a Zen 3 core) that many streams in one set of
  // the first-level cache cost 2^12 to 2^14 points 5-10 %.
  bool pad_strides;
};

Style StyleOf(int64_t target) { return Style{target == HWY_AVX2}; }

// The whole plan for one kind and order, with every offset; no tables yet.
struct Layout {
  Spec header;
  uint64_t spec_bytes;
  uint64_t init_bytes;
  uint64_t work_bytes;
};

// The rows of the three-pass transforms from 2^kBatchFromLog2 points on go out through a buffer of
// at most kBatchBytes, which holds the outputs of two or more rows side by side (rows of up to 2^8
// points). Measured on a Zen 5 core (48 KiB first-level cache): 32 KiB gained more than 16; at 2^13
// points, whose outputs lie 1 or 2 KiB apart, the split transforms lost by the copy.
constexpr uint64_t kBatchBytes = 32768;
constexpr int kBatchFromLog2 = 14;

// Above this many points the column twiddles are factored into two small tables.
constexpr int kFullTwiddleLog2 = 14;
// Above this many entries the real transform's twiddles are factored as well.
constexpr int kFullRealTwiddleLog2 = 13;

// The AVX2 transforms of 16 to 2048 double points that load in lane order: n = R x C with the
// twiddles w_n^(k1 n2) as [k1][n2] for C columns (4 x 4, 8 x 4, 8 x 8, 4 x 32, 4 x 64, 8 x 64,
// 8 x 128, 8 x 256); from 128 points on the C-point FFTs are J x (C / J) themselves (J = `middle`:
// 8, and 16 at 2048 points), with w_C^(j1 m2) as pairs [m2][j1] after those (`inner` = C entries,
// else 0).
struct Quad {
  uint64_t columns, inner, middle = 8;
};

Quad QuadShape(int log2n, bool is_float) {
  // Float data: 256 to 2048 points as 8 x 32, 8 x 64, 8 x 128 and 8 x 256 with the inner FFTs
  // 8 x 4, 8 x 8, 8 x 16 and 16 x 16, and the column twiddles of 4096 points (8 x M).
  if (is_float) {
    uint64_t const columns = uint64_t{1} << (log2n - 3);
    return {columns, log2n <= 11 ? columns : 0, columns == 256 ? 16u : 8u};
  }
  switch (log2n) {
    case 4: case 5: return {4, 0};
    case 6: return {8, 0};
    case 7: return {32, 32};
    case 8: case 9: return {64, 64};
    case 10: return {128, 128};
    default: return {256, 256, 16};
  }
}

// Splits of n = 2^log2n: columns L1 = 2^a1 and rows M = L2 x M2 = 2^a2 x 2^a3 (a2 = 0: two
// passes). The columns run in registers (4, 8 or 16 points); rows of 2^6 to 2^9 points keep a row
// of a chunk in the first-level cache, and the inner split takes the rest.
struct Splits {
  int a1, a2, a3;
};

Splits ChooseSplits(int log2n, int lanes_bits, bool is_float) {
  if (log2n <= 12) {
    // Double columns of 8 points spill the sixteen 256-bit registers; below 2^10 points the extra
    // row pass that columns of 4 cost is the cheaper of the two (measured: 2^7 and 2^9 gain 15%).
    int const widest = !is_float && log2n <= 9 ? 2 : 3;
    int const a1 = std::min(widest, log2n - lanes_bits);
    return {a1, 0, log2n - a1};
  }
  if (log2n <= 17) {
    int const a1 = 3;
    // Rows of 2^7 points at most, so that the batches of 2^16 and 2^17 hold four rows (measured:
    // 0.70 to 0.96 of the time of rows of 2^8 there).
    int const a3 = std::min((log2n - a1 + 1) / 2 + 1, 7);
    return {a1, log2n - a1 - a3, a3};
  }
  // Rows of 2^8 points at most, so that the batch buffer holds two of them, and the inner columns
  // take the rest (measured: 2^20 and 2^21 double points in 0.6 to 0.9 of the time of rows of 2^9
  // and 2^10 written straight out; 2^23 and 2^24 in 0.75 to 1.0 of the time of columns of 32 and
  // more in stages). Columns of 16 points from 2^21 double points, 2^20 float ones: one sweep over
  // memory less outweighs the registers the butterfly spills there.
  int const a1 = log2n >= (is_float ? 20 : 21) ? 4 : 3;
  int const a3 = std::min(8, log2n - a1 - 8);
  return {a1, log2n - a1 - a3, a3};
}

void PlanComplex(ComplexPlan& p, int log2n, std::size_t elem, uint32_t max_lanes, Style style, Cursor& cursor,
                 uint64_t& work_bytes) {
  p = ComplexPlan{};
  uint64_t const n = uint64_t{1} << log2n;
  p.n = static_cast<uint32_t>(n);
  work_bytes = 0;
  // In registers where a processor's vectors allow: R x C with R of 16 at most.
  for (int c_bits = 1; c_bits <= Log2(max_lanes); ++c_bits) {
    int const r_bits = log2n - c_bits;
    if (r_bits >= c_bits && r_bits <= 4) p.tw_small[c_bits] = cursor.Take(n * 2 * elem);
  }
  // Double data of 16 to 2048 points and float data of 256 to 4096: the tables of the AVX2
  // transforms and column passes that load in lane order.
  bool const is_float = elem == sizeof(float);
  if (is_float ? log2n >= 8 && log2n <= 12 : log2n >= 4 && log2n <= 11) {
    p.tw_quad = cursor.Take((n + QuadShape(log2n, is_float).inner) * 2 * elem);
  }
  if (n <= (elem == sizeof(float) ? kSmallMax<float> : kSmallMax<double>)) {
    p.passes = 1;
    PlanVec(p.rows, p.n, elem, cursor);  // for vectors of one lane
    return;
  }
  Splits sp = ChooseSplits(log2n, Log2(max_lanes), elem == sizeof(float));
  p.passes = sp.a2 > 0 ? 3 : 2;
  p.l1 = 1u << sp.a1;
  p.m = 1u << (sp.a2 + sp.a3);
  p.l2 = 1u << sp.a2;
  p.m2 = 1u << sp.a3;
  p.m2_bits = static_cast<uint32_t>(sp.a3);
  // One vector of padding between chunk rows keeps the inner columns off a power-of-two stride.
  p.m2_stride = p.passes == 3 ? p.m2 + 1 : p.m2;
  p.chunk = p.l2 * p.m2_stride;
  uint64_t const vector_bytes = uint64_t{max_lanes} * elem;  // 32: the padding is two vectors
  if (style.pad_strides && p.chunk * vector_bytes % 4096 == 0) {
    p.chunk += static_cast<uint32_t>(64 / vector_bytes);
  }
  PlanVec(p.columns, p.l1, elem, cursor);
  if (p.passes == 3) PlanVec(p.inner, p.l2, elem, cursor);
  PlanVec(p.rows, p.m2, elem, cursor);
  if (log2n <= kFullTwiddleLog2) {
    p.group = p.m;
  } else {
    int const mbits = log2n - sp.a1;
    p.group = std::max<uint32_t>(max_lanes, 1u << ((mbits + 1) / 2));
  }
  p.group_bits = static_cast<uint32_t>(Log2(p.group));
  p.m_bits = static_cast<uint32_t>(Log2(p.m));
  bool const pad = style.pad_strides && p.group * elem % 4096 == 0;
  p.tw_t_stride = pad ? p.group + 64 / static_cast<uint32_t>(elem) : p.group;
  p.tw_t = cursor.Take(uint64_t{p.l1} * p.tw_t_stride * 2 * elem);
  p.tw_s = p.group < p.m ? cursor.Take(uint64_t{p.l1} * (p.m / p.group) * 2 * elem) : 0;
  if (p.passes == 3) p.tw_inner = cursor.Take(uint64_t{p.m} * 2 * elem);
  // Work: the chunks, split into a real and an imaginary block, and the panels.
  Cursor work(0);
  uint64_t const chunk_elems = uint64_t{p.l1} * p.chunk;
  work.Take(chunk_elems * elem);
  p.work_im = work.Take(chunk_elems * elem);
  p.work_panel = p.passes == 3 ? work.Take(uint64_t{p.l2} * max_lanes * 2 * elem) : 0;
  uint64_t const row_bytes = uint64_t{p.m2} * max_lanes * 2 * elem;
  if (p.passes == 3 && log2n >= kBatchFromLog2 && kBatchBytes / row_bytes >= 2) {
    p.batch = static_cast<uint32_t>(std::min<uint64_t>(kBatchBytes / row_bytes, p.l2));
    p.work_batch = work.Take(p.batch * row_bytes);
  }
  work_bytes = work.size() + kWorkAlignment;
}

// The factor of the interleaved double inverse of 64 to 2048 points in its twiddles, as the AVX2
// transforms run it (the real inverse takes 2 scale there); 0 where no plan holds one.
double QuadFactor(Spec const& h) {
  int const log2n = IsReal(h.kind) ? h.order - 1 : h.order;
  if ((h.kind != Kind::kRealDouble && h.kind != Kind::kComplexDoubleInterleaved) || log2n < 6 || log2n > 11) return 0;
  return IsReal(h.kind) ? 2 * h.scale_inv : h.scale_inv;
}

// The scaled copy of the column twiddles; the table itself where the factor is 1.
void ScaledQuadTable(Spec& h, Cursor& cursor) {
  double const factor = QuadFactor(h);
  if (factor == 0) return;
  h.complex.tw_quad_scaled =
      factor == 1.0 ? h.complex.tw_quad : cursor.Take(uint64_t{h.complex.n} * 2 * sizeof(double));
}

bool MakeLayout(Kind kind, int32_t order, int32_t flag, Style style, Layout& layout) {
  if (!ValidKind(kind) || order < 0 || order > MaxOrder(kind) || !ValidFlag(flag)) return false;
  std::size_t const elem = IsFloat(kind) ? sizeof(float) : sizeof(double);
  uint32_t const max_lanes = IsFloat(kind) ? kMaxLanes<float> : kMaxLanes<double>;
  Spec& h = layout.header;
  h = Spec{};
  h.tag = TagOf(kind);
  h.kind = kind;
  h.order = order;
  h.flag = flag;
  double const n_points = std::ldexp(1.0, order);
  double const root = std::sqrt(n_points);
  switch (flag) {
    case kDivFwdByN: h.scale_fwd = 1.0 / n_points; h.scale_inv = 1.0; break;
    case kDivInvByN: h.scale_fwd = 1.0; h.scale_inv = 1.0 / n_points; break;
    case kDivBySqrtN: h.scale_fwd = 1.0 / root; h.scale_inv = 1.0 / root; break;
    default: h.scale_fwd = 1.0; h.scale_inv = 1.0; break;
  }
  Cursor cursor(sizeof(Spec));
  uint64_t work = 0;
  if (IsReal(kind)) {
    int const log2n = order > 0 ? order - 1 : 0;
    PlanComplex(h.complex, log2n, elem, max_lanes, style, cursor, work);
    ScaledQuadTable(h, cursor);
    if (order >= 2) {
      uint64_t const quarter = uint64_t{1} << (order - 2);  // u_k for k < n / 2 = N / 4
      RealPlan& r = h.real;
      if (order - 2 <= kFullRealTwiddleLog2) {
        r.lo_bits = 0;
        r.u_lo_count = static_cast<uint32_t>(quarter + max_lanes);
      } else {
        r.lo_bits = static_cast<uint32_t>((order - 2 + 1) / 2);
        r.u_lo_count = (1u << r.lo_bits) + max_lanes;
        r.u_hi = cursor.Take(((quarter >> r.lo_bits) + 1) * 2 * elem);
      }
      r.u_lo = cursor.Take(uint64_t{r.u_lo_count} * 2 * elem);
      // The pairs for the AVX2 pass, in every plan: a plan serves every variant.
      if (elem == sizeof(double) && order >= 5 && r.lo_bits == 0) {
        r.u_pairs = cursor.Take((quarter + 1) * 2 * elem);
      }
      if (elem == sizeof(double) && r.lo_bits != 0) {
        r.u_lo_pairs = cursor.Take(((uint64_t{1} << r.lo_bits) + 1) * 2 * elem);
      }
    }
  } else {
    PlanComplex(h.complex, order, elem, max_lanes, style, cursor, work);
    ScaledQuadTable(h, cursor);
  }
  layout.spec_bytes = cursor.size() + 64;  // room to align the plan in the caller's memory
  layout.init_bytes = TwiddleGenerator::ScratchBytes(order) + 64;
  layout.work_bytes = work;
  constexpr uint64_t kLimit = 0x7FFFFFB8;  // what the allocator hands out, and a signed 32-bit size
  if (layout.spec_bytes >= kLimit || layout.init_bytes >= kLimit || layout.work_bytes >= kLimit) return false;
  h.spec_bytes = static_cast<uint32_t>(layout.spec_bytes);
  h.work_bytes = static_cast<uint32_t>(layout.work_bytes);
  return true;
}

// The layouts of both styles (unpadded, padded); an order is planned only where both fit.
bool MakeLayouts(Kind kind, int32_t order, int32_t flag, Layout (&by_style)[2]) {
  return MakeLayout(kind, order, flag, Style{false}, by_style[0]) &&
         MakeLayout(kind, order, flag, Style{true}, by_style[1]);
}

// ---- Tables --------------------------------------------------------------------------------------

// Lane l of a quad holds offset kQuadOrder[l]: the order in which one shuffle per vector within
// 128-bit blocks loads four interleaved complex values, and stores them.
constexpr uint64_t kQuadOrder[4] = {0, 2, 1, 3};
// The same for eight interleaved float values in a 256-bit vector.
constexpr uint64_t kOctetOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};

template <typename T>
class TableWriter {
 public:
  TableWriter(Spec* d, TwiddleGenerator const& w, uint64_t big_n) : d_(d), w_(w), big_n_(big_n) {}

  T* At(uint32_t offset) { return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(d_) + offset); }

  // w_m^k rounded once from extended precision.
  void Put(T* re, T* im, uint64_t k, uint64_t m) {
    ExtendedComplex const v = w_.Of(k, m);
    *re = static_cast<T>(v.re);
    *im = static_cast<T>(v.im);
  }

  // The [k1][n2] part of a quad table at `offset` times `factor`, rounded once: the columns of
  // each quad (octet for float data) in lane order where the kernels load them so. Returns the
  // real block.
  T* QuadColumns(ComplexPlan const& p, uint32_t offset, bool quad_order, long double factor) {
    uint64_t const c = QuadShape(Log2(p.n), sizeof(T) == sizeof(float)).columns;
    T* re = At(offset);
    T* im = re + p.n;
    for (uint64_t k1 = 0; k1 < p.n / c; ++k1) {
      for (uint64_t l = 0; l < c; ++l) {
        uint64_t const n2 = !quad_order           ? l
                            : sizeof(T) == sizeof(double) ? (l & ~uint64_t{3}) + kQuadOrder[l & 3]
                                                          : (l & ~uint64_t{7}) + kOctetOrder[l & 7];
        ExtendedComplex const v = w_.Of(k1 * n2, p.n);
        re[k1 * c + l] = static_cast<T>(v.re * factor);
        im[k1 * c + l] = static_cast<T>(v.im * factor);
      }
    }
    return re;
  }

  void Vec(VecPlan const& plan) {
    uint32_t sub = plan.length;
    for (uint32_t t = 0; t < plan.stages; ++t) {
      Stage const& s = plan.stage[t];
      if (s.twiddles != 0) {
        T* tw = At(s.twiddles);
        for (uint32_t p = 0; p < s.span; ++p) {
          for (uint32_t j = 1; j < s.radix; ++j) {
            T* pair = tw + 2 * (uint64_t{p} * (s.radix - 1) + (j - 1));
            Put(pair, pair + 1, uint64_t{p} * j, sub);
          }
        }
      }
      sub = s.span;
    }
    if (plan.stages > 1) {
      // Position of an output = sum of digit_t * span_t; its frequency = sum of digit_t * (product
      // of the radices before t). The last digit is j within a block.
      uint32_t* base = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(d_) + plan.block_base);
      uint32_t const last = plan.stage[plan.stages - 1].radix;
      for (uint32_t b = 0; b < plan.length / last; ++b) {
        uint32_t pos = b * last;
        uint32_t freq = 0;
        uint32_t weight = 1;
        for (uint32_t t = 0; t < plan.stages; ++t) {
          Stage const& s = plan.stage[t];
          uint32_t const digit = (pos / s.span) % s.radix;
          freq += digit * weight;
          weight *= s.radix;
        }
        base[b] = freq;
      }
    }
  }

  // `quad_order`: interleaved data, whose quad table is in lane order.
  void Complex(ComplexPlan const& p, bool quad_order) {
    for (uint32_t c_bits = 1; c_bits < 4; ++c_bits) {
      if (p.tw_small[c_bits] == 0) continue;
      uint64_t const c = uint64_t{1} << c_bits;
      T* re = At(p.tw_small[c_bits]);
      T* im = re + p.n;
      for (uint64_t k1 = 0; k1 < p.n / c; ++k1) {
        for (uint64_t n2 = 0; n2 < c; ++n2) Put(re + k1 * c + n2, im + k1 * c + n2, k1 * n2, p.n);
      }
    }
    if (p.tw_quad != 0) {
      Quad const shape = QuadShape(Log2(p.n), sizeof(T) == sizeof(float));
      uint64_t const c = shape.columns;
      T* im = QuadColumns(p, p.tw_quad, quad_order, 1.0L) + p.n;
      if (shape.inner != 0) {
        uint64_t const c1 = shape.middle;
        T* pairs = im + p.n;
        for (uint64_t m2 = 0; m2 < c / c1; ++m2) {
          for (uint64_t j1 = 0; j1 < c1; ++j1) Put(pairs + 2 * (m2 * c1 + j1), pairs + 2 * (m2 * c1 + j1) + 1, j1 * m2, c);
        }
      }
    }
    if (p.passes == 1) {
      Vec(p.rows);
      return;
    }
    Vec(p.columns);
    if (p.passes == 3) Vec(p.inner);
    Vec(p.rows);
    uint64_t const n = p.n;
    T* t_re = At(p.tw_t);
    T* t_im = t_re + uint64_t{p.l1} * p.tw_t_stride;
    for (uint64_t k1 = 0; k1 < p.l1; ++k1) {
      for (uint64_t g = 0; g < p.group; ++g) {
        Put(t_re + k1 * p.tw_t_stride + g, t_im + k1 * p.tw_t_stride + g, k1 * g, n);
      }
    }
    if (p.tw_s != 0) {
      uint64_t const q_count = p.m / p.group;
      T* s = At(p.tw_s);
      for (uint64_t k1 = 0; k1 < p.l1; ++k1) {
        for (uint64_t q = 0; q < q_count; ++q) {
          T* pair = s + 2 * (k1 * q_count + q);
          Put(pair, pair + 1, k1 * q * p.group, n);
        }
      }
    }
    if (p.passes == 3) {
      T* w = At(p.tw_inner);
      for (uint64_t m2 = 0; m2 < p.m2; ++m2) {
        for (uint64_t k2 = 0; k2 < p.l2; ++k2) {
          T* pair = w + 2 * (m2 * p.l2 + k2);
          Put(pair, pair + 1, m2 * k2, p.m);
        }
      }
    }
  }

  // The [k1][n2] part of the quad table times the inverse's factor, rounded once.
  void ScaledQuad(ComplexPlan const& p, double factor) {
    if (p.tw_quad_scaled != 0 && p.tw_quad_scaled != p.tw_quad) QuadColumns(p, p.tw_quad_scaled, true, factor);
  }

  // u_k = -i w_N^k / 2 = (Im w / 2, -Re w / 2).
  void Real(RealPlan const& r, int order) {
    if (order < 2) return;
    uint64_t const quarter = uint64_t{1} << (order - 2);
    T* lo_re = At(r.u_lo);
    T* lo_im = lo_re + r.u_lo_count;
    for (uint64_t k = 0; k < r.u_lo_count; ++k) {
      ExtendedComplex const v = w_.Of(k, big_n_);
      if (r.lo_bits == 0) {
        lo_re[k] = static_cast<T>(v.im * 0.5L);
        lo_im[k] = static_cast<T>(-v.re * 0.5L);
      } else {
        lo_re[k] = static_cast<T>(v.re);
        lo_im[k] = static_cast<T>(v.im);
      }
    }
    if (r.u_pairs != 0) {
      T* pairs = At(r.u_pairs);
      for (uint64_t k = 0; k <= quarter; ++k) {
        ExtendedComplex const v = w_.Of(k, big_n_);
        pairs[2 * k] = static_cast<T>(v.im * 0.5L);
        pairs[2 * k + 1] = static_cast<T>(-v.re * 0.5L);
      }
    }
    if (r.u_lo_pairs != 0) {
      T* pairs = At(r.u_lo_pairs);
      for (uint64_t k = 0; k <= (uint64_t{1} << r.lo_bits); ++k) {
        ExtendedComplex const v = w_.Of(k, big_n_);
        pairs[2 * k] = static_cast<T>(v.re);
        pairs[2 * k + 1] = static_cast<T>(v.im);
      }
    }
    if (r.lo_bits != 0) {
      T* hi = At(r.u_hi);
      for (uint64_t h = 0; h <= (quarter >> r.lo_bits); ++h) {
        ExtendedComplex const v = w_.Of(h << r.lo_bits, big_n_);
        hi[2 * h] = static_cast<T>(v.im * 0.5L);
        hi[2 * h + 1] = static_cast<T>(-v.re * 0.5L);
      }
    }
  }

 private:
  Spec* d_;
  TwiddleGenerator const& w_;
  uint64_t big_n_;
};

template <typename T>
void WriteTables(Spec* d, TwiddleGenerator const& w) {
  TableWriter<T> writer(d, w, uint64_t{1} << d->order);
  writer.Complex(d->complex, d->kind != Kind::kComplexDoubleDeinterleaved && d->kind != Kind::kComplexFloatDeinterleaved);
  writer.ScaledQuad(d->complex, QuadFactor(*d));
  if (IsReal(d->kind)) writer.Real(d->real, d->order);
}

}  // namespace

int32_t MaxOrder(Kind kind) {
  switch (kind) {
    case Kind::kRealFloat: return 28;
    case Kind::kRealDouble:
    case Kind::kComplexFloatInterleaved:
    case Kind::kComplexFloatDeinterleaved: return 27;
    default: return 26;
  }
}

Status GetSize(Kind kind, int32_t order, int32_t flag, int32_t hint, int32_t* spec_size, int32_t* init_size,
               int32_t* work_size) {
  (void)hint;
  if (Status const s = CheckPointers(spec_size, init_size, work_size)) return s;
  if (!ValidFlag(flag)) return kFftFlagErr;
  // Room for the plan of any variant: the selection may change between this query and the set-up
  // (tests force variants), and the set-up writes the plan of the variant selected then.
  Layout by_style[2];
  if (!MakeLayouts(kind, order, flag, by_style)) return kFftOrderErr;
  *spec_size = static_cast<int32_t>(std::max(by_style[0].spec_bytes, by_style[1].spec_bytes));
  *init_size = static_cast<int32_t>(std::max(by_style[0].init_bytes, by_style[1].init_bytes));
  *work_size = static_cast<int32_t>(std::max(by_style[0].work_bytes, by_style[1].work_bytes));
  return kNoErr;
}

Status Setup(Kind kind, Spec** spec, int32_t order, int32_t flag, int32_t hint, uint8_t* spec_memory,
             uint8_t* init_buffer) {
  (void)hint;
  if (Status const s = CheckPointers(spec, spec_memory, init_buffer)) return s;
  if (!ValidFlag(flag)) return kFftFlagErr;
  Layout by_style[2];
  if (!MakeLayouts(kind, order, flag, by_style)) return kFftOrderErr;
  Layout const& layout = by_style[StyleOf(SelectedTarget()).pad_strides ? 1 : 0];
  if (g_refuse_next_setup.exchange(false)) return kMemAllocErr;

  auto* const d = reinterpret_cast<Spec*>(AlignWork(spec_memory));
  std::memset(static_cast<void*>(d), 0, layout.spec_bytes - 64);
  *d = layout.header;
  TwiddleGenerator const w(order, AlignWork(init_buffer));
  if (IsFloat(kind)) {
    WriteTables<float>(d, w);
  } else {
    WriteTables<double>(d, w);
  }
  *spec = d;
  return kNoErr;
}

namespace testing {
void RefuseNextSetup() { g_refuse_next_setup.store(true); }
}  // namespace testing

}  // namespace velsig::engine::fft
