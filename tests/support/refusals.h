#pragma once
// The hostile arguments of the exports, from one table: every count the engine's signed 32-bit
// length refuses and a null for each pointer. A family lists its exports as rows; one driver
// calls each row with every hostile count and every null pointer, the other pointers in guarded
// buffers, and expects nothing written and the row's fixed result.

#include "support/bits.h"
#include "support/guarded_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace velsig::testing {

// Counts of 2^31 and more read as negative lengths; 0xC0000000 and 2^32 - 1 also wrap a byte count
// formed in 32 bits (times 4, times 8) back to something small.
inline std::vector<unsigned int> HugeCounts() { return {0x80000000u, 0x80000001u, 0xC0000000u, 0xFFFFFFFFu}; }

// Every count no export accepts: 0 and the huge ones.
inline std::vector<unsigned int> HostileCounts() {
  std::vector<unsigned int> counts = {0u};
  for (unsigned int c : HugeCounts()) counts.push_back(c);
  return counts;
}

// A count every buffer of the driver holds, of any element type: with it only a null pointer
// refuses the call.
constexpr unsigned int kAcceptedCount = 16;

// An export called with a count and its pointer arguments (untyped: As<T> gives each its type),
// returning its result as a double, or 0 for an export without one.
class RefusalCall {
 public:
  template <typename F>
  RefusalCall(F f)  // NOLINT: a row takes the lambda itself
      : call_([f](unsigned int count, void* const* p) -> double {
          if constexpr (std::is_void_v<std::invoke_result_t<F const&, unsigned int, void* const*>>) {
            f(count, p);
            return 0.0;
          } else {
            return static_cast<double>(f(count, p));
          }
        }) {}
  double operator()(unsigned int count, void* const* p) const { return call_(count, p); }

 private:
  std::function<double(unsigned int, void* const*)> call_;
};

template <typename T>
T* As(void* p) {
  return static_cast<T*>(p);
}

constexpr int kMaxPointers = 4;

struct Refusal {
  std::string name;
  int pointers;  // how many pointer arguments the call takes, at most kMaxPointers
  RefusalCall call;
  double refused = 0.0;  // what a refused call returns
  // Bit j set: a null pointer j alone refuses the call at kAcceptedCount. Other pointers are
  // optional, or serve a part of the call that runs on its own.
  unsigned int null_refuses = ~0u;
  std::vector<unsigned int> counts = HostileCounts();  // refused whatever the pointers
  std::vector<unsigned int> null_counts = {kAcceptedCount};  // where the nulls of null_refuses are tried
  // A value slot (the index of a pointer, or -1): a refused call stores slot_bytes zero bytes
  // through it, and nothing else.
  int slot = -1;
  std::size_t slot_bytes = 0;
};

namespace detail {

// One call of a row with the pointers of `nulls` null and the others in guarded buffers.
inline void ExpectRefused(Refusal const& row, unsigned int count, unsigned int nulls) {
  SCOPED_TRACE(::testing::Message() << "count " << count << ", null pointers 0x" << std::hex << nulls);
  // Room for kAcceptedCount elements of the widest type (complex double) in every buffer.
  constexpr std::size_t kBytes = 64 * kAcceptedCount;
  std::vector<GuardedBuffer<unsigned char>> buffers;
  buffers.reserve(kMaxPointers);
  for (int j = 0; j < kMaxPointers; ++j) buffers.emplace_back(kBytes);
  std::array<void*, kMaxPointers> p{};
  for (int j = 0; j < row.pointers; ++j) p[j] = (nulls >> j & 1) ? nullptr : buffers[j].data();
  double const result = row.call(count, p.data());
  EXPECT_TRUE(SameBits(result, row.refused)) << "returned " << result << ", want " << row.refused;
  for (int j = 0; j < row.pointers; ++j) {
    if (j == row.slot && p[j] != nullptr) {
      std::vector<unsigned char> const zeros(row.slot_bytes, 0);
      EXPECT_EQ(std::memcmp(buffers[j].data(), zeros.data(), row.slot_bytes), 0) << "value slot not cleared";
      std::memset(buffers[j].data(), GuardedBuffer<unsigned char>::kPattern, row.slot_bytes);
    }
    EXPECT_TRUE(buffers[j].Untouched()) << "pointer " << j << " written";
  }
}

}  // namespace detail

// Each row at each of its refused counts with every pointer valid, each one null and all null;
// then at its null counts with each refusing pointer null, and all null.
inline void ExpectRefusals(std::vector<Refusal> const& rows) {
  for (Refusal const& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_LE(row.pointers, kMaxPointers);
    unsigned int const all = (1u << row.pointers) - 1;
    for (unsigned int count : row.counts) {
      detail::ExpectRefused(row, count, 0);
      for (int j = 0; j < row.pointers; ++j) detail::ExpectRefused(row, count, 1u << j);
      if (row.pointers > 1) detail::ExpectRefused(row, count, all);
    }
    if ((row.null_refuses & all) == 0) continue;
    for (unsigned int count : row.null_counts) {
      for (int j = 0; j < row.pointers; ++j) {
        if (row.null_refuses >> j & 1) detail::ExpectRefused(row, count, 1u << j);
      }
      if (row.pointers > 1) detail::ExpectRefused(row, count, all);
    }
  }
}

}  // namespace velsig::testing
