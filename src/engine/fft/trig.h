#pragma once
// Twiddle factors w_N^k = e^(-2 pi i k / N) for power-of-two N, computed in extended precision so
// that every table entry is the correctly rounded value (up to a rounding error of the extended
// format far below the tables' own) at every order, with no recurrence.

#include <cstdint>

namespace velsig::engine::fft {

struct ExtendedComplex {
  long double re;
  long double im;
};

// e^(-2 pi i k / n) for n a power of two, by sinl/cosl of an angle reduced to [0, pi/4].
ExtendedComplex ExactTwiddle(uint64_t k, uint64_t n);

// w_N^k for every k < N from two tables of about sqrt(N) exact values each (one product in
// extended precision per value). The tables live in memory the caller provides.
class TwiddleGenerator {
 public:
  // Bytes of memory the tables for N = 2^log2n take.
  static uint64_t ScratchBytes(int log2n);
  TwiddleGenerator(int log2n, void* scratch);

  // w_N^k, k taken modulo N.
  ExtendedComplex operator()(uint64_t k) const;
  // w_m^k for m a power of two dividing N.
  ExtendedComplex Of(uint64_t k, uint64_t m) const { return (*this)(k * (n_ / m)); }

 private:
  uint64_t n_;
  int fine_bits_;
  ExtendedComplex* fine_;
  ExtendedComplex* coarse_;
};

}  // namespace velsig::engine::fft
