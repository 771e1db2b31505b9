/*
 * Runs each operation as a single indexed pass without checks, so n = 0 writes nothing and every
 * array must hold n elements.
 */
#include "plain/arith_plain.h"

namespace plain {

void Add(std::size_t n, float const* a, float const* b, float* dst) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = a[i] + b[i];
}

void Mul(std::size_t n, float const* a, float const* b, float* dst) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = a[i] * b[i];
}

void Mul(std::size_t n, Complex const* a, Complex const* b, Complex* dst) {
  for (std::size_t i = 0; i < n; ++i) {
    // Both parts are computed before dst[i] is stored, so dst may be the same array as a or b. For
    // (1 + 2i)(3 + 4i), re is 3 - 8 = -5 and im is 4 + 6 = 10.
    float const re = a[i].re * b[i].re - a[i].im * b[i].im;
    float const im = a[i].re * b[i].im + a[i].im * b[i].re;
    dst[i] = Complex{re, im};
  }
}

void MulConstant(std::size_t n, float const* a, float* dst, float c) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = a[i] * c;
}

void AddProduct(std::size_t n, float const* a, float const* b, float* x) {
  for (std::size_t i = 0; i < n; ++i) x[i] += a[i] * b[i];
}

void Div_InPlace(std::size_t n, float const* a, float* x) {
  for (std::size_t i = 0; i < n; ++i) x[i] /= a[i];
}

}  // namespace plain
