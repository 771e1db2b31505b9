#pragma once
// Full linear convolution and the dot product.
//
// Convolve writes c[n] = sum over k of a[k] b[n - k], n = 0 .. len1 + len2 - 2, the k with
// 0 <= k < len1 and 0 <= n - k < len2. It chooses, from the two lengths alone, the fastest of
// direct summation and FFT convolution by overlap-add with a block transform sized for the shorter
// input (one block when that is the fastest: a single full-length transform); the work buffer
// must hold ConvolveWorkElements(len1, len2) elements of the data's type, a count that serves both
// precisions and every method. The FFT plans are made once per transform length and kept in a
// process-wide table (see convolve.cpp), so repeated calls pay no set-up. The buffer-taking
// convolution allocates nothing except, once per transform length and process, its plan; where
// that plan cannot be made it sums directly. Inputs may not overlap dst.
//
// Refusals, before anything is written: a null pointer (the work buffer included, whatever the
// method) gives kNullPtrErr, a length of 0 or less kSizeErr.
//
// DotProduct: sum of a[i] b[i], each product rounded and added into one of a fixed number of
// partial sums (element i into partial i mod 64 for float, 32 for double), the partials added
// pairwise in a fixed order: the same bits in every processor variant.

#include "engine/status.h"

#include <cstdint>

namespace velsig::engine {

Status ConvolveWorkElements(int32_t len1, int32_t len2, int64_t* elements);

Status Convolve(float const* src1, int32_t len1, float const* src2, int32_t len2, float* dst, float* work);
Status Convolve(double const* src1, int32_t len1, double const* src2, int32_t len2, double* dst, double* work);

Status DotProduct(float const* a, float const* b, int32_t length, float* result);
Status DotProduct(double const* a, double const* b, int32_t length, double* result);

namespace testing {
// The method Convolve uses for the lengths: 0 direct, otherwise log2 of the block transform.
int ConvolveMethod(int32_t len1, int32_t len2);
// Releases every kept plan, as unloading does. Only while no convolution runs.
void ReleaseConvolutionPlans();
}  // namespace testing

}  // namespace velsig::engine
