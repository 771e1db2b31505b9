#pragma once
// The sweep for exact element-wise operations: every variant, every length around the vector
// widths, buffers off the vector alignment with guards, each element against the plain formula.

#include "support/bits.h"
#include "support/guarded_buffer.h"
#include "support/random_data.h"
#include "support/variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velsig::testing {

// Lengths that exercise whole vectors of every variant (up to 16 floats) and the partial last one.
inline std::vector<std::size_t> const kElementwiseLengths = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100, 1003};

// Runs `run(n, src, dst)` in every variant on buffers with guards, misaligned, for every length,
// and compares each element with `ref(a[i])`: bit for bit, or with any NaN matching any NaN.
template <typename T, class Run, class Ref>
void ExpectElementwise(char const* name, std::vector<T> const& pool, Run run, Ref ref, bool nan_bits_exact = false) {
  SCOPED_TRACE(name);
  ForEachVariant([&](int64_t) {
    for (std::size_t n : kElementwiseLengths) {
      SCOPED_TRACE(n);
      GuardedBuffer<T> src(n, sizeof(T)), dst(n, sizeof(T));  // off the vector alignment
      for (std::size_t i = 0; i < n; ++i) src[i] = pool[(i * 7 + n) % pool.size()];
      run(static_cast<unsigned>(n), src.data(), dst.data());
      ASSERT_TRUE(dst.GuardsIntact());
      for (std::size_t i = 0; i < n; ++i) {
        T const expected = ref(src[i]);
        bool const ok = nan_bits_exact ? SameBits(dst[i], expected) : SameValue(dst[i], expected);
        ASSERT_TRUE(ok) << "element " << i << " of " << src[i] << ": " << dst[i] << " vs " << expected;
      }
    }
  });
}

// Random values with the special values, and each level with its negation and both neighbours.
template <typename T>
std::vector<T> Pool(std::vector<T> levels) {
  std::vector<T> v = RandomWithSpecials<T>(509, 11, -8, 8);
  for (T l : levels) {
    v.push_back(l);
    v.push_back(-l);
    v.push_back(std::nextafter(l, T(0)));
    v.push_back(std::nextafter(l, T(100)));
  }
  return v;
}

// An in-place operation `op(n, x)` in the shape ExpectElementwise runs: the source copied to the
// destination first.
template <typename Op>
auto InPlace(Op op) {
  return [op](unsigned n, auto const* a, auto* d) {
    std::copy(a, a + n, d);
    op(n, d);
  };
}

}  // namespace velsig::testing
