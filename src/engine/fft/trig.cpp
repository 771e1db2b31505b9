/*
 * Reduces an angle to at most an eighth of a turn before calling cosl and sinl, then restores
 * quadrant and sign by symmetry. The generator fills two tables this way, one for the low bits of
 * the exponent and one for the high bits, and multiplies an entry of each on lookup. Masks replace
 * the modulo, so n must be a power of two.
 */
#include "engine/fft/trig.h"

#include <cmath>

namespace velsig::engine::fft {
namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;

}  // namespace

ExtendedComplex ExactTwiddle(uint64_t k, uint64_t n) {
  if (n < 8) {  // the octant reduction below works in eighths of a turn
    k *= 8 / n;
    n = 8;
  }
  k &= n - 1;
  bool const lower_half = k > n / 2;  // w^k = conj(w^(n - k))
  if (lower_half) k = n - k;
  uint64_t const quarter = n / 4;
  uint64_t const quadrant = k / quarter;  // 0, 1, or 2 for k = n / 2
  uint64_t const r = k % quarter;
  long double const step = kTwoPi / static_cast<long double>(n);  // exact scaling by a power of two
  long double c;
  long double s;  // cos and sin of 2 pi r / n, from an angle of at most pi / 4
  // Past an eighth of a turn the complement is used and cosine and sine trade places: n = 16, k =
  // 3 gives r = 3 > 2, so phi is one step.
  if (r <= n / 8) {
    long double const phi = static_cast<long double>(r) * step;
    c = cosl(phi);
    s = sinl(phi);
  } else {
    long double const phi = static_cast<long double>(quarter - r) * step;
    c = sinl(phi);
    s = cosl(phi);
  }
  long double cos_theta;
  long double sin_theta;
  switch (quadrant) {
    case 0: cos_theta = c; sin_theta = s; break;
    case 1: cos_theta = -s; sin_theta = c; break;
    default: cos_theta = -c; sin_theta = -s; break;
  }
  if (lower_half) sin_theta = -sin_theta;
  return {cos_theta, -sin_theta};
}

uint64_t TwiddleGenerator::ScratchBytes(int log2n) {
  int const fine_bits = (log2n + 1) / 2;
  int const coarse_bits = log2n - fine_bits;
  return ((uint64_t{1} << fine_bits) + (uint64_t{1} << coarse_bits)) * sizeof(ExtendedComplex);
}

TwiddleGenerator::TwiddleGenerator(int log2n, void* scratch)
    : n_(uint64_t{1} << log2n), fine_bits_((log2n + 1) / 2) {
  int const coarse_bits = log2n - fine_bits_;
  // The caller's memory must be aligned for long double and outlive the generator, which keeps
  // pointers into it.
  fine_ = static_cast<ExtendedComplex*>(scratch);
  coarse_ = fine_ + (uint64_t{1} << fine_bits_);
  for (uint64_t j = 0; j < (uint64_t{1} << fine_bits_); ++j) fine_[j] = ExactTwiddle(j, n_);
  for (uint64_t j = 0; j < (uint64_t{1} << coarse_bits); ++j) coarse_[j] = ExactTwiddle(j << fine_bits_, n_);
}

ExtendedComplex TwiddleGenerator::operator()(uint64_t k) const {
  k &= n_ - 1;
  uint64_t const lo = k & ((uint64_t{1} << fine_bits_) - 1);
  uint64_t const hi = k >> fine_bits_;
  // An entry for exponent zero is 1, so skipping the product spares a rounding. For log2n = 5, k =
  // 13 splits into hi = 1, lo = 5, and w^8 times w^5 is formed.
  if (hi == 0) return fine_[lo];
  if (lo == 0) return coarse_[hi];
  ExtendedComplex const a = coarse_[hi];
  ExtendedComplex const b = fine_[lo];
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

}  // namespace velsig::engine::fft
