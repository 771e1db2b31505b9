#pragma once
// Element-wise arithmetic as a user would write it: plain loops, compiled with -O3 -march=native
// for this processor, out of line.

#include <cstddef>

namespace plain {

struct Complex {
  float re;
  float im;
};

void Add(std::size_t n, float const* a, float const* b, float* dst);
void Mul(std::size_t n, float const* a, float const* b, float* dst);
void Mul(std::size_t n, Complex const* a, Complex const* b, Complex* dst);
void MulConstant(std::size_t n, float const* a, float* dst, float c);
void AddProduct(std::size_t n, float const* a, float const* b, float* x);
void Div_InPlace(std::size_t n, float const* a, float* x);

}  // namespace plain
