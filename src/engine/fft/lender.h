// Included by every FFT kernel source once per processor variant (no include guard): how the
// kernels of this variant are made. SSE4 adds nothing the FFT kernels use to SSSE3, so they lend
// as engine/lender.h describes, from both SSSE3 and AVX-512; a borrowing variant's kernel calls
// the lender's, and the parts the kernels call are compiled by the lender alone. AVX-512's kernel
// in turn hands the plans avx2_lend.h names to the AVX2 kernel (compiled earlier in the source).
//   VELSIG_FFT_BODY_(CALL, NAME, args...)   the body of kernel NAME (whose parameters include
//                                           spec and inverse): CALL, or NAME of the lender
//   VELSIG_FFT_OWN_(NAME, PARAMS, CALL)     where the kernel may hand its plan over, the
//                                           variant's own transform NAME##Own; nothing otherwise
//   VELSIG_FFT_PART_(DEFINITION)            a part the kernel calls: DEFINITION, or nothing

#define VELSIG_LEND_SSE4
#include "engine/lender.h"
#include "engine/fft/avx2_lend.h"

#undef VELSIG_FFT_BODY_
#undef VELSIG_FFT_OWN_
#undef VELSIG_FFT_PART_
#ifdef VELSIG_LENDER
#define VELSIG_FFT_BODY_(CALL, NAME, ...) return VELSIG_LENDER::NAME(__VA_ARGS__)
#define VELSIG_FFT_OWN_(NAME, PARAMS, CALL)
#define VELSIG_FFT_PART_(...)
#elif HWY_TARGET == HWY_AVX3 && (HWY_TARGETS & HWY_AVX2) && HWY_STATIC_TARGET != HWY_AVX2
// The variant's own transform goes out of line (NAME##Own), so that the kernel is the test and a
// jump either way, with no stack frame: the small transforms handed over to AVX2 measured a
// nanosecond or more slower through a kernel that saved registers for its own calls first.
#define VELSIG_FFT_BODY_(CALL, NAME, ...)                          \
  if (RunsOnAvx2(spec, inverse)) return N_AVX2::NAME(__VA_ARGS__); \
  return NAME##Own(__VA_ARGS__)
#define VELSIG_FFT_OWN_(NAME, PARAMS, CALL) \
  HWY_NOINLINE Status NAME##Own PARAMS {    \
    CALL;                                   \
    return kNoErr;                          \
  }
#define VELSIG_FFT_PART_(...) __VA_ARGS__
#else
#define VELSIG_FFT_BODY_(CALL, NAME, ...) \
  CALL;                                   \
  return kNoErr
#define VELSIG_FFT_OWN_(NAME, PARAMS, CALL)
#define VELSIG_FFT_PART_(...) __VA_ARGS__
#endif
