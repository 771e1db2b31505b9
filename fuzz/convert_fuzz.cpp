// Fuzz target: random sequences of conversions, every overload, with random counts (refused
// ones among them), scale factors, rounding, null pointers, misaligned buffers and data. Each
// call runs on the portable variant and on one the input chooses: a refused call leaves the
// destination as it was on both, any other gives the same bits on both, and neither touches
// memory outside its buffers (AddressSanitizer; every buffer ends where its data ends).

#include "fuzz.h"

#include "engine/stream.h"

#include <velsig/utility.h>

#include <limits>

namespace velsig::fuzz {
namespace {

// A count: mostly 1 to a few hundred elements, some thousands; now and then 0, or 2^31 or more,
// which the conversion refuses.
unsigned Count(Input& in) {
  switch (in.Below(16)) {
    case 13: return 0;
    case 14: return 0x80000000u + in.Below(0x7FFFFFFFu);
    case 15: return 0xFFFFFFFFu;
    default: return 1 + in.Below(in.OneIn(8) ? 5000 : 300);
  }
}

// A scale factor: mostly small, sometimes at or beyond the edges of the clamping ranges and of
// the single-precision multiplier, or the extremes of int.
int ScaleFactor(Input& in) {
  static constexpr int kEdges[] = {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                   -1100, -1009, -1008, -993, -992, -129, -128, -127, -113, -112, -97, -96,
                                   126, 127, 149, 150, 151, 1022, 1023, 1100};
  if (in.OneIn(4)) return kEdges[in.Below(std::size(kEdges))];
  return static_cast<int>(in.Below(81)) - 40;
}

template <typename S, typename D>
using Conversion = void (*)(unsigned n, S const* src, D* dst, int scale_factor, bool nearest);

template <typename S, typename D>
void FuzzConversion(Input& in, Conversion<S, D> convert) {
  unsigned const n = Count(in);
  bool const refused_count = n == 0 || n >= 0x80000000u;
  // A refused count gets a short buffer: reading or writing it as if the count held runs out.
  std::size_t const elements = refused_count ? 1 + in.Below(16) : n;
  std::size_t const src_skew = in.Below(8), dst_skew = in.Below(8);
  int const scale_factor = ScaleFactor(in);
  bool const nearest = in.Below(2) == 1;
  bool const null_src = in.OneIn(12), null_dst = in.OneIn(12);

  std::vector<S> src(src_skew + elements);
  Fill(in, src.data() + src_skew, elements);
  std::vector<D> before(dst_skew + elements);
  Fill(in, before.data(), before.size());
  auto const run = [&](int64_t target) {
    Use(target);
    std::vector<D> dst = before;
    convert(n, null_src ? nullptr : src.data() + src_skew, null_dst ? nullptr : dst.data() + dst_skew,
            scale_factor, nearest);
    return dst;
  };
  std::vector<D> const portable = run(PortableVariant());
  std::vector<D> const chosen = run(ChooseVariant(in));
  if (refused_count || null_src || null_dst) {
    Require(SameBits(portable, before) && SameBits(chosen, before), "a refused conversion writes nothing");
    return;
  }
  Require(std::memcmp(portable.data(), before.data(), dst_skew * sizeof(D)) == 0,
          "a conversion writes nothing before its destination");
  Require(SameBits(chosen, portable), "every variant converts as the portable one");
}

using utility::Convert;

// The eleven overloads, each in the shape (n, src, dst, scale factor, nearest).
void (*const kConversions[])(Input&) = {
    [](Input& in) {
      FuzzConversion<unsigned char, float>(in, [](unsigned n, unsigned char const* s, float* d, int, bool) { Convert(n, s, d); });
    },
    [](Input& in) {
      FuzzConversion<short, float>(in, [](unsigned n, short const* s, float* d, int f, bool) { Convert(n, s, d, f); });
    },
    [](Input& in) {
      FuzzConversion<short, double>(in, [](unsigned n, short const* s, double* d, int f, bool) { Convert(n, s, d, f); });
    },
    [](Input& in) {
      FuzzConversion<int, float>(in, [](unsigned n, int const* s, float* d, int f, bool) { Convert(n, s, d, f); });
    },
    [](Input& in) {
      FuzzConversion<int, double>(in, [](unsigned n, int const* s, double* d, int f, bool) { Convert(n, s, d, f); });
    },
    [](Input& in) {
      FuzzConversion<float, unsigned char>(
          in, [](unsigned n, float const* s, unsigned char* d, int f, bool r) { Convert(n, s, d, f, r); });
    },
    [](Input& in) {
      FuzzConversion<float, short>(in, [](unsigned n, float const* s, short* d, int f, bool r) { Convert(n, s, d, f, r); });
    },
    [](Input& in) {
      FuzzConversion<float, int>(in, [](unsigned n, float const* s, int* d, int f, bool r) { Convert(n, s, d, f, r); });
    },
    [](Input& in) {
      FuzzConversion<float, double>(in, [](unsigned n, float const* s, double* d, int, bool) { Convert(n, s, d); });
    },
    [](Input& in) {
      FuzzConversion<double, int>(in, [](unsigned n, double const* s, int* d, int f, bool r) { Convert(n, s, d, f, r); });
    },
    [](Input& in) {
      FuzzConversion<double, float>(in, [](unsigned n, double const* s, float* d, int, bool) { Convert(n, s, d); });
    },
};

}  // namespace
}  // namespace velsig::fuzz

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
  using namespace velsig::fuzz;
  Input in(data, size);
  // Now and then destinations from 64 bytes to 8 KiB stream, so that short blocks take the
  // streaming paths too.
  velsig::engine::testing::SetStreamBytes(in.OneIn(4) ? std::size_t{64} << in.Below(8) : 0);
  for (int call = 0; call < 32 && !in.Exhausted(); ++call) {
    kConversions[in.Below(std::size(kConversions))](in);
  }
  return 0;
}
